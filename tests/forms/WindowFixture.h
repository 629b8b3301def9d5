#pragma once

// The program on a fresh program folder, for the tests of the main window and its two dialogs:
// start-up and close, the list, the memo, switching, the item commands, the tools, the item
// dialog and the options. Message boxes are answered at once and kept in the history; the help
// viewer is a recorder.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <deque>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "forms/ItemDialog.h"
#include "forms/MainWindow.h"
#include "forms/OptionsDialog.h"
#include "platform/Beep.h"
#include "platform/HelpViewer.h"
#include "platform/MessageBox.h"
#include "platform/WindowSystem.h"
#include "storage/Cp932.h"
#include "storage/ItemFiles.h"
#include "storage/SettingsFile.h"
#include "support/TempFolder.h"
#include "widgets/ItemList.h"
#include "widgets/MemoEdit.h"
#include "widgets/NameEdit.h"

// --- Controls by name ---------------------------------------------------------------------------

// The child of parent with the object name, of type T. A missing one fails the test that asks.
template <typename T>
T* Child(const QObject& parent, const char* name) {
    T* child = parent.findChild<T*>(QString::fromLatin1(name));
    if (!child)
        throw std::runtime_error(std::string("no control named ") + name + " in " +
                                 parent.objectName().toStdString());
    return child;
}

// The program's window of type T (a dialog is built the first time it is shown). A missing one
// fails the test that asks.
template <typename T>
T* TopLevel() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (T* found = qobject_cast<T*>(widget))
            return found;
    }
    throw std::runtime_error(std::string("no window of class ") + T::staticMetaObject.className());
}

// --- Help viewer --------------------------------------------------------------------------------

// A command sent to the help viewer.
struct HelpCommand {
    int command;
    int data;
    QString file;
    QWidget* owner;

    bool operator==(const HelpCommand&) const = default;
};

inline void PrintTo(const HelpCommand& c, std::ostream* os) {
    *os << "{command " << c.command << ", data " << c.data << ", " << c.file.toStdString()
        << ", owner " << static_cast<const void*>(c.owner) << "}";
}

// Keeps every command sent to the viewer, in order, in a log that the test holds.
class RecordingHelpViewer : public platform::HelpViewer {
public:
    explicit RecordingHelpViewer(QList<HelpCommand>* log) : log_(log) {}

    void contents(QWidget* owner, const QString& helpFile) override {
        log_->append({kCommandContents, kCommandData, helpFile, owner});
    }
    void quit(const QString& helpFile) override {
        log_->append({kCommandQuit, kCommandData, helpFile, nullptr});
    }

private:
    QList<HelpCommand>* log_;
};

// --- A held key ---------------------------------------------------------------------------------

// Plays the X server while a key is held: the press, then pairs of a release and a press with one
// time stamp, sent together, of which the toolkit marks only every third as repeated (it does so
// only when it happens to find the press already queued), then the final release. The events go
// to the widget one after the other; when the program catches up with the server, it gets at
// once what the server sent together with the last event (the events of the same time stamp).
class HeldKeyServer : public platform::WindowSystem {
public:
    HeldKeyServer(QWidget* target, Qt::Key key, Qt::KeyboardModifiers modifiers, int repeats)
        : target_(target), key_(key), modifiers_(modifiers) {
        quint64 timestamp = 700000;
        events_.push_back({QEvent::KeyPress, timestamp, false});
        timestamp += 660;  // the delay before the first repeat
        for (int i = 0; i < repeats; ++i, timestamp += 40) {
            const bool flagged = i % 3 == 2;
            events_.push_back({QEvent::KeyRelease, timestamp, flagged});
            events_.push_back({QEvent::KeyPress, timestamp, flagged});
        }
        events_.push_back({QEvent::KeyRelease, timestamp + 17, false});
    }

    void run() {
        while (!events_.empty())
            deliverNext();
    }

    void catchUp(const std::function<bool()>&) override {
        while (!events_.empty() && events_.front().timestamp == lastTimestamp_)
            deliverNext();
    }

private:
    struct Event {
        QEvent::Type type;
        quint64 timestamp;
        bool flagged;
    };

