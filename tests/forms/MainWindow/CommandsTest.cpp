// The tool-strip commands of the main window: add, delete, the lock and the shortcuts that
// click the buttons.

#include <QPointer>

#include "forms/WindowFixture.h"

namespace {

// Drives the main window's commands through its buttons and keys, then compares the item files,
// the list's entries, and the current item and memo text. A test writes item files and usually a
// settings file naming the current item, calls start(), acts and checks. The order matters: the
// list keeps what it held at the start, so files written later appear on disk but not in the
// entries. Loops whose cases change items call fresh() first, while loops that expect no change
// keep one window throughout. Message boxes are read back from a recorded history.
class CommandsTest : public WindowTest {};

// --- Add under the next default name ----------------------------------------------------------

TEST_F(CommandsTest, AddFillsTheFirstGapAndSavesTheItemLeftEvenUnedited) {
    // A lone LF loads as CR LF, so the file changes exactly when the memo is written back.
    writeItems({{"メモ1", "a\nb"}, {"メモ3", "c"}});
    writeSettings("メモ1");
    start();
    // Loading must not count as an edit. With the flag clear, the rewritten file below can only
    // come from adding, which saves the item left whether or not it was modified.
    ASSERT_FALSE(memo()->isModified());

    addButton()->click();

    // The file held three bytes, a LF b, and now holds four, which proves the write took place.
    EXPECT_EQ(itemBytes("メモ1"), QByteArray("a\r\nb"));
    EXPECT_TRUE(itemExists("メモ2"));
    EXPECT_EQ(itemBytes("メモ2").size(), 0);
    EXPECT_EQ(shownText(), QStringLiteral("メモ2"));
    EXPECT_EQ(currentItem(), QStringLiteral("メモ2"));
    EXPECT_TRUE(memoText().isEmpty());
    EXPECT_FALSE(memo()->isModified());
    EXPECT_EQ(entries(), (QStringList{"メモ1", "メモ2", "メモ3"}));
    // The new name stands in the text field while no row is selected. Deletion differs: there the
    // selected row must match the shown name.
    EXPECT_EQ(itemList()->selectedEntry(), -1);
    EXPECT_TRUE(boxTexts().isEmpty());
}

// Acting on each repeated press would pile up メモ2, メモ3 and so on, so the expected result is
// exactly one new name beside メモ1.
TEST_F(CommandsTest, AHeldAddShortcutAddsOneItemOnItsFinalRelease) {
    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    };
    for (const Case& c : {Case{Qt::Key_N, Qt::ControlModifier},
                          Case{Qt::Key_Plus, Qt::ControlModifier | Qt::KeypadModifier}}) {
        SCOPED_TRACE(c.key);
        // Without a new start the second shortcut would find メモ2 already taken and add メモ3,
        // failing the comparison below.
        fresh();
        writeItems({{"メモ1", "one"}});
        writeSettings("メモ1");
        start();
        memo()->setFocus();
        holdKey(memo(), c.key, c.modifiers, 30);
        EXPECT_EQ(listedNames(), (QStringList{"メモ1", "メモ2"}));
        EXPECT_EQ(entries(), (QStringList{"メモ1", "メモ2"}));
        EXPECT_EQ(memoText(), QString());  // nothing typed by the held keys either
    }
}

// The first click fills the gap at 2. The second finds 1, 2 and 3 taken and goes to 4, so each
// addition must see the result of the one before.
TEST_F(CommandsTest, AddingTwiceGivesTheTwoLowestFreeNames) {
    writeItems({{"メモ1", "one"}, {"メモ3", "three"}});
    writeSettings("メモ1");
    start();

    addButton()->click();
    addButton()->click();

    EXPECT_EQ(currentItem(), QStringLiteral("メモ4"));
    EXPECT_EQ(itemBytes("メモ2").size(), 0);
    EXPECT_EQ(itemBytes("メモ4").size(), 0);
    EXPECT_EQ(itemBytes("メモ1"), QByteArray("one"));
    EXPECT_EQ(entries(), (QStringList{"メモ1", "メモ2", "メモ3", "メモ4"}));
}

