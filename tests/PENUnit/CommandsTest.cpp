// The tool-strip commands of the main window: add, delete, the lock and the shortcuts that
// click the buttons.

#include "PENUnit/WindowFixture.h"

namespace {

// The first test below saves and adds with no edit made, the second holds a key down, and the rest
// cover names, failed saves and deletion. Each test writes its item and settings files before
// start(), because the window reads them from the folder as it comes up.
class CommandsTest : public WindowTest {};

// --- Add under the next default name ----------------------------------------------------------

TEST_F(CommandsTest, AddFillsTheFirstGapAndSavesTheItemLeftEvenUnedited) {
    // A lone LF loads as CR LF, so the file changes exactly when the memo is written back.
    writeItems({{"メモ1", "a\nb"}, {"メモ3", "c"}});
    // The settings name メモ1 as the item last shown, so that is the item being left when the button
    // adds another one.
    writeSettings("メモ1");
    start();
    // The memo must count as unmodified here. Otherwise the write checked below could come from an
    // edit and not from the add itself.
    ASSERT_FALSE(window->Memo1->isModified());

    window->SpeedButton2->click();

    EXPECT_EQ(itemBytes("メモ1"), QByteArray("a\r\nb"));
    EXPECT_TRUE(itemExists("メモ2"));
    // An empty file is on disk straight after the add, before anything is typed into the new item.
    EXPECT_EQ(itemBytes("メモ2").size(), 0);
    EXPECT_EQ(shownText(), QStringLiteral("メモ2"));
    EXPECT_EQ(currentItem(), QStringLiteral("メモ2"));
    EXPECT_TRUE(memoText().isEmpty());
    EXPECT_FALSE(window->Memo1->isModified());
    EXPECT_EQ(entries(), (QStringList{"メモ1", "メモ2", "メモ3"}));
    // The new name is put up as shown text only. Although メモ2 is among the entries, none of them
    // is selected.
    EXPECT_EQ(window->cbFlist->selectedEntry(), -1);
    EXPECT_TRUE(boxTexts().isEmpty());
}

// With only メモ1 present, one add gives メモ2. If the repeats of the held key added too, メモ3 and
// further names would turn up in the folder and in the list, so comparing both lists in full
// catches a single extra add.
TEST_F(CommandsTest, AHeldAddShortcutAddsOneItemOnItsFinalRelease) {
    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    };
    for (const Case& c : {Case{Qt::Key_N, Qt::ControlModifier},
                          Case{Qt::Key_Plus, Qt::ControlModifier | Qt::KeypadModifier}}) {
        SCOPED_TRACE(c.key);
        // Each round needs its own folder: the メモ2 made by the first shortcut would otherwise push
        // the second one on to メモ3.
        fresh();
        writeItems({{"メモ1", "one"}});
        writeSettings("メモ1");
        start();
        window->Memo1->setFocus();
        holdKey(window->Memo1, c.key, c.modifiers, 30);
        EXPECT_EQ(listedNames(), (QStringList{"メモ1", "メモ2"}));
        EXPECT_EQ(entries(), (QStringList{"メモ1", "メモ2"}));
        EXPECT_EQ(memoText(), QString());  // nothing typed by the held keys either
    }
}

// The numbers 1 and 3 are taken. The first click fills the gap with メモ2, and the second finds 1 to
// 3 in use and goes on to メモ4. The second click also leaves メモ2, which is saved with its empty
// text.
TEST_F(CommandsTest, AddingTwiceGivesTheTwoLowestFreeNames) {
    writeItems({{"メモ1", "one"}, {"メモ3", "three"}});
    writeSettings("メモ1");
    start();

    window->SpeedButton2->click();
    window->SpeedButton2->click();

    EXPECT_EQ(currentItem(), QStringLiteral("メモ4"));
    EXPECT_EQ(itemBytes("メモ2").size(), 0);
    EXPECT_EQ(itemBytes("メモ4").size(), 0);
    EXPECT_EQ(itemBytes("メモ1"), QByteArray("one"));
    EXPECT_EQ(entries(), (QStringList{"メモ1", "メモ2", "メモ3", "メモ4"}));
}