    void deliverNext() {
        const Event next = events_.front();
        events_.pop_front();
        lastTimestamp_ = next.timestamp;
        QKeyEvent event(next.type, key_, modifiers_, QString(), next.flagged);
        event.setTimestamp(next.timestamp);
        QApplication::sendEvent(target_, &event);
    }

    QWidget* target_;
    Qt::Key key_;
    Qt::KeyboardModifiers modifiers_;
    std::deque<Event> events_;
    quint64 lastTimestamp_ = 0;
};

// --- Settings file ------------------------------------------------------------------------------

// What a settings file written by WindowTest::writeSettings holds besides the last item: by
// default what the close of an untouched window writes. Texts are UTF-8.
struct StoredSettings {
    const char* back = "clNone";
    // The lines of the section "ﾌｫｰﾑ" after "Back".
    std::vector<const char*> bounds = {"Left=201", "Top=169", "Width=210", "Height=201"};
    // The value of "前面", after the bounds; nullptr leaves the key out.
    const char* front = nullptr;
    bool unlocked = true;
};

// --- The program --------------------------------------------------------------------------------

class WindowTest : public ::testing::Test {
protected:
    using Box = platform::MessageBox;

    // The memo's text on the first run, as the file holds it.
    static QByteArray welcomeBytes() {
        return Sjis("ペノカをご使用下さり\r\nありがとう\r\nございます。\r\n");
    }

    void SetUp() override {
        folder_ = std::make_unique<TempFolder>();
        helpLog.clear();
        Box::clearHistory();
        Box::setNextAnswer(Box::Ok);
        platform::Beep::resetCount();
        platform::HelpViewer::setInstance(std::make_unique<RecordingHelpViewer>(&helpLog));
    }

    void TearDown() override {
        // The window takes its dialogs with it.
        window.reset();
        platform::HelpViewer::setInstance(nullptr);
        Box::clearHistory();
    }

    // A fresh folder for every test, and for every round of a table run by fresh().
    const TempFolder& folder() const { return *folder_; }

    // Ends the running program and starts over in a new folder().
    void fresh() {
        TearDown();
        SetUp();
    }

    // --- Files before the start ------------------------------------------------------------------

    // Item files, name and text in UTF-8.
    void writeItems(std::initializer_list<std::pair<const char*, const char*>> items) const {
        for (const auto& [name, text] : items)
            folder().writeItem(QString::fromUtf8(name), Sjis(text));
    }

    // A complete settings file naming the item last shown, CR LF line breaks added.
    void writeSettings(const char* lastItem, const StoredSettings& stored = {}) const {
        QByteArray text = QByteArray("[項目]\r\n項目名=") + lastItem +
                          "\r\n[ﾌｫﾝﾄ]\r\n種類=ＭＳ Ｐゴシック\r\nｻｲｽﾞ=9\r\n色=clBlack\r\n"
                          "Style=0\r\n[ﾌｫｰﾑ]\r\nBack=" +
                          stored.back + "\r\n";
        for (const char* line : stored.bounds)
            text += QByteArray(line) + "\r\n";
        if (stored.front)
            text += QByteArray("前面=") + stored.front + "\r\n";
        text += QByteArray("[ｵﾌﾟｼｮﾝ]\r\nLock=") + (stored.unlocked ? "1" : "0") + "\r\n";
        writeSettingsText(text);
    }
    void writeSettingsText(const QByteArray& utf8) const {
        folder().writeFile(QStringLiteral("ペノカ.ini"), Sjis(utf8.constData()));
    }

    // --- Starting --------------------------------------------------------------------------------

    // The window constructed on the folder: loadAtStart has run, nothing is shown yet.
    MainWindow& create() {
        window = std::make_unique<MainWindow>(folder().base());
        return *window;
    }

    // The program as main.cpp makes it: the window constructed, shown and active.
    MainWindow& start() {
        create();
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
        // The list as the user finds it, filled from the folder as it is now (reading it fills
        // it; otherwise it would follow the window's first painting).
        itemList()->count();
        return *window;
    }