// The list tells where the folder is asked first; an item another program made meanwhile is
// still never written over, and the next number is taken.
TEST_F(CommandsTest, AddSkipsADefaultItemThatAnotherProgramMade) {
    writeItems({{"メモ1", "one"}, {"メモ2", "two"}});
    writeSettings("メモ1");
    start();
    ASSERT_EQ(entries(), (QStringList{"メモ1", "メモ2"}));
    // Written after the start, so the list does not know these two. By the list the next free
    // number is 3, but that file exists; 4 is free in both the list and the folder, and 5 is never
    // reached.
    writeItems({{"メモ3", "made elsewhere"}, {"メモ5", "five"}});

    addButton()->click();

    EXPECT_EQ(currentItem(), QStringLiteral("メモ4"));
    EXPECT_EQ(itemBytes("メモ3"), QByteArray("made elsewhere"));
    EXPECT_EQ(itemBytes("メモ4").size(), 0);
    // Adding inserts its own entry and does not reread the folder, hence メモ3 and メモ5 stay unlisted
    // although their files exist.
    EXPECT_EQ(entries(), (QStringList{"メモ1", "メモ2", "メモ4"}));
}

TEST_F(CommandsTest, AddKeepsTypedTextOfTheItemLeft) {
    writeItems({{"メモ1", ""}});
    writeSettings("メモ1");
    start();
    memo()->setFocus();
    QTest::keyClicks(memo(), "typed");

    addButton()->click();

    EXPECT_EQ(itemBytes("メモ1"), QByteArray("typed"));
    EXPECT_EQ(currentItem(), QStringLiteral("メモ2"));
    EXPECT_TRUE(memo()->hasFocus());  // the focus does not move
}

TEST_F(CommandsTest, AddStopsWhenTheItemLeftCannotBeSaved) {
    writeItems({{"メモ1", "text"}});
    writeSettings("メモ1");
    start();
    // The text is unedited, yet adding still writes the item left, so a file that refuses writing
    // is enough to make the command fail.
    TempFolder::makeReadOnly(itemPath("メモ1"));

    addButton()->click();

    ASSERT_EQ(boxTexts().size(), 1);
    EXPECT_TRUE(boxTexts()[0].endsWith(QStringLiteral("を作成できません.")));
    EXPECT_EQ(Box::history()[0].kind, Box::Error);
    // The save has to come before the new file is made. In the opposite order a failed save would
    // leave an empty メモ2 behind.
    EXPECT_FALSE(itemExists("メモ2"));
    EXPECT_EQ(currentItem(), QStringLiteral("メモ1"));
    EXPECT_EQ(memoText(), QStringLiteral("text"));
    EXPECT_EQ(entries(), (QStringList{"メモ1"}));
}

// --- Delete -----------------------------------------------------------------------------------

struct DeleteCase {
    const char* current;
    const char* next;  // the item shown afterwards
};

TEST_F(CommandsTest, DeleteShowsTheFollowingEntryOrTheFirstAfterTheLast) {
    // The last entry wraps round to the first, so C gives A; the other two move on to the entry
    // that takes their place.
    const DeleteCase cases[] = {{"C", "A"}, {"B", "C"}, {"A", "B"}};
    for (const DeleteCase& c : cases) {
        SCOPED_TRACE(c.current);
        fresh();
        writeItems({{"A", "text A"}, {"B", "text B"}, {"C", "text C"}});
        writeSettings(c.current);
        start();
        // Unsaved text of the deleted item is dropped.
        memo()->setFocus();
        QTest::keyClicks(memo(), "unsaved");

        deleteButton()->click();

        EXPECT_FALSE(itemExists(c.current));
        EXPECT_EQ(currentItem(), QString::fromUtf8(c.next));
        EXPECT_EQ(shownText(), QString::fromUtf8(c.next));
        // The index refers to the shortened list. After deleting B the entries are A and C, so C
        // is selected at 1; deleting C or A selects 0.
        EXPECT_EQ(itemList()->selectedEntry(), entries().indexOf(QString::fromUtf8(c.next)));
        EXPECT_EQ(memoText(), QStringLiteral("text ") + QString::fromUtf8(c.next));
        EXPECT_EQ(entries().size(), 2);
        EXPECT_FALSE(entries().contains(QString::fromUtf8(c.current)));
        EXPECT_TRUE(boxTexts().isEmpty());  // never asks
        // The neighbours must keep their exact bytes, which would show if the unsaved text had
        // been written into the wrong file.
        for (const char* other : {"A", "B", "C"}) {
            if (qstrcmp(other, c.current) != 0) {
                EXPECT_EQ(itemBytes(other), QByteArray("text ") + other);
            }
        }
    }
}

