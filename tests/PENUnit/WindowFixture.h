#pragma once

// The main window on a fresh program folder, for the tests of start-up, close, the list, the
// memo and switching. Message boxes are answered at once and kept in the history; the help
// viewer is a recorder.

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QTest>

#include <initializer_list>
#include <memory>
#include <utility>

#include "PENUnit.h"
#include "platform/HelpViewer.h"
#include "platform/MessageBox.h"
#include "storage/Cp932.h"
#include "support/TempFolder.h"

// The help viewer's commands, in the order they were given.
class RecordingHelpViewer : public platform::HelpViewer {
public:
    explicit RecordingHelpViewer(QStringList* log) : log_(log) {}
    void contents(QWidget*, const QString& helpFile) override {
        log_->append(QStringLiteral("contents ") + helpFile);
    }
    void quit(const QString& helpFile) override {
        log_->append(QStringLiteral("quit ") + helpFile);
    }

private:
    QStringList* log_;
};

class WindowTest : public ::testing::Test {
protected:
    using Box = platform::MessageBox;

    // The memo's text on the first run, as the file holds it.
    static QByteArray welcomeBytes() {
        return Sjis("ペノカをご使用下さり\r\nありがとう\r\nございます。\r\n");
    }

    void SetUp() override {
        Box::clearHistory();
        Box::setNextAnswer(Box::Ok);
        platform::HelpViewer::setInstance(std::make_unique<RecordingHelpViewer>(&helpLog));
    }

    void TearDown() override {
        window.reset();
        platform::HelpViewer::setInstance(nullptr);
        Box::clearHistory();
    }

    // Item files, name and text in UTF-8.
    void writeItems(std::initializer_list<std::pair<const char*, const char*>> items) const {
        for (const auto& [name, text] : items)
            folder.writeItem(QString::fromUtf8(name), Sjis(text));
    }

    // A settings file as the close writes it, with the last item and the lines of the section
    // "ﾌｫｰﾑ" after "Back" (UTF-8, CR LF line breaks added): by default the designed bounds.
    void writeSettings(const char* lastItem,
                       std::initializer_list<const char*> formLines = {
                           "Left=201", "Top=169", "Width=210", "Height=201"}) const {
        QByteArray text =
            QByteArray("[項目]\r\n項目名=") + lastItem +
            "\r\n[ﾌｫﾝﾄ]\r\n種類=ＭＳ Ｐゴシック\r\nｻｲｽﾞ=9\r\n色=clBlack\r\nStyle=0\r\n"
            "[ﾌｫｰﾑ]\r\nBack=clNone\r\n";
        for (const char* line : formLines)
            text += QByteArray(line) + "\r\n";
        text += "[ｵﾌﾟｼｮﾝ]\r\nLock=1\r\n";
        writeSettingsText(text);
    }
    void writeSettingsText(const QByteArray& utf8) const {
        folder.writeFile(QStringLiteral("ペノカ.ini"), Sjis(utf8.constData()));
    }

    // The window constructed on the folder: FormCreate has run, nothing is shown yet.
    TfrmPenoka& create() {
        window = std::make_unique<TfrmPenoka>(folder.base());
        return *window;
    }
    // Constructed, shown and active, as the program starts.
    TfrmPenoka& start() {
        create();
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
        return *window;
    }

    // --- What the window shows -------------------------------------------------------------
    QStringList entries() const {
        QStringList names;
        for (int i = 0; i < window->cbFlist->count(); ++i)
            names.append(window->cbFlist->itemText(i));
        return names;
    }
    QString shownText() const { return window->cbFlist->shownText(); }
    QString currentItem() const { return cp932::Decode(window->CurrentItem); }
    QString memoText() const { return window->Memo1->toPlainText(); }
    QByteArray itemBytes(const char* name) const {
        return folder.readItem(QString::fromUtf8(name));
    }
    QString itemPath(const char* name) const {
        return folder.memoFolder() + QLatin1Char('/') + QString::fromUtf8(name) +
               QStringLiteral(".txt");
    }

    static QStringList boxTexts() {
        QStringList texts;
        for (const Box::Shown& shown : Box::history())
            texts.append(shown.text);
        return texts;
    }

    // Types into the memo as the user does, the focus in the memo.
    void typeIntoMemo(const QString& text) {
        window->Memo1->setFocus();
        window->Memo1->moveCursor(QTextCursor::End);
        QTest::keyClicks(window->Memo1, text);
    }

    // The widget that has the keyboard focus inside the list (its edit field).
    QWidget* listKeys() const { return window->cbFlist->lineEdit(); }

    static void makeWritable(const QString& path) {
        QFile::setPermissions(path, QFile::permissions(path) | QFile::WriteOwner);
    }

    TempFolder folder;
    QStringList helpLog;
    std::unique_ptr<TfrmPenoka> window;
};