TEST_F(CommandsTest, AddKeepsTypedTextOfTheItemLeft) {
    writeItems({{"メモ1", ""}});
    writeSettings("メモ1");
    start();
    window->Memo1->setFocus();
    QTest::keyClicks(window->Memo1, "typed");

    window->SpeedButton2->click();

    // The add writes the memo to the file of the item left before the memo is emptied for メモ2. In
    // the opposite order "typed" would be lost.
    EXPECT_EQ(itemBytes("メモ1"), QByteArray("typed"));
    EXPECT_EQ(currentItem(), QStringLiteral("メモ2"));
    EXPECT_TRUE(window->Memo1->hasFocus());  // the focus does not move
}

// Saving the item left comes first and can stop the whole command. When it fails, no file is
// created, no entry is added, and the memo and the current item stay as they were, so the user
// still has the text in view.
TEST_F(CommandsTest, AddStopsWhenTheItemLeftCannotBeSaved) {
    writeItems({{"メモ1", "text"}});
    writeSettings("メモ1");
    start();
    TempFolder::makeReadOnly(itemPath("メモ1"));

    window->SpeedButton2->click();

    // An ASSERT and not an EXPECT, since the lines below read element 0 and must not run on an
    // empty list.
    ASSERT_EQ(boxTexts().size(), 1);
    EXPECT_TRUE(boxTexts()[0].endsWith(QStringLiteral("を作成できません.")));
    EXPECT_EQ(Box::history()[0].kind, Box::Error);
    EXPECT_FALSE(itemExists("メモ2"));
    EXPECT_EQ(currentItem(), QStringLiteral("メモ1"));
    EXPECT_EQ(memoText(), QStringLiteral("text"));
    EXPECT_EQ(entries(), (QStringList{"メモ1"}));
}

// --- Delete -----------------------------------------------------------------------------------

struct DeleteCase {
    // The name written to the settings file, and so the item shown when the delete button is
    // clicked.
    const char* current;
    const char* next;  // the item shown afterwards
};

// The entry that moves up into the deleted one's place is shown next. Deleting B (index 1) leaves
// A and C, and index 1 is now C. Deleting C (index 2) leaves only indexes 0 and 1, so the choice
// wraps round to A.
TEST_F(CommandsTest, DeleteShowsTheFollowingEntryOrTheFirstAfterTheLast) {
    const DeleteCase cases[] = {{"C", "A"}, {"B", "C"}, {"A", "B"}};
    for (const DeleteCase& c : cases) {
        SCOPED_TRACE(c.current);
        fresh();
        writeItems({{"A", "text A"}, {"B", "text B"}, {"C", "text C"}});
        writeSettings(c.current);
        start();
        // Unsaved text of the deleted item is dropped.
        window->Memo1->setFocus();
        // This leaves the memo modified, so a save made on the way to the next item would show up
        // as a file that still exists or as changed text in one of the others.
        QTest::keyClicks(window->Memo1, "unsaved");

        window->SpeedButton3->click();

        EXPECT_FALSE(itemExists(c.current));
        EXPECT_EQ(currentItem(), QString::fromUtf8(c.next));
        EXPECT_EQ(shownText(), QString::fromUtf8(c.next));
        // Unlike an add, a delete does select the entry it shows. The expected index is looked up
        // in the shortened list, for example 1 for C once B is gone.
        EXPECT_EQ(window->cbFlist->selectedEntry(), entries().indexOf(QString::fromUtf8(c.next)));
        EXPECT_EQ(memoText(), QStringLiteral("text ") + QString::fromUtf8(c.next));
        EXPECT_EQ(entries().size(), 2);
        EXPECT_FALSE(entries().contains(QString::fromUtf8(c.current)));
        EXPECT_TRUE(boxTexts().isEmpty());  // never asks
        for (const char* other : {"A", "B", "C"}) {
            if (qstrcmp(other, c.current) != 0) {
                EXPECT_EQ(itemBytes(other), QByteArray("text ") + other);
            }
        }
    }
}