TEST_F(CommandsTest, DeleteFindsTheEntryWhateverTheCaseOfTheShownText) {
    writeItems({{"abc", "x"}, {"def", "y"}});
    // The settings spell the name differently from the file. The shown text keeps that spelling,
    // so deletion has to match it to the entry abc without regard to case.
    writeSettings("ABC");
    start();
    ASSERT_EQ(shownText(), QStringLiteral("ABC"));

    deleteButton()->click();

    EXPECT_FALSE(itemExists("abc"));
    EXPECT_EQ(currentItem(), QStringLiteral("def"));
}

TEST_F(CommandsTest, TheLastItemIsNeverDeleted) {
    writeItems({{"only", "kept"}});
    writeSettings("only");
    start();

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "button" : "Ctrl+Delete");
        // Both rounds use the same window, so the box history and the beep count are cleared to
        // make the expected one of each belong to this round alone.
        Box::clearHistory();
        platform::Beep::resetCount();
        if (round == 0) {
            deleteButton()->click();
        } else {
            // The press itself still deletes in the memo: with the caret at the end, nothing.
            memo()->setFocus();
            memo()->moveCursor(QTextCursor::End);
            QTest::keyClick(memo(), Qt::Key_Delete, Qt::ControlModifier);
        }

        ASSERT_EQ(Box::history().size(), 1);
        EXPECT_EQ(Box::history()[0].kind, Box::Warning);
        EXPECT_EQ(Box::history()[0].text, QStringLiteral("これ以上削除できません。"));
        EXPECT_EQ(platform::Beep::count(), 1);
        EXPECT_EQ(itemBytes("only"), QByteArray("kept"));
        EXPECT_EQ(entries(), QStringList{"only"});
        EXPECT_EQ(currentItem(), QStringLiteral("only"));
        EXPECT_EQ(memoText(), QStringLiteral("kept"));
    }
}

TEST_F(CommandsTest, DeleteDoesNothingWhenTheShownTextNamesNoEntry) {
    writeItems({{"A", "a"}, {"B", "b"}});
    writeSettings("A");
    start();
    // The current item is still A; only the shown text changes. Deletion goes by the shown text,
    // so a name that matches no entry must not fall back to A.
    itemList()->setShownText(QStringLiteral("gone"));

    deleteButton()->click();

    EXPECT_TRUE(itemExists("A"));
    EXPECT_TRUE(itemExists("B"));
    EXPECT_EQ(entries().size(), 2);
    EXPECT_TRUE(boxTexts().isEmpty());
}

TEST_F(CommandsTest, ADeletionTheFolderRefusesIsReportedAndKeepsTheEntry) {
    writeItems({{"A", "text A"}, {"B", "text B"}});
    writeSettings("A");
    start();
    // Deletion normally drops unsaved text. This edit shows that the text may be given up only
    // once the file is really gone: after the refusal the memo still reads "text A!" and is still
    // modified.
    typeIntoMemo(QStringLiteral("!"));
    // A read-only file is refused, as on a write-protected medium (for root as well).
    TempFolder::makeReadOnly(itemPath("A"));

    deleteButton()->click();

    ASSERT_EQ(Box::history().size(), 1);
    EXPECT_EQ(Box::history()[0].kind, Box::Error);
    EXPECT_EQ(Box::history()[0].text,
              QStringLiteral("ﾌｧｲﾙ %1 を削除できません.").arg(itemPath("A")));
    EXPECT_TRUE(itemExists("A"));
    EXPECT_EQ(entries(), listedNames());
    EXPECT_EQ(entries(), (QStringList{"A", "B"}));
    EXPECT_EQ(currentItem(), QStringLiteral("A"));
    EXPECT_EQ(shownText(), QStringLiteral("A"));
    EXPECT_EQ(memoText(), QStringLiteral("text A!"));
    EXPECT_TRUE(memo()->isModified());
    makeWritable(itemPath("A"));
}

