#pragma once

// The item session on real files in a temporary folder, with a plain memo, a plain list and a
// journal that counts what it is told.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

#include "session/ItemSession.h"
#include "storage/Cp932.h"
#include "storage/ItemFiles.h"
#include "storage/StorageError.h"
#include "support/StorageErrors.h"
#include "support/TempFolder.h"

// The memo as the widget keeps it: a load of the text already shown changes nothing, not even the
// mark; an emptying clears the mark only when there was text.
struct PlainMemo : MemoText {
    storage::ItemText content;
    bool modified = false;

    storage::ItemText itemText() const override { return content; }
    bool setItemText(const storage::ItemText& loaded) override {
        if (loaded == content)
            return false;
        content = loaded;
        modified = false;
        return true;
    }
    void reloadItemText(const storage::ItemText& loaded) override {
        content = loaded;
        ++reloads;
    }
    int reloads = 0;
    void clearText() override {
        if (content.text.isEmpty())
            return;
        content = {};
        modified = false;
    }
    bool isModified() const override { return modified; }
    void setModified(bool mark) override { modified = mark; }

    // Typing: the text changes and the memo is marked.
    void type(const QByteArray& text) {
        content.text += text;
        modified = true;
    }
};

// Sorted entries (letter case ignored) and the shown text.
struct PlainList : ItemEntries {
    std::vector<QString> entries;
    QString shown;
    int selected = -1;
    std::vector<std::pair<QString, QString>> renames;

    QString shownText() const override { return shown; }
    void setShownText(const QString& text) override { shown = text; }
    int count() const override { return int(entries.size()); }
    int selectedEntry() const override { return selected; }
    void selectEntry(int index) override {
        selected = index;
        if (index >= 0)
            shown = entries[size_t(index)];
    }
    int findEntry(const QString& name) const override {
        for (size_t i = 0; i < entries.size(); ++i) {
            if (entries[i].compare(name, Qt::CaseInsensitive) == 0)
                return int(i);
        }
        return -1;
    }
    void addEntry(const QString& name) override {
        const auto place = std::upper_bound(entries.begin(), entries.end(), name,
                                            [](const QString& a, const QString& b) {
                                                return a.compare(b, Qt::CaseInsensitive) < 0;
                                            });
        entries.insert(place, name);
        selected = -1;
    }
    void removeEntry(int index) override {
        entries.erase(entries.begin() + index);
        selected = -1;
    }
    void forEachEntry(const std::function<void(QStringView)>& visit) const override {
        for (const QString& entry : entries)
            visit(entry);
    }
    void entryRenamed(const QString& from, const QString& to) override {
        renames.emplace_back(from, to);
        entries.erase(entries.begin() + findEntry(from));
        addEntry(to);
    }
};

struct CountingJournal : ItemJournal {
    int discards = 0;
    int renames = 0;
    void discard() override { ++discards; }
    void itemRenamed() override { ++renames; }
};

class ItemSessionTest : public ::testing::Test {
protected:
    // A folder with the items "a", "b" and "c", all in the list, and "b" open.
    void SetUp() override {
        for (const char* name : {"a", "b", "c"}) {
            folder.writeItem(QString::fromLatin1(name), QByteArray("text of ") + name);
            list.addEntry(QString::fromLatin1(name));
        }
        session.startWith("b");
        list.selected = 1;
        journal.discards = 0;
    }

    QStringList files() const {
        return QDir(folder.memoFolder()).entryList(QDir::Files, QDir::Name);
    }

    TempFolder folder;
    PlainMemo memo;
    PlainList list;
    CountingJournal journal;
    ItemSession session{folder.base(), memo, list, &journal};
};
