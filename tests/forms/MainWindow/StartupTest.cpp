// Start-up of the main window, the close sequence and the end of the session.

#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QScreen>
#include <QSignalSpy>

#include "forms/WindowFixture.h"
#include "platform/SessionEnd.h"
#include "storage/ItemFiles.h"
#include "storage/SettingsFile.h"

namespace {

class StartupTest : public WindowTest {};
class CloseTest : public WindowTest {
protected:
    // The settings file as it stands, in UTF-8 for readable comparisons.
    QString settingsText() const {
        return *cp932::DecodeStrict(folder().readFile(QStringLiteral("ペノカ.ini")));
    }
};

// --- Start-up ------------------------------------------------------------------------------------

TEST_F(StartupTest, FirstRunMakesTheFirstItemFromTheWelcomeText) {
    create();

    EXPECT_EQ(itemBytes("メモ1"), welcomeBytes());
    EXPECT_EQ(currentItem(), QStringLiteral("メモ1"));
    EXPECT_EQ(shownText(), QStringLiteral("メモ1"));
    EXPECT_EQ(entries(), QStringList{QStringLiteral("メモ1")});
    EXPECT_EQ(itemList()->selectedEntry(), -1);
    EXPECT_EQ(memoText(), QStringLiteral("ペノカをご使用下さり\nありがとう\nございます。\n"));
    EXPECT_FALSE(memo()->isModified());
    EXPECT_FALSE(folder().exists(QStringLiteral("ペノカ.ini")));
    EXPECT_TRUE(boxTexts().isEmpty());
}

TEST_F(StartupTest, DesignedStateWithoutSettings) {
    start();

    EXPECT_EQ(window->windowTitle(), QStringLiteral("ペノカ - Penoka"));
    EXPECT_EQ(window->size(), QSize(202, 174));
    EXPECT_EQ(window->pos(), QPoint(201, 169));
    EXPECT_TRUE(addButton()->isEnabled());
    EXPECT_TRUE(deleteButton()->isEnabled());
    EXPECT_FALSE(window->staysInFront());
    EXPECT_FALSE(window->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_EQ(settings().memo.backColor, storage::kColorNone);
    EXPECT_EQ(settings().memo.fontColor, 0);
    EXPECT_EQ(settings().memo.fontName, Sjis("ＭＳ Ｐゴシック"));
    EXPECT_EQ(settings().memo.fontSize, 9);
    EXPECT_EQ(settings().memo.fontStyle, 0);
    // The first activation puts the focus into the memo.
    EXPECT_TRUE(memo()->hasFocus());
}

TEST_F(StartupTest, SecondStartRestoresPositionSizeAndLastItem) {
    writeItems({{"A", "alpha"}, {"B", "beta\r\nline"}, {"c", "gamma"}});
    writeSettings("B", {.bounds = {"Left=300", "Top=250", "Width=321", "Height=230"}});

    start();

    EXPECT_EQ(settings().frame.left, 300);
    EXPECT_EQ(settings().frame.top, 250);
    EXPECT_EQ(settings().frame.width, 321);
    EXPECT_EQ(settings().frame.height, 230);
    EXPECT_EQ(currentItem(), QStringLiteral("B"));
    EXPECT_EQ(shownText(), QStringLiteral("B"));
    EXPECT_EQ(memoText(), QStringLiteral("beta\nline"));
    EXPECT_FALSE(memo()->isModified());
    EXPECT_EQ(entries(), (QStringList{"A", "B", "c"}));
    EXPECT_EQ(itemList()->selectedEntry(), -1);
    EXPECT_TRUE(boxTexts().isEmpty());
}

// A huge stored size is bounded by the room the screens have; the stored position stays.
TEST_F(StartupTest, HugeStoredSizeIsBoundedByTheScreen) {
    const struct {
        const char* width;
        const char* height;
    } cases[] = {{"Width=40000", "Height=40000"},
                 {"Width=100000", "Height=300"},
                 {"Width=300", "Height=2147483647"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        fresh();
        writeItems({{"A", "alpha"}});
        writeSettings("A", {.bounds = {"Left=30", "Top=40", c.width, c.height}});
        start();
        const QSize room = window->screen()->availableVirtualSize();
        EXPECT_LE(settings().frame.width, room.width());
        EXPECT_LE(settings().frame.height, room.height());
        EXPECT_GT(settings().frame.width, 0);
        EXPECT_EQ(settings().frame.left, 30);
        EXPECT_EQ(settings().frame.top, 40);
        EXPECT_TRUE(boxTexts().isEmpty());
    }
}

TEST_F(StartupTest, SettingsWithoutMemoFolderMakeTheFirstItemAgain) {
    writeSettings("B", {.unlocked = false});

    create();

    // The settings were applied (the lock), then the folder and the first item made anew.
    EXPECT_FALSE(addButton()->isEnabled());
    EXPECT_FALSE(deleteButton()->isEnabled());
    EXPECT_EQ(itemBytes("メモ1"), welcomeBytes());
    EXPECT_EQ(currentItem(), QStringLiteral("メモ1"));
    EXPECT_EQ(entries(), QStringList{QStringLiteral("メモ1")});
    EXPECT_TRUE(boxTexts().isEmpty());
}

// A memo folder filled before the program first ran here (another machine's, through a sync
// tool), or whose last item was removed meanwhile: the first item opens, with no box.
TEST_F(StartupTest, AMissingLastItemOpensTheFirstItemAndListsTheFolder) {
    struct Case {
        const char* what;
        const char* lastItem;  // nullptr: no settings file
    };
    for (const Case& c : {Case{"no settings file", nullptr}, Case{"last item removed", "Z"},
                          Case{"no item name kept", ""}}) {
        SCOPED_TRACE(c.what);
        fresh();
        writeItems({{"B", "beta"}, {"A", "alpha"}});
        if (c.lastItem)
            writeSettings(c.lastItem);

        start();

        EXPECT_TRUE(boxTexts().isEmpty());
        EXPECT_EQ(currentItem(), QStringLiteral("A"));
        EXPECT_EQ(memoText(), QStringLiteral("alpha"));
        EXPECT_FALSE(memo()->isModified());
        EXPECT_EQ(entries(), (QStringList{"A", "B"}));
        // Nothing was written: the items are as they were, and none was made for the name kept.
        EXPECT_EQ(itemBytes("B"), Sjis("beta"));
        EXPECT_FALSE(folder().exists(QStringLiteral("Penmemo/Z.txt")));
        EXPECT_FALSE(folder().exists(QStringLiteral("Penmemo/.txt")));
    }
}

TEST_F(StartupTest, AnEmptyMemoFolderWithoutSettingsGetsTheFirstItem) {
    ASSERT_TRUE(QDir().mkpath(folder().memoFolder()));

    start();

    EXPECT_TRUE(boxTexts().isEmpty());
    EXPECT_EQ(currentItem(), QStringLiteral("メモ1"));
    EXPECT_EQ(itemBytes("メモ1"), welcomeBytes());
    EXPECT_EQ(entries(), QStringList{QStringLiteral("メモ1")});
}

// The last item's file is there but cannot be loaded: the box says so, the memo keeps the
// welcome text, and the list still holds the folder's items to choose from.
TEST_F(StartupTest, ALastItemThatCannotBeLoadedStillListsTheFolder) {
    writeItems({{"A", "alpha"}});
    QFile tooLarge(folder().memoFolder() + QStringLiteral("/C.txt"));
    ASSERT_TRUE(tooLarge.open(QIODevice::WriteOnly));
    ASSERT_TRUE(tooLarge.resize(storage::kMaxItemFileBytes + 1));
    tooLarge.close();
    writeSettings("C");

    start();

    ASSERT_EQ(boxTexts().size(), 1);
    EXPECT_EQ(memo()->itemText().text, welcomeBytes());
    EXPECT_EQ(entries(), (QStringList{"A", "C"}));
}

TEST_F(StartupTest, MemoFolderWithoutSettingsShowsAnItemOfTheEmptyName) {
    writeItems({{"", "nameless"}, {"A", "alpha"}});

    create();

    EXPECT_TRUE(boxTexts().isEmpty());
    EXPECT_EQ(memoText(), QStringLiteral("nameless"));
    EXPECT_EQ(entries(), (QStringList{"", "A"}));
}

TEST_F(StartupTest, MalformedColourStopsTheCreationAfterTheReadsBeforeIt) {
    writeSettingsText(
        "[ﾌｫｰﾑ]\r\nLeft=50\r\nTop=60\r\nBack=0xFF\r\n前面=1\r\n[ｵﾌﾟｼｮﾝ]\r\nLock=0\r\n");

    create();

    EXPECT_EQ(boxTexts(), QStringList{QStringLiteral("'0xFF' は整数ではありません.")});
    EXPECT_EQ(window->pos(), QPoint(50, 60));
    // Nothing after the failing read: the lock and the stay-in-front state stay designed, the
    // memo folder is neither looked at nor made, the list stays empty.
    EXPECT_TRUE(addButton()->isEnabled());
    EXPECT_FALSE(window->staysInFront());
    EXPECT_FALSE(folder().exists(QStringLiteral("Penmemo")));
    EXPECT_TRUE(window->currentItem().isEmpty());
    EXPECT_TRUE(entries().isEmpty());
    EXPECT_EQ(memo()->itemText().text, welcomeBytes());
}

// A bad font colour after a good background colour: the frame and the background colour are
// applied, the font and everything after it stay designed.
TEST_F(StartupTest, MalformedFontColourKeepsWhatWasReadBeforeIt) {
    writeSettingsText(
        "[ﾌｫｰﾑ]\r\nLeft=50\r\nTop=60\r\nBack=clAqua\r\n前面=1\r\n"
        "[ﾌｫﾝﾄ]\r\n色=赤\r\n種類=Serif\r\nｻｲｽﾞ=20\r\nStyle=1\r\n[ｵﾌﾟｼｮﾝ]\r\nLock=0\r\n");

    create();

    EXPECT_EQ(boxTexts(), QStringList{QStringLiteral("'赤' は整数ではありません.")});
    EXPECT_EQ(window->pos(), QPoint(50, 60));
    const storage::MemoLook look = window->memoLook();
    EXPECT_EQ(look.backColor, 0x00FFFF00);  // clAqua
    EXPECT_EQ(memo()->palette().color(QPalette::Base), QColor(0, 255, 255));
    EXPECT_EQ(look.fontColor, 0);  // clBlack, as designed
    EXPECT_EQ(look.fontName, Sjis("ＭＳ Ｐゴシック"));
    EXPECT_EQ(look.fontSize, 9);
    EXPECT_EQ(look.fontStyle, 0);
    EXPECT_TRUE(addButton()->isEnabled());
    EXPECT_TRUE(deleteButton()->isEnabled());
    EXPECT_FALSE(window->staysInFront());
    EXPECT_TRUE(window->currentItem().isEmpty());
}

TEST_F(StartupTest, SettingsWithOnlyTheFrontStateFailOnTheAbsentColour) {
    writeItems({{"A", "alpha"}});
    writeSettingsText("[ﾌｫｰﾑ]\r\n前面=1\r\n");

    create();

    EXPECT_EQ(boxTexts(), QStringList{QStringLiteral("'' は整数ではありません.")});
    // Position and size of absent keys: 0, the size as small as the window may become.
    EXPECT_EQ(window->pos(), QPoint(0, 0));
    EXPECT_EQ(window->size(), window->minimumSize());
    EXPECT_GT(window->minimumSize().width(), 100);
    EXPECT_FALSE(window->staysInFront());
    EXPECT_TRUE(window->currentItem().isEmpty());
    EXPECT_TRUE(entries().isEmpty());
}

TEST_F(StartupTest, MemoFolderThatCannotBeMadeFailsOnTheFirstSave) {
    folder().writeFile(QStringLiteral("Penmemo"), "a file in the way");

    start();

    EXPECT_EQ(boxTexts(),
              QStringList{QStringLiteral("ﾌｧｲﾙ %1 を作成できません.").arg(itemPath("メモ1"))});
    EXPECT_EQ(currentItem(), QStringLiteral("メモ1"));
    EXPECT_EQ(shownText(), QStringLiteral("メモ1"));
    EXPECT_TRUE(entries().isEmpty());
    EXPECT_EQ(memo()->itemText().text, welcomeBytes());
}

TEST_F(StartupTest, FrontStateOneAloneKeepsTheWindowInFront) {
    const struct {
        const char* front;
        bool inFront;
    } cases[] = {{"1", true}, {"01", true}, {"2", false}, {"0", false}, {"x", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.front);
        fresh();
        writeItems({{"A", "alpha"}});
        // The flag alone in the section "ﾌｫｰﾑ".
        writeSettings("A", {.bounds = {}, .front = c.front});
        start();
        EXPECT_EQ(window->staysInFront(), c.inFront);
        EXPECT_TRUE(window->isVisible());
    }
}

TEST_F(StartupTest, StayInFrontChangesKeepTheWindowShown) {
    start();
    window->setStaysInFront(true);
    EXPECT_TRUE(window->staysInFront());
    EXPECT_TRUE(window->isVisible());
    window->setStaysInFront(false);
    EXPECT_FALSE(window->staysInFront());
    EXPECT_TRUE(window->isVisible());
}

// The list is filled once the window is painted; whatever reads it before gets every item.
TEST_F(StartupTest, ListIsFilledAfterThePaintingAndEveryEarlierReadGetsAllItems) {
    writeItems({{"c", "gamma"}, {"A", "alpha"}, {"B", "beta"}});
    writeSettings("B");

    create();
    const auto heldEntries = [this] { return static_cast<QComboBox*>(itemList())->count(); };
    // The window shows the last item before the list is filled.
    EXPECT_EQ(heldEntries(), 0);
    EXPECT_EQ(shownText(), QStringLiteral("B"));
    EXPECT_EQ(memoText(), QStringLiteral("beta"));
    // A read fills it, sorted.
    EXPECT_EQ(entries(), (QStringList{"A", "B", "c"}));
    EXPECT_EQ(itemList()->selectedEntry(), -1);

    fresh();
    writeItems({{"c", "gamma"}, {"A", "alpha"}, {"B", "beta"}});
    writeSettings("B");
    create();
    window->show();
    // Filled after the window is shown, without anyone reading the list.
    EXPECT_TRUE(QTest::qWaitFor([&] { return heldEntries() == 3; }));
    EXPECT_EQ(entries(), (QStringList{"A", "B", "c"}));
    EXPECT_EQ(shownText(), QStringLiteral("B"));
    EXPECT_EQ(itemList()->selectedEntry(), -1);
}

// Commands given before the list is filled act on every item, as they do later.
TEST_F(StartupTest, CommandsBeforeTheListIsFilledSeeEveryItem) {
    struct Case {
        const char* what;
        std::function<void(MainWindow&)> command;
        const char* current;
        QStringList entries;
    };
    const auto command = [](MainWindow::Command c) { return [c](MainWindow& w) { w.run(c); }; };
    const Case cases[] = {
        {"Ctrl+Down", command(MainWindow::Command::NextItem), "A", {"A", "B", "C"}},
        {"Ctrl+Up", command(MainWindow::Command::PreviousItem), "A", {"A", "B", "C"}},
        {"add", command(MainWindow::Command::Add), "メモ1", {"A", "B", "C", "メモ1"}},
        {"delete", command(MainWindow::Command::Delete), "C", {"A", "C"}},
        {"rename",
         [](MainWindow& w) {
             w.findChild<QToolButton*>(QStringLiteral("itemDialogButton"))->click();
             renameEdit()->setText(QStringLiteral("D"));
             renameOkButton()->click();
         },
         "D",
         {"A", "C", "D"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fresh();
        writeItems({{"A", "alpha"}, {"B", "beta"}, {"C", "gamma"}});
        writeSettings("B");
        create();
        ASSERT_EQ(static_cast<QComboBox*>(itemList())->count(), 0);

        c.command(*window);

        EXPECT_EQ(currentItem(), QString::fromUtf8(c.current));
        EXPECT_EQ(shownText(), QString::fromUtf8(c.current));
        EXPECT_EQ(entries(), c.entries);
        EXPECT_EQ(listedNames(), c.entries);
        EXPECT_TRUE(boxTexts().isEmpty());
    }
}

// --- Close ---------------------------------------------------------------------------------------

TEST_F(CloseTest, FirstCloseWritesEverySettingAndLeavesTheUnchangedMemoAlone) {
    start();
    // Changed behind the program's back: an unmodified memo must not be written over it.
    folder().writeItem(QStringLiteral("メモ1"), "changed outside");
    QSignalSpy closed(window.get(), &MainWindow::closed);

    EXPECT_TRUE(window->requestClose());

    EXPECT_EQ(closed.count(), 1);
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(itemBytes("メモ1"), QByteArray("changed outside"));
    EXPECT_EQ(settingsText(), QStringLiteral("[項目]\r\n項目名=メモ1\r\n"
                                             "[ﾌｫﾝﾄ]\r\n種類=ＭＳ Ｐゴシック\r\nｻｲｽﾞ=9\r\n"
                                             "色=clBlack\r\nStyle=0\r\n"
                                             "[ﾌｫｰﾑ]\r\nBack=clNone\r\nLeft=201\r\nTop=169\r\n"
                                             "Width=%1\r\nHeight=%2\r\n"
                                             "[ｵﾌﾟｼｮﾝ]\r\nLock=1\r\n")
                                  .arg(window->frameGeometry().width())
                                  .arg(window->frameGeometry().height()));
    EXPECT_EQ(helpLog, QList<HelpCommand>{quitCommand()});
}

TEST_F(CloseTest, ModifiedMemoIsSavedUnderTheCurrentItem) {
    writeItems({{"A", "alpha"}});
    writeSettings("A");
    start();
    typeIntoMemo(QStringLiteral(" and more"));

    EXPECT_TRUE(window->requestClose());

    EXPECT_EQ(itemBytes("A"), QByteArray("alpha and more"));
    EXPECT_FALSE(memo()->isModified());
    EXPECT_TRUE(settingsText().contains(QStringLiteral("項目名=A\r\n")));
}

TEST_F(CloseTest, ReadOnlySettingsKeepTheWindowOpenUntilTheFileIsWritable) {
    writeItems({{"A", "alpha"}});
    writeSettings("A");
    TempFolder::makeReadOnly(folder().settingsPath());
    start();
    typeIntoMemo(QStringLiteral("!"));

    for (int attempt = 1; attempt <= 2; ++attempt) {
        EXPECT_FALSE(window->requestClose());
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(boxTexts().size(), attempt);
        EXPECT_EQ(boxTexts().last(),
                  QStringLiteral("%1 に書き込めません.").arg(folder().settingsPath()));
        // The close stopped at the settings: no help command, the memo neither saved nor
        // marked as saved.
        EXPECT_EQ(itemBytes("A"), QByteArray("alpha"));
        EXPECT_TRUE(memo()->isModified());
        EXPECT_TRUE(helpLog.isEmpty());
    }

    makeWritable(folder().settingsPath());
    EXPECT_TRUE(window->requestClose());
    EXPECT_EQ(boxTexts().size(), 2);
    EXPECT_EQ(itemBytes("A"), QByteArray("alpha!"));
    EXPECT_FALSE(window->isVisible());
}

TEST_F(CloseTest, MemoThatCannotBeSavedKeepsTheWindowOpen) {
    writeItems({{"A", "alpha"}});
    writeSettings("A");
    TempFolder::makeReadOnly(itemPath("A"));
    start();
    typeIntoMemo(QStringLiteral("!"));

    EXPECT_FALSE(window->requestClose());

    EXPECT_EQ(boxTexts(),
              QStringList{QStringLiteral("ﾌｧｲﾙ %1 を作成できません.").arg(itemPath("A"))});
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(memo()->isModified());
    // The steps before the failing one stay done.
    EXPECT_TRUE(folder().exists(QStringLiteral("ペノカ.ini")));
    EXPECT_EQ(helpLog.size(), 1);
}

TEST_F(CloseTest, CloseRequestAfterTheCloseWritesNothingMore) {
    start();
    ASSERT_TRUE(window->requestClose());
    QFile::remove(folder().settingsPath());

    EXPECT_TRUE(window->requestClose());

    EXPECT_FALSE(folder().exists(QStringLiteral("ペノカ.ini")));
    EXPECT_EQ(helpLog.size(), 1);
}

TEST_F(CloseTest, AltF4ClosesOnRelease) {
    writeItems({{"A", "alpha"}});
    writeSettings("A");
    start();
    typeIntoMemo(QStringLiteral("!"));

    QTest::keyPress(memo(), Qt::Key_F4, Qt::AltModifier);
    EXPECT_TRUE(window->isVisible());
    QTest::keyRelease(memo(), Qt::Key_F4, Qt::AltModifier);

    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(itemBytes("A"), QByteArray("alpha!"));
}

TEST_F(CloseTest, AltF4ReleaseAfterTheDesktopClosedOnThePressDoesNothing) {
    writeItems({{"A", "alpha"}});
    writeSettings("A");
    TempFolder::makeReadOnly(folder().settingsPath());
    start();

    // The desktop acts on the press: its close fails on the settings and shows one box.
    QTest::keyPress(memo(), Qt::Key_F4, Qt::AltModifier);
    window->close();
    ASSERT_EQ(boxTexts().size(), 1);
    QTest::keyRelease(memo(), Qt::Key_F4, Qt::AltModifier);
    EXPECT_EQ(boxTexts().size(), 1);

    // Without a close by the desktop, the release closes (and fails again, visibly).
    QTest::keyPress(memo(), Qt::Key_F4, Qt::AltModifier);
    QTest::keyRelease(memo(), Qt::Key_F4, Qt::AltModifier);
    EXPECT_EQ(boxTexts().size(), 2);
}

TEST_F(CloseTest, SettingsAppliedAtStartAreWrittenBackAtClose) {
    writeItems({{"A", "alpha"}});
    writeSettingsText(
        "[項目]\r\n項目名=A\r\n[ﾌｫﾝﾄ]\r\n種類=Noto Serif CJK JP\r\nｻｲｽﾞ=0\r\n"
        "色=$00FF0000\r\nStyle=21\r\n[ﾌｫｰﾑ]\r\nBack=clWindow\r\nLeft=10\r\nTop=20\r\n"
        "Width=300\r\nHeight=250\r\n[ｵﾌﾟｼｮﾝ]\r\nLock=0\r\n");
    start();

    // Bold and underlined (bits 1 and 4; bit 16 changes nothing), blue on the desktop's
    // window colour, the platform's own height for size 0.
    const QFont memoFont = memo()->font();
    EXPECT_TRUE(memoFont.bold());
    EXPECT_TRUE(memoFont.underline());
    EXPECT_FALSE(memoFont.italic());
    EXPECT_GT(QFontInfo(memoFont).pixelSize(), 0);
    EXPECT_EQ(memo()->palette().color(QPalette::Text), QColor(0, 0, 255));
    EXPECT_EQ(memo()->palette().color(QPalette::Base),
              QApplication::palette().color(QPalette::Base));
    ASSERT_TRUE(window->requestClose());

    const QString text = settingsText();
    for (const char* line : {"種類=Noto Serif CJK JP\r\n", "ｻｲｽﾞ=0\r\n", "色=clBlue\r\n",
                             "Style=21\r\n", "Back=clWindow\r\n", "Left=10\r\n", "Top=20\r\n",
                             "Width=300\r\n", "Height=250\r\n", "Lock=0\r\n"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(line))) << line << " in " << text.toStdString();
}

TEST_F(StartupTest, MissingDesignedFontIsShownInAJapaneseFontUnderItsOwnName) {
    start();
    const QFontInfo shown(memo()->font());
    EXPECT_TRUE(QFontDatabase::writingSystems(shown.family()).contains(QFontDatabase::Japanese))
        << shown.family().toStdString();
    EXPECT_EQ(memo()->fontName(), QStringLiteral("ＭＳ Ｐゴシック"));
    EXPECT_EQ(shown.pixelSize(), 12);
}

// A close request that arrives while the close sequence runs (here from the help viewer's quit
// command, as a desktop request would arrive behind a box) is no second close.
class ClosingAgainViewer : public platform::HelpViewer {
public:
    explicit ClosingAgainViewer(QWidget** window) : window_(window) {}
    void contents(QWidget*, const QString&) override {}
    void quit(const QString&) override {
        ++quits;
        (*window_)->close();
    }
    int quits = 0;

private:
    QWidget** window_;
};

TEST_F(CloseTest, CloseRequestDuringTheCloseIsHarmless) {
    start();
    QWidget* target = window.get();
    auto viewer = std::make_unique<ClosingAgainViewer>(&target);
    ClosingAgainViewer* seen = viewer.get();
    platform::HelpViewer::setInstance(std::move(viewer));
    QSignalSpy closed(window.get(), &MainWindow::closed);

    EXPECT_TRUE(window->requestClose());

    EXPECT_EQ(seen->quits, 1);  // the sequence ran once
    EXPECT_EQ(closed.count(), 1);
    EXPECT_TRUE(boxTexts().isEmpty());
}

// --- End of the session ------------------------------------------------------------------------

TEST_F(CloseTest, SessionEndSavesTheMemoEvenWhenTheSettingsCannotBeWritten) {
    writeItems({{"A", "alpha"}});
    writeSettings("A");
    TempFolder::makeReadOnly(folder().settingsPath());
    start();
    typeIntoMemo(QStringLiteral(" typed"));
    QSignalSpy closed(window.get(), &MainWindow::closed);

    window->endSession();

    EXPECT_EQ(itemBytes("A"), QByteArray("alpha typed"));
    EXPECT_FALSE(memo()->isModified());
    EXPECT_EQ(helpLog.size(), 1);
    EXPECT_TRUE(boxTexts().isEmpty());  // nobody there to read a box
    EXPECT_EQ(closed.count(), 1);
}

TEST_F(CloseTest, SessionEndWritesTheSettingsAndTheComposedText) {
    writeItems({{"A", "alpha"}});
    writeSettings("A");
    start();
    memo()->setFocus();
    memo()->moveCursor(QTextCursor::End);
    // Text still in the input method when the session ends.
    QInputMethodEvent composing(QStringLiteral("かな"), {});
    QApplication::sendEvent(memo(), &composing);

    window->endSession();

    EXPECT_EQ(itemBytes("A"), Sjis("alphaかな"));
    EXPECT_TRUE(settingsText().contains(QStringLiteral("Lock=1")));
}

// The desktop's query before log-off saves the work without a box and the program runs on: the
// log-off may still be cancelled by another program, and then nothing more happens.
TEST_F(CloseTest, SaveRequestBeforeTheSessionEndsSavesAndKeepsRunning) {
    writeItems({{"A", "alpha"}});
    writeSettings("A");
    start();
    platform::SessionEnd::install([this] { window->endSession(); },
                                  [this] { window->saveForSessionEnd(); });
    typeIntoMemo(QStringLiteral(" typed"));
    QSignalSpy closed(window.get(), &MainWindow::closed);

    platform::SessionEnd::saveRequested();  // the query; the log-off is then cancelled

    EXPECT_EQ(itemBytes("A"), QByteArray("alpha typed"));
    EXPECT_FALSE(memo()->isModified());
    EXPECT_TRUE(settingsText().contains(QStringLiteral("項目名=A\r\n")));
    EXPECT_TRUE(boxTexts().isEmpty());
    EXPECT_EQ(closed.count(), 0);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(helpLog.isEmpty());

    // Work goes on, and the close later runs as ever.
    typeIntoMemo(QStringLiteral(" more"));
    EXPECT_TRUE(window->requestClose());
    EXPECT_EQ(itemBytes("A"), QByteArray("alpha typed more"));
    EXPECT_EQ(closed.count(), 1);
    platform::SessionEnd::install({});
}

// The lock is the add button's own state: a dialog that disables the whole window changes
// nothing in what the close or the end of the session writes.
TEST_F(CloseTest, LockWrittenWithADialogOpenIsTheButtonsOwnState) {
    const struct {
        const char* dialog;
        bool unlocked;
        bool sessionEnd;  // the end of the session rather than a close request
    } cases[] = {
        {"item", true, true},     {"options", true, true}, {"item", true, false},
        {"options", true, false}, {"item", false, true},   {"options", false, false},
    };
    for (const auto& c : cases) {
        const std::string what = std::string(c.dialog) + (c.unlocked ? ", unlocked" : ", locked") +
                                 (c.sessionEnd ? ", session end" : ", close request");
        fresh();
        writeItems({{"A", "alpha"}});
        writeSettings("A", StoredSettings{.unlocked = c.unlocked});
        start();
        if (std::string(c.dialog) == "item")
            openItemDialog();
        else
            openOptions();
        ASSERT_FALSE(window->isEnabled()) << what;

        if (c.sessionEnd)
            window->endSession();
        else
            window->close();

        EXPECT_TRUE(settingsText().contains(c.unlocked ? QStringLiteral("Lock=1\r\n")
                                                       : QStringLiteral("Lock=0\r\n")))
            << what << ": " << settingsText().toStdString();
        // The dialog that was open (only the one shown is built).
        for (QWidget* shown : QApplication::topLevelWidgets()) {
            if (qobject_cast<ModelessDialog*>(shown))
                shown->hide();
        }
    }
}

}  // namespace