TEST_F(CommandsTest, DeleteReportsAFailedLoadOfTheNextItemAndNeverWritesOverIt) {
    writeItems({{"A", "text A"}, {"B", "text B"}, {"C", "text C"}});
    writeSettings("A");
    start();
    // B stays listed while its file is gone.
    QFile::remove(itemPath("B"));

    deleteButton()->click();

    ASSERT_EQ(boxTexts().size(), 1);
    EXPECT_TRUE(boxTexts()[0].startsWith(QStringLiteral("ﾌｧｲﾙ ")));
    EXPECT_TRUE(boxTexts()[0].endsWith(QStringLiteral("は開けません.")));
    EXPECT_FALSE(itemExists("A"));
    EXPECT_EQ(entries(), (QStringList{"B", "C"}));
    // A failed load leaves the memo as it was, so it now shows the text of an item that no longer
    // exists.
    EXPECT_EQ(memoText(), QStringLiteral("text A"));

    // Whatever the memo still shows is not saved over the next item's file.
    writeItems({{"B", "text B"}});
    // Adding normally saves the item left. Here that would put A's text into B, so the failed load
    // must also keep the memo from being written back.
    addButton()->click();
    EXPECT_EQ(itemBytes("B"), QByteArray("text B"));
}

// --- The dialogs --------------------------------------------------------------------------------

// The program's open windows of class T.
template <typename T>
QList<T*> WindowsOf() {
    // Top-level widgets include hidden ones, so a dialog that was closed but kept is still found.
    // An empty result therefore means that it was never built, not merely that it is not showing.
    QList<T*> found;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (T* window = qobject_cast<T*>(widget))
            found.append(window);
    }
    return found;
}