// The settings spell the name ABC while the file and its entry are abc. The shown text keeps the
// spelling of the settings, so an exact comparison would find no entry and the delete would do
// nothing.
TEST_F(CommandsTest, DeleteFindsTheEntryWhateverTheCaseOfTheShownText) {
    writeItems({{"abc", "x"}, {"def", "y"}});
    writeSettings("ABC");
    start();
    ASSERT_EQ(shownText(), QStringLiteral("ABC"));

    window->SpeedButton3->click();

    EXPECT_FALSE(itemExists("abc"));
    EXPECT_EQ(currentItem(), QStringLiteral("def"));
}

// A refused delete gives one warning box and one beep and leaves file, list and memo alone. Both
// ways of asking for it, the button and the shortcut, must end the same.
TEST_F(CommandsTest, TheLastItemIsNeverDeleted) {
    writeItems({{"only", "kept"}});
    writeSettings("only");
    start();

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "button" : "Ctrl+Delete");
        // Both rounds use the same running window, so the boxes and beeps of the first are cleared
        // to let the second expect exactly one of each again.
        Box::clearHistory();
        platform::Beep::resetCount();
        if (round == 0) {
            window->SpeedButton3->click();
        } else {
            // The press itself still deletes in the memo: with the caret at the end, nothing.
            window->Memo1->setFocus();
            window->Memo1->moveCursor(QTextCursor::End);
            QTest::keyClick(window->Memo1, Qt::Key_Delete, Qt::ControlModifier);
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

// The entry to delete is found by the shown text and not by the current item. With "gone" shown,
// the lookup finds nothing, and A stays although it is the current item. No box is shown either.
TEST_F(CommandsTest, DeleteDoesNothingWhenTheShownTextNamesNoEntry) {
    writeItems({{"A", "a"}, {"B", "b"}});
    writeSettings("A");
    start();
    window->cbFlist->setShownText(QStringLiteral("gone"));

    window->SpeedButton3->click();

    EXPECT_TRUE(itemExists("A"));
    EXPECT_TRUE(itemExists("B"));
    EXPECT_EQ(entries().size(), 2);
    EXPECT_TRUE(boxTexts().isEmpty());
}

TEST_F(CommandsTest, DeleteReportsAFailedLoadOfTheNextItemAndNeverWritesOverIt) {
    writeItems({{"A", "text A"}, {"B", "text B"}, {"C", "text C"}});
    writeSettings("A");
    start();
    // B stays listed while its file is gone.
    QFile::remove(itemPath("B"));

    // A is deleted first and only then is B opened, so the failure to open B comes too late to
    // keep A.
    window->SpeedButton3->click();

    ASSERT_EQ(boxTexts().size(), 1);
    EXPECT_TRUE(boxTexts()[0].startsWith(QStringLiteral("ﾌｧｲﾙ ")));
    EXPECT_TRUE(boxTexts()[0].endsWith(QStringLiteral("は開けません.")));
    EXPECT_FALSE(itemExists("A"));
    // B keeps its entry although it could not be opened; only the deleted item leaves the list.
    EXPECT_EQ(entries(), (QStringList{"B", "C"}));
    // Nothing was loaded, so the memo still holds the text of the item just deleted.
    EXPECT_EQ(memoText(), QStringLiteral("text A"));

    // Whatever the memo still shows is not saved over the next item's file.
    writeItems({{"B", "text B"}});
    // An add saves the item left even when it is unedited. Had B become the item that the memo
    // belongs to, this click would write "text A" into B's file.
    window->SpeedButton2->click();
    EXPECT_EQ(itemBytes("B"), QByteArray("text B"));
}

// --- The lock and the shortcuts ---------------------------------------------------------------

struct Shortcut {
    // Used only in the trace message, to tell which row of a table failed.
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
};

// The keypad modifier is part of the shortcut: the same plus key without it stands in
// kNoShortcuts.
const Shortcut kAddShortcuts[] = {
    {"Ctrl+N", Qt::Key_N, Qt::ControlModifier},
    {"Ctrl+keypad plus", Qt::Key_Plus, Qt::ControlModifier | Qt::KeypadModifier},
};
const Shortcut kDeleteShortcuts[] = {
    {"Ctrl+Delete", Qt::Key_Delete, Qt::ControlModifier},
    {"Ctrl+keypad minus", Qt::Key_Minus, Qt::ControlModifier | Qt::KeypadModifier},
};
// Near misses of the real shortcuts: an extra Shift or Alt, Ctrl left out, or plus and minus
// without the keypad modifier.
const Shortcut kNoShortcuts[] = {
    {"Ctrl+Shift+N", Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier},
    {"Ctrl+Alt+N", Qt::Key_N, Qt::ControlModifier | Qt::AltModifier},
    {"Alt+N", Qt::Key_N, Qt::AltModifier},
    {"N", Qt::Key_N, Qt::NoModifier},
    {"Ctrl+plus of the main keyboard", Qt::Key_Plus, Qt::ControlModifier},
    {"Ctrl+minus of the main keyboard", Qt::Key_Minus, Qt::ControlModifier},
    {"Ctrl+Shift+Delete", Qt::Key_Delete, Qt::ControlModifier | Qt::ShiftModifier},
};

// Shortcuts have to act whichever of the two widgets has the focus, so the tests send their keys
// to the focused widget and mostly run once for the memo and once for the list.
class ShortcutTest : public WindowTest {
protected:
    // The widget that has the focus after focusing the memo or the list.
    QWidget* focusIn(bool list) {
        // A widget gets the application's focus only while its window is active, so this wait
        // comes first. It is an EXPECT because a fatal assertion can only be used in a function
        // returning void.
        EXPECT_TRUE(waitActive(window.get()));
        if (list)
            window->cbFlist->setFocus();
        else
            window->Memo1->setFocus();
        QWidget* focused = QApplication::focusWidget();
        EXPECT_NE(focused, nullptr);
        // The failure is already recorded above; falling back to the memo only keeps the callers
        // from sending keys to a null widget.
        return focused ? focused : window->Memo1;
    }
};

// The three items are A, B and C with B current. None has a default name, so an add gives メモ1, and
// a delete of B moves on to C.
TEST_F(ShortcutTest, AddAndDeleteShortcutsActFromTheMemoAndTheList) {
    for (const bool list : {false, true}) {
        for (const Shortcut& s : kAddShortcuts) {
            SCOPED_TRACE(std::string(s.name) + (list ? " in the list" : " in the memo"));
            fresh();
            startWithThreeItems();
            QTest::keyClick(focusIn(list), s.key, s.modifiers);
            EXPECT_EQ(currentItem(), QStringLiteral("メモ1"));
            EXPECT_TRUE(itemExists("メモ1"));
        }
        for (const Shortcut& s : kDeleteShortcuts) {
            SCOPED_TRACE(std::string(s.name) + (list ? " in the list" : " in the memo"));
            fresh();
            startWithThreeItems();
            QTest::keyClick(focusIn(list), s.key, s.modifiers);
            EXPECT_FALSE(itemExists("B"));
            EXPECT_EQ(currentItem(), QStringLiteral("C"));
        }
    }
}

TEST_F(ShortcutTest, LockedAddAndDeleteShortcutsDoNothing) {
    startWithThreeItems({.unlocked = false});
    // The shortcuts work by clicking these buttons, and clicking a disabled button has no effect,
    // which is how the lock reaches the keys as well.
    ASSERT_FALSE(window->SpeedButton2->isEnabled());
    ASSERT_FALSE(window->SpeedButton3->isEnabled());

    for (const bool list : {false, true}) {
        // Both tables must have the same number of rows. Pointers to arrays of different lengths
        // are different types, and this braced list would then not compile.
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

    QTest::mouseClick(window->SpeedButton2, Qt::LeftButton);
    QTest::mouseClick(window->SpeedButton3, Qt::LeftButton);

    EXPECT_EQ(listedNames(), (QStringList{"A", "B", "C"}));
    EXPECT_EQ(currentItem(), QStringLiteral("B"));
}

// The lock covers adding and deleting, not opening the dialog. The main window being disabled
// shows that the dialog blocks it while open.
TEST_F(ShortcutTest, LockedCtrlRStillOpensTheItemDialog) {
    startWithThreeItems({.unlocked = false});

    QTest::keyClick(focusIn(false), Qt::Key_R, Qt::ControlModifier);

    EXPECT_TRUE(kmset->isVisible());
    EXPECT_FALSE(window->isEnabled());
}

TEST_F(ShortcutTest, OtherModifiersAndOtherKeysDoNothing) {
    startWithThreeItems();
    for (const bool list : {false, true}) {
        for (const Shortcut& s : kNoShortcuts) {
            SCOPED_TRACE(std::string(s.name) + (list ? " in the list" : " in the memo"));
            QTest::keyClick(focusIn(list), s.key, s.modifiers);
            EXPECT_EQ(listedNames(), (QStringList{"A", "B", "C"}));
            EXPECT_EQ(currentItem(), QStringLiteral("B"));
        }
    }
}

// The command runs on the release of N and needs Ctrl to be still down at that moment. Here N
// comes up without the modifier, so no メモ1 appears.
TEST_F(ShortcutTest, ReleasingCtrlBeforeNDoesNothing) {
    startWithThreeItems();
    QWidget* memo = focusIn(false);

    QTest::keyPress(memo, Qt::Key_Control, Qt::ControlModifier);
    QTest::keyPress(memo, Qt::Key_N, Qt::ControlModifier);
    QTest::keyRelease(memo, Qt::Key_Control, Qt::NoModifier);
    QTest::keyRelease(memo, Qt::Key_N, Qt::NoModifier);

    EXPECT_EQ(listedNames(), (QStringList{"A", "B", "C"}));
    EXPECT_EQ(currentItem(), QStringLiteral("B"));
}

TEST_F(ShortcutTest, DialogShortcutsWorkFromTheList) {
    startWithThreeItems();

    QTest::keyClick(focusIn(true), Qt::Key_R, Qt::ControlModifier);
    ASSERT_TRUE(waitActive(kmset.get()));
    EXPECT_EQ(kmset->focusWidget(), kmset->edKmk);
    // This has to close the dialog, because focusIn next waits for the main window to be the
    // active one again.
    kmset->Button3->click();

    QTest::keyClick(focusIn(true), Qt::Key_O, Qt::ControlModifier);
    EXPECT_TRUE(form2->isVisible());
    EXPECT_FALSE(window->isEnabled());
}

// The dialog object is kept between openings and remembers its focused field. Opening it by Ctrl+R
// must set both the focus and the default button anew, or Enter would press the button that
// belongs to the other field.
TEST_F(ShortcutTest, CtrlRPutsTheFocusInTheAddFieldWhereverItWasAtTheLastClose) {
    startWithThreeItems();
    openItemDialog();
    kmset->edKmk2->setFocus();
    ASSERT_EQ(kmset->focusWidget(), kmset->edKmk2);
    kmset->close();  // the title bar's close box keeps the fields as they are
    ASSERT_FALSE(kmset->isVisible());

    QTest::keyClick(focusIn(false), Qt::Key_R, Qt::ControlModifier);
    ASSERT_TRUE(waitActive(kmset.get()));

    EXPECT_EQ(kmset->focusWidget(), kmset->edKmk);
    EXPECT_TRUE(kmset->BitBtn1->isDefault());
    EXPECT_FALSE(kmset->BitBtn4->isDefault());
}

// The close happens within the click itself, so the checks follow without any wait.
TEST_F(ShortcutTest, CloseButtonClosesTheWindow) {
    startWithThreeItems();

    window->SpeedButton1->click();

    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(folder().exists(QStringLiteral("ペノカ.ini")));
}

}  // namespace