    // Items A, B and C holding alpha, beta and gamma with B shown, as a second start leaves
    // them: no entry selected.
    void startWithThreeItems(const StoredSettings& stored = {}) {
        writeItems({{"A", "alpha"}, {"B", "beta"}, {"C", "gamma"}});
        writeSettings("B", stored);
        start();
    }

    // Starts on the item name (UTF-8) holding bytes, the focus in the memo.
    MemoEdit& showItem(const char* name, const QByteArray& bytes) {
        folder().writeItem(QString::fromUtf8(name), bytes);
        writeSettings(name);
        start();
        memo()->setFocus();
        return *memo();
    }

    // Starts on one item "メモ1" holding text (UTF-8), the focus in the memo.
    MemoEdit& startWith(const char* text) { return showItem("メモ1", Sjis(text)); }

    void openItemDialog() {
        itemDialogButton()->click();
        ASSERT_TRUE(waitActive(itemDialog()));
    }

    void openOptions() {
        optionsButton()->click();
        ASSERT_TRUE(waitActive(optionsDialog()));
    }

    // Waits until the widget's window is the application's active window. (A dialog counts as
    // active for QTest::qWaitForWindowActive as soon as the main window, its transient parent,
    // is.)
    static bool waitActive(QWidget* widget) {
        return QTest::qWaitFor([&] { return QApplication::activeWindow() == widget->window(); });
    }

    // --- Typing ----------------------------------------------------------------------------------

    // Types at the end of the memo as the user does, the focus in the memo.
    void typeIntoMemo(const QString& text) {
        memo()->setFocus();
        memo()->moveCursor(QTextCursor::End);
        QTest::keyClicks(memo(), text);
    }

    // Types text of any script into the focused widget, one key per character.
    static void type(QWidget* widget, const QString& text) {
        for (const QChar c : text)
            QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }

    // Holds a key down for `repeats` repetitions and lets it go, as the X server reports it
    // (see HeldKeyServer).
    static void holdKey(QWidget* widget, Qt::Key key, Qt::KeyboardModifiers modifiers,
                        int repeats) {
        auto server = std::make_unique<HeldKeyServer>(widget, key, modifiers, repeats);
        HeldKeyServer* running = server.get();
        platform::WindowSystem::setInstance(std::move(server));
        running->run();
        platform::WindowSystem::setInstance(nullptr);
    }

    // The widget that has the keyboard focus inside the list (its edit field).
    QWidget* listKeys() const { return itemList()->lineEdit(); }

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

    // --- What the program shows ------------------------------------------------------------------

    QStringList entries() const {
        QStringList names;
        for (int i = 0; i < itemList()->count(); ++i)
            names.append(itemList()->itemText(i));
        return names;
    }
    QString shownText() const { return itemList()->shownText(); }
    QString currentItem() const { return cp932::Decode(window->currentItem()); }
    QString memoText() const { return memo()->toPlainText(); }

    static QStringList boxTexts() {
        QStringList texts;
        for (const Box::Shown& shown : Box::history())
            texts.append(shown.text);
        return texts;
    }

    // --- What the program keeps ------------------------------------------------------------------

    // The full path of an item file, the name in UTF-8.
    QString itemPath(const char* name) const {
        return folder().memoFolder() + QLatin1Char('/') + QString::fromUtf8(name) +
               QStringLiteral(".txt");
    }
    bool itemExists(const char* name) const { return QFileInfo::exists(itemPath(name)); }
    QByteArray itemBytes(const char* name) const {
        return folder().readItem(QString::fromUtf8(name));
    }

    // The names ListItemNames finds, sorted, for comparing with the list's entries.
    QStringList listedNames() const {
        QStringList names;
        for (const QByteArray& name : storage::ListItemNames(folder().base()))
            names.append(cp932::Decode(name));
        names.sort(Qt::CaseInsensitive);
        return names;
    }

    // "前面" in the settings file, or nothing when the file or the key is absent.
    std::optional<int> storedFrontState() const {
        if (!folder().exists(QStringLiteral("ペノカ.ini")))
            return std::nullopt;
        const storage::SettingsFile settings(folder().settingsPath());
        const qint32 absent = -12345;
        const qint32 value = settings.ReadSettingInteger(Sjis("ﾌｫｰﾑ"), Sjis("前面"), absent);
        return value == absent ? std::nullopt : std::optional<int>(value);
    }