// Neither dialog is there after the start; each is built when it is first shown, shown again
// from then on, and goes with the main window.
TEST_F(CommandsTest, DialogsAreBuiltOnTheirFirstShowingAndKept) {
    startWithThreeItems();
    EXPECT_TRUE(WindowsOf<ItemDialog>().isEmpty());
    EXPECT_TRUE(WindowsOf<OptionsDialog>().isEmpty());

    itemDialogButton()->click();
    ASSERT_EQ(WindowsOf<ItemDialog>().size(), 1);
    // A QPointer turns null when its object is destroyed, which lets the end of the test see that
    // the dialog went with the window.
    const QPointer<ItemDialog> itemDialog = WindowsOf<ItemDialog>().first();
    EXPECT_TRUE(waitActive(itemDialog));
    EXPECT_EQ(itemDialog->focusWidget(), newNameEdit());
    EXPECT_TRUE(WindowsOf<OptionsDialog>().isEmpty());
    itemDialogCloseButton()->click();
    ASSERT_FALSE(itemDialog->isVisible());

    itemDialogButton()->click();
    // Comparing the pointers, and not just the count, shows that the second showing reuses the
    // same dialog.
    EXPECT_EQ(WindowsOf<ItemDialog>(), QList<ItemDialog*>{itemDialog});
    EXPECT_TRUE(itemDialog->isVisible());
    itemDialogCloseButton()->click();

    optionsButton()->click();
    ASSERT_EQ(WindowsOf<OptionsDialog>().size(), 1);
    const QPointer<OptionsDialog> options = WindowsOf<OptionsDialog>().first();
    EXPECT_TRUE(waitActive(options));
    optionsCloseButton()->click();
    ASSERT_FALSE(options->isVisible());
    QTest::keyClick(memo(), Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(WindowsOf<OptionsDialog>(), QList<OptionsDialog*>{options});
    EXPECT_TRUE(options->isVisible());
    optionsCloseButton()->click();

    window.reset();
    EXPECT_TRUE(itemDialog.isNull());
    EXPECT_TRUE(options.isNull());
}

// --- The lock and the shortcuts ---------------------------------------------------------------

struct Shortcut {
    // Used only in the failure trace, to tell which combination was being tried.
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
};

// This table and the delete table must have the same length: the locked test loops over pointers
// to both in one braced list, which compiles only if the array types are equal.
const Shortcut kAddShortcuts[] = {
    {"Ctrl+N", Qt::Key_N, Qt::ControlModifier},
    {"Ctrl+keypad plus", Qt::Key_Plus, Qt::ControlModifier | Qt::KeypadModifier},
};
const Shortcut kDeleteShortcuts[] = {
    {"Ctrl+Delete", Qt::Key_Delete, Qt::ControlModifier},
    {"Ctrl+keypad minus", Qt::Key_Minus, Qt::ControlModifier | Qt::KeypadModifier},
};
// Near misses of the real shortcuts: one modifier too many, a wrong one or none, and plus and
// minus without the keypad flag.
const Shortcut kNoShortcuts[] = {
    {"Ctrl+Shift+N", Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier},
    {"Ctrl+Alt+N", Qt::Key_N, Qt::ControlModifier | Qt::AltModifier},
    {"Alt+N", Qt::Key_N, Qt::AltModifier},
    {"N", Qt::Key_N, Qt::NoModifier},
    {"Ctrl+plus of the main keyboard", Qt::Key_Plus, Qt::ControlModifier},
    {"Ctrl+minus of the main keyboard", Qt::Key_Minus, Qt::ControlModifier},
    {"Ctrl+Shift+Delete", Qt::Key_Delete, Qt::ControlModifier | Qt::ShiftModifier},
};

class ShortcutTest : public WindowTest {
protected:
    // The widget that has the focus after focusing the memo or the list.
    QWidget* focusIn(bool list) {
        // Qt reports no focus widget while none of the program's windows is active, so the window
        // must be active before the focus is read.
        EXPECT_TRUE(waitActive(window.get()));
        if (list)
            itemList()->setFocus();
        else
            memo()->setFocus();
        // Keys go to the widget that really holds the focus, which need not be the list object
        // itself.
        QWidget* focused = QApplication::focusWidget();
        EXPECT_NE(focused, nullptr);
        // The expectation above does not stop the test, so the memo stands in to keep a null
        // pointer from reaching keyClick.
        return focused ? focused : memo();
    }
};

TEST_F(ShortcutTest, AddAndDeleteShortcutsActFromTheMemoAndTheList) {
    for (const bool list : {false, true}) {
        for (const Shortcut& s : kAddShortcuts) {
            SCOPED_TRACE(std::string(s.name) + (list ? " in the list" : " in the memo"));
            fresh();
            startWithThreeItems();
            QTest::keyClick(focusIn(list), s.key, s.modifiers);
            // The three items are A, B and C, so no default name is taken and the first number is
            // used.
            EXPECT_EQ(currentItem(), QStringLiteral("メモ1"));
            EXPECT_TRUE(itemExists("メモ1"));
        }
        for (const Shortcut& s : kDeleteShortcuts) {
            SCOPED_TRACE(std::string(s.name) + (list ? " in the list" : " in the memo"));
            fresh();
            startWithThreeItems();
            QTest::keyClick(focusIn(list), s.key, s.modifiers);
            // The start shows B, so B is the one deleted and C, the entry after it, is shown next.
            EXPECT_FALSE(itemExists("B"));
            EXPECT_EQ(currentItem(), QStringLiteral("C"));
        }
    }
}

TEST_F(ShortcutTest, LockedAddAndDeleteShortcutsDoNothing) {
    startWithThreeItems({.unlocked = false});
    // The lock disables both buttons, and the shortcuts, which act by clicking them, must be
    // blocked along with them.
    ASSERT_FALSE(addButton()->isEnabled());
    ASSERT_FALSE(deleteButton()->isEnabled());

    // One window serves all combinations, as none may change anything. If one did, the checks
    // after it would fail too, so the first trace is the one to read.
    for (const bool list : {false, true}) {
        for (const auto* table : {&kAddShortcuts, &kDeleteShortcuts}) {
            for (const Shortcut& s : *table) {
                SCOPED_TRACE(std::string(s.name) + (list ? " in the list" : " in the memo"));
                QTest::keyClick(focusIn(list), s.key, s.modifiers);
                EXPECT_EQ(listedNames(), (QStringList{"A", "B", "C"}));
                EXPECT_EQ(currentItem(), QStringLiteral("B"));
                EXPECT_TRUE(boxTexts().isEmpty());
            }
        }
    }
}

TEST_F(ShortcutTest, LockedButtonsIgnoreTheMouse) {
    startWithThreeItems({.unlocked = false});

    // Real mouse events are sent instead of calling click(), so the path a user takes is tested.
    QTest::mouseClick(addButton(), Qt::LeftButton);
    QTest::mouseClick(deleteButton(), Qt::LeftButton);

    EXPECT_EQ(listedNames(), (QStringList{"A", "B", "C"}));
    EXPECT_EQ(currentItem(), QStringLiteral("B"));
}

TEST_F(ShortcutTest, LockedCtrlRStillOpensTheItemDialog) {
    startWithThreeItems({.unlocked = false});

    QTest::keyClick(focusIn(false), Qt::Key_R, Qt::ControlModifier);

    EXPECT_TRUE(itemDialog()->isVisible());
    // The main window is disabled while the dialog shows. The lock covers adding and deleting but
    // not opening this dialog.
    EXPECT_FALSE(window->isEnabled());
}

TEST_F(ShortcutTest, OtherModifiersAndOtherKeysDoNothing) {
    startWithThreeItems();
    for (const bool list : {false, true}) {
        for (const Shortcut& s : kNoShortcuts) {
            SCOPED_TRACE(std::string(s.name) + (list ? " in the list" : " in the memo"));
            // Some of these keys, such as plain N, may edit the memo, so only the item names and
            // the current item are compared, not the text.
            QTest::keyClick(focusIn(list), s.key, s.modifiers);
            EXPECT_EQ(listedNames(), (QStringList{"A", "B", "C"}));
            EXPECT_EQ(currentItem(), QStringLiteral("B"));
        }
    }
}

TEST_F(ShortcutTest, ReleasingCtrlBeforeNDoesNothing) {
    startWithThreeItems();
    QWidget* memo = focusIn(false);

    QTest::keyPress(memo, Qt::Key_Control, Qt::ControlModifier);
    QTest::keyPress(memo, Qt::Key_N, Qt::ControlModifier);
    // Ctrl goes up first, so N is released without a modifier. The shortcut acts on the release
    // and needs Ctrl still held then; the press alone must add nothing.
    QTest::keyRelease(memo, Qt::Key_Control, Qt::NoModifier);
    QTest::keyRelease(memo, Qt::Key_N, Qt::NoModifier);

    EXPECT_EQ(listedNames(), (QStringList{"A", "B", "C"}));
    EXPECT_EQ(currentItem(), QStringLiteral("B"));
}

TEST_F(ShortcutTest, DialogShortcutsWorkFromTheList) {
    startWithThreeItems();

    QTest::keyClick(focusIn(true), Qt::Key_R, Qt::ControlModifier);
    ASSERT_TRUE(waitActive(itemDialog()));
    EXPECT_EQ(itemDialog()->focusWidget(), newNameEdit());
    // The dialog has to be closed before the next shortcut, because the main window stays disabled
    // while it is open.
    itemDialogCloseButton()->click();

    QTest::keyClick(focusIn(true), Qt::Key_O, Qt::ControlModifier);
    EXPECT_TRUE(optionsDialog()->isVisible());
    EXPECT_FALSE(window->isEnabled());
}

TEST_F(ShortcutTest, CtrlRPutsTheFocusInTheAddFieldWhereverItWasAtTheLastClose) {
    startWithThreeItems();
    openItemDialog();
    // Moves the focus away from the add field first; otherwise the check at the end would pass
    // even if Ctrl+R left the focus alone.
    renameEdit()->setFocus();
    ASSERT_EQ(itemDialog()->focusWidget(), renameEdit());
    itemDialog()->close();  // the title bar's close box keeps the fields as they are
    ASSERT_FALSE(itemDialog()->isVisible());

    QTest::keyClick(focusIn(false), Qt::Key_R, Qt::ControlModifier);
    ASSERT_TRUE(waitActive(itemDialog()));

    EXPECT_EQ(itemDialog()->focusWidget(), newNameEdit());
    // The default button, the one Enter presses, must go along with the focus, or Enter in the add
    // field would trigger a rename.
    EXPECT_TRUE(addOkButton()->isDefault());
    EXPECT_FALSE(renameOkButton()->isDefault());
}

TEST_F(ShortcutTest, CloseButtonClosesTheWindow) {
    startWithThreeItems();

    // The window must already be hidden when click() returns, hence no wait before the check.
    closeButton()->click();

    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(folder().exists(QStringLiteral("ペノカ.ini")));
}

}  // namespace
