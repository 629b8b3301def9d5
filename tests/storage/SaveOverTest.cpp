// A save over an item file made one step with its check: another program's version that lands
// in the file's place after the memo's text was based on it is never replaced unseen.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <unistd.h>

#include "storage/Cp932.h"
#include "storage/FileSystem.h"
#include "storage/ItemFiles.h"
#include "support/TempFolder.h"

namespace {

using storage::fs::Replacement;
using ::testing::UnorderedElementsAre;

class SaveOverTest : public ::testing::Test {
protected:
    QStringList files() const {
        return QDir(folder.memoFolder())
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }
    // The record the memo's text is based on: the file as loaded.
    storage::ItemFileRecord loaded() const {
        return storage::LoadItemFile(folder.base(), "memo").record;
    }

    TempFolder folder;
    const storage::ItemText ours{"typed\r\n", {}};
};

}  // namespace

// Another program renames its version over the file after the memo's text was based on it:
// the exchange puts the memo's text in place and keeps that version as an item of its own (its
// file itself); the check right before the rename refuses to write and says the file moved.
TEST_F(SaveOverTest, AVersionWrittenAfterTheCheckIsKeptOrStopsTheSave) {
    for (const Replacement how : {Replacement::Exchange, Replacement::CheckThenRename}) {
        SCOPED_TRACE(int(how));
        for (const QString& file : files())
            QFile::remove(folder.memoFolder() + QLatin1Char('/') + file);
        folder.writeItem("memo", "based on\r\n");
        const storage::ItemFileRecord base = loaded();
        const QString theirs = folder.writeFile("theirs.tmp", "their version\r\n");
        ASSERT_EQ(::rename(QFile::encodeName(theirs).constData(),
                           QFile::encodeName(folder.memoFolder() + "/memo.txt").constData()),
                  0);

        const storage::SavedItemFile saved =
            storage::SaveItemFileOver(folder.base(), "memo", ours, base, how);
        if (how == Replacement::Exchange) {
            ASSERT_FALSE(saved.moved);
            ASSERT_TRUE(saved.keptOtherVersion.has_value());
            EXPECT_TRUE(cp932::Decode(*saved.keptOtherVersion).startsWith("memo (別の版 "));
            EXPECT_EQ(folder.readItem(cp932::Decode(*saved.keptOtherVersion)), "their version\r\n");
            EXPECT_EQ(folder.readItem("memo"), "typed\r\n");
            EXPECT_EQ(saved.record, storage::LoadItemFile(folder.base(), "memo").record);
            EXPECT_EQ(files().size(), 2) << files().join(", ").toStdString();
        } else {
            EXPECT_TRUE(saved.moved);
            EXPECT_EQ(folder.readItem("memo"), "their version\r\n");
            EXPECT_THAT(files(), UnorderedElementsAre("memo.txt"));
        }
    }
}

// What comes out of the exchange is dropped when it is what the memo's text was based on, or
// the very text saved; nothing is left beside the item.
TEST_F(SaveOverTest, TheBaseOrTheSameTextComesOutAndIsDropped) {
    folder.writeItem("memo", "based on\r\n");
    const storage::SavedItemFile first =
        storage::SaveItemFileOver(folder.base(), "memo", ours, loaded());
    EXPECT_FALSE(first.keptOtherVersion.has_value());
    folder.writeItem("memo", "typed\r\n");  // another program wrote the same text
    const storage::SavedItemFile second =
        storage::SaveItemFileOver(folder.base(), "memo", ours, first.record);
    EXPECT_FALSE(second.keptOtherVersion.has_value());
    // A new item: nothing was in its place.
    const storage::SavedItemFile created =
        storage::SaveItemFileOver(folder.base(), "new", ours, {});
    EXPECT_FALSE(created.keptOtherVersion.has_value());
    EXPECT_THAT(files(), UnorderedElementsAre("memo.txt", "new.txt"));
    EXPECT_EQ(folder.readItem("new"), "typed\r\n");
}

// A file truncated by another program that has not written its new text yet is not taken as a
// version: the check says to look again later, and the record stays.
TEST_F(SaveOverTest, AFileCaughtTruncatedIsReadAgainLater) {
    folder.writeItem("memo", "a longer text than what comes\r\n");
    const storage::ItemFileRecord base = loaded();
    {
        QFile file(folder.memoFolder() + "/memo.txt");
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.resize(0));
    }
    const storage::ItemFileCheck check = storage::CheckItemFile(folder.base(), "memo", base);
    EXPECT_EQ(check.result, storage::ItemFileCheck::Result::Unsettled);
    EXPECT_TRUE(check.bytes.isEmpty());
    // Written meanwhile: shorter and just written, it is looked at once more.
    folder.writeItem("memo", "short\r\n");
    const storage::ItemFileCheck again =
        storage::CheckItemFile(folder.base(), "memo", base, check.record.stamp);
    EXPECT_EQ(again.result, storage::ItemFileCheck::Result::Unsettled);
    // The same file at the next look: taken as it is.
    const storage::ItemFileCheck settled =
        storage::CheckItemFile(folder.base(), "memo", base, again.record.stamp);
    EXPECT_EQ(settled.result, storage::ItemFileCheck::Result::Changed);
    EXPECT_EQ(settled.bytes, "short\r\n");
    // A longer file is no truncation: a change at once.
    folder.writeItem("memo", "a longer text than what came before\r\n");
    EXPECT_EQ(storage::CheckItemFile(folder.base(), "memo", base).result,
              storage::ItemFileCheck::Result::Changed);
}