    static void makeWritable(const QString& path) {
        QFile::setPermissions(path, QFile::permissions(path) | QFile::WriteOwner);
    }

    // --- Help ------------------------------------------------------------------------------------

    QString helpFile() const { return folder().base() + QStringLiteral("ペノカ.hlp"); }
    HelpCommand contentsCommand() const { return {3, 1, helpFile(), window.get()}; }
    HelpCommand quitCommand() const { return {2, 1, helpFile(), nullptr}; }

    QList<HelpCommand> helpLog;
    std::unique_ptr<MainWindow> window;

    // What the settings file keeps of the window now, as the close collects it.
    storage::Settings settings() const { return window->settings(); }
    // Changes the memo's look the way the options dialog does.
    void changeMemoLook(const std::function<void(storage::MemoLook&)>& change) const {
        storage::MemoLook look = window->memoLook();
        change(look);
        window->setMemoLook(look);
    }

    // The window's controls, by their object names.
    MemoEdit* memo() const { return Child<MemoEdit>(*window, "memo"); }
    ItemList* itemList() const { return Child<ItemList>(*window, "itemList"); }
    QToolButton* closeButton() const { return Child<QToolButton>(*window, "closeButton"); }
    QToolButton* addButton() const { return Child<QToolButton>(*window, "addButton"); }
    QToolButton* deleteButton() const { return Child<QToolButton>(*window, "deleteButton"); }
    QToolButton* itemDialogButton() const {
        return Child<QToolButton>(*window, "itemDialogButton");
    }
    QToolButton* optionsButton() const { return Child<QToolButton>(*window, "optionsButton"); }
    QToolButton* printButton() const { return Child<QToolButton>(*window, "printButton"); }
    QToolButton* helpButton() const { return Child<QToolButton>(*window, "helpButton"); }
    QToolButton* dateButton() const { return Child<QToolButton>(*window, "dateButton"); }
    QMenu* listMenu() const { return Child<QMenu>(*window, "listMenu"); }
    QAction* copyNameAction() const { return Child<QAction>(*window, "copyNameAction"); }

    // The dialogs, once the window has built them.
    static ItemDialog* itemDialog() { return TopLevel<ItemDialog>(); }
    static OptionsDialog* optionsDialog() { return TopLevel<OptionsDialog>(); }

    // The dialogs' controls, by their object names.
    static NameEdit* newNameEdit() { return Child<NameEdit>(*itemDialog(), "newNameEdit"); }
    static NameEdit* renameEdit() { return Child<NameEdit>(*itemDialog(), "renameEdit"); }
    static QLineEdit* currentNameEdit() {
        return Child<QLineEdit>(*itemDialog(), "currentNameEdit");
    }
    static QPushButton* addOkButton() { return Child<QPushButton>(*itemDialog(), "addOkButton"); }
    static QPushButton* renameOkButton() {
        return Child<QPushButton>(*itemDialog(), "renameOkButton");
    }
    static QPushButton* itemDialogCloseButton() {
        return Child<QPushButton>(*itemDialog(), "closeButton");
    }
    static QCheckBox* stayInFrontCheck() {
        return Child<QCheckBox>(*optionsDialog(), "stayInFrontCheck");
    }
    static QCheckBox* lockCheck() { return Child<QCheckBox>(*optionsDialog(), "lockCheck"); }
    static QGroupBox* memoGroup() { return Child<QGroupBox>(*optionsDialog(), "memoGroup"); }
    static QPushButton* fontButton() { return Child<QPushButton>(*optionsDialog(), "fontButton"); }
    static QPushButton* backColorButton() {
        return Child<QPushButton>(*optionsDialog(), "backColorButton");
    }
    static QPushButton* optionsCloseButton() {
        return Child<QPushButton>(*optionsDialog(), "closeButton");
    }

private:
    std::unique_ptr<TempFolder> folder_;
};
