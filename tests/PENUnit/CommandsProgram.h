#pragma once

// A running program in a fresh folder for the tests of the item commands and the two dialogs:
// the main window constructed on the folder, both dialogs made and handed to it, the window
// shown and active. Message boxes are answered at once and kept in the history.

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QTimer>

#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <utility>

#include "KmUnit.h"
#include "OptUnit.h"
#include "PENUnit.h"
#include "platform/Beep.h"
#include "platform/MessageBox.h"
#include "storage/Cp932.h"
#include "storage/ItemFiles.h"
#include "storage/SettingsFile.h"
#include "support/TempFolder.h"

class ProgramTest : public ::testing::Test {
protected:
    using Box = platform::MessageBox;

    void SetUp() override {
        folder_ = std::make_unique<TempFolder>();
        Box::clearHistory();
        Box::setNextAnswer(Box::Ok);
        platform::Beep::resetCount();
    }

    void TearDown() override {
        // The dialogs reach into the main window: they go first.
        form2.reset();
        kmset.reset();
        window.reset();
        Box::clearHistory();
    }

    // Item files, name and text in UTF-8.
    void writeItems(std::initializer_list<std::pair<const char*, const char*>> items) {
        for (const auto& [name, text] : items)
            folder().writeItem(QString::fromUtf8(name), Sjis(text));
    }

    // A complete settings file naming the item last shown; "前面" only when given.
    void writeSettings(const char* lastItem, bool unlocked = true,
                       std::optional<int> front = std::nullopt) {
        QByteArray text = "[項目]\r\n項目名=" + QByteArray(lastItem) +
                          "\r\n[ﾌｫﾝﾄ]\r\n種類=ＭＳ Ｐゴシック\r\nｻｲｽﾞ=9\r\n色=clBlack\r\n"
                          "Style=0\r\n[ﾌｫｰﾑ]\r\nBack=clWhite\r\nLeft=201\r\nTop=169\r\n"
                          "Width=210\r\nHeight=201\r\n";
        if (front)
            text += "前面=" + QByteArray::number(*front) + "\r\n";
        text += "[ｵﾌﾟｼｮﾝ]\r\nLock=" + QByteArray(unlocked ? "1" : "0") + "\r\n";
        folder().writeFile(QStringLiteral("ペノカ.ini"), Sjis(text.constData()));
    }

    // The program as main.cpp makes it, shown and active; boxes of the start-up forgotten.
    void start() {
        window = std::make_unique<TfrmPenoka>(folder().base());
        kmset = std::make_unique<TKmset>(window.get());
        form2 = std::make_unique<TForm2>(window.get());
        window->setDialogs(kmset.get(), form2.get());
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        Box::clearHistory();
        platform::Beep::resetCount();
    }

    void openItemDialog() {
        window->SpeedButton4->click();
        ASSERT_TRUE(waitActive(kmset.get()));
    }

    void openOptions() {
        window->SpeedButton5->click();
        ASSERT_TRUE(waitActive(form2.get()));
    }

    // Waits until the widget's window is the application's active window. (A dialog counts as
    // active for QTest::qWaitForWindowActive as soon as the main window, its transient parent,
    // is.)
    static bool waitActive(QWidget* widget) {
        return QTest::qWaitFor([&] { return QApplication::activeWindow() == widget->window(); });
    }

    // Types text of any script into the focused widget, one key per character.
    static void type(QWidget* widget, const QString& text) {
        for (const QChar c : text)
            QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }

    // --- What the program shows ---------------------------------------------------------------
    QStringList entries() const {
        QStringList names;
        for (int i = 0; i < window->cbFlist->count(); ++i)
            names.append(window->cbFlist->itemText(i));
        return names;
    }
    QString shownText() const { return window->cbFlist->shownText(); }
    QString currentItem() const { return cp932::Decode(window->CurrentItem); }
    QString memoText() const { return window->Memo1->toPlainText(); }

    QStringList boxTexts() const {
        QStringList texts;
        for (const Box::Shown& shown : Box::history())
            texts.append(shown.text);
        return texts;
    }

    // The names ListItemNames finds, sorted, for comparing with the list's entries.
    QStringList listedNames() const {
        QStringList names;
        for (const QByteArray& name : storage::ListItemNames(folder().base()))
            names.append(cp932::Decode(name));
        names.sort(Qt::CaseInsensitive);
        return names;
    }

    bool itemExists(const char* name) const { return folder().exists(itemPath(name)); }
    QByteArray itemBytes(const char* name) const { return folder().readFile(itemPath(name)); }
    static QString itemPath(const char* name) {
        return QStringLiteral("Penmemo/") + QString::fromUtf8(name) + QStringLiteral(".txt");
    }

    // "前面" in the settings file, or nothing when the file or the key is absent.
    std::optional<int> storedFrontFlag() const {
        if (!folder().exists(QStringLiteral("ペノカ.ini")))
            return std::nullopt;
        const storage::SettingsFile settings(folder().settingsPath());
        const qint32 absent = -12345;
        const qint32 value = settings.ReadSettingInteger(Sjis("ﾌｫｰﾑ"), Sjis("前面"), absent);
        return value == absent ? std::nullopt : std::optional<int>(value);
    }

    // Runs action, which opens a modal dialog; the dialog is handed to handle as soon as it is
    // the active modal widget, and handle closes it.
    static void withModal(const std::function<void()>& action,
                          const std::function<void(QWidget*)>& handle) {
        struct Poll {
            std::function<void(QWidget*)> handle;
            bool handled = false;
            bool over = false;
        };
        auto poll = std::make_shared<Poll>(Poll{handle});
        std::function<void()> look = [poll, &look] {
            if (poll->over)
                return;
            if (QWidget* modal = QApplication::activeModalWidget()) {
                poll->handled = true;
                poll->handle(modal);
            } else {
                QTimer::singleShot(10, look);
            }
        };
        QTimer::singleShot(0, look);
        action();
        poll->over = true;
        EXPECT_TRUE(poll->handled) << "no modal dialog was opened";
    }

    // A fresh folder for every test, and for every round of a table run by fresh().
    const TempFolder& folder() const { return *folder_; }

    // Ends the running program and starts over in a new folder().
    void fresh() {
        TearDown();
        SetUp();
    }

    std::unique_ptr<TempFolder> folder_;
    std::unique_ptr<TfrmPenoka> window;
    std::unique_ptr<TKmset> kmset;
    std::unique_ptr<TForm2> form2;
};
