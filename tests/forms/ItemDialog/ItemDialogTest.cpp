// The item dialog: adding under a typed name, renaming, the name rules, the keys and the
// dialog protocol with the main window.

#include <QClipboard>
#include <QInputMethodEvent>
#include <QMessageBox>
#include <QSignalSpy>

#include "forms/WindowFixture.h"

#include <functional>
#include <string>

namespace {

// The character list here and the one in kForbiddenTyped hold the same twelve characters, but the
// full stop and the colon stand in a different order. The tests compare the whole text, so neither
// constant can be built from the other. This message covers blank names, names already in use and
// forbidden characters alike. A name that is only too long gets kTooLong instead.
const QString kRefused = QStringLiteral("空白、同名項目、又は「\\/.:,;*?\"<>|」が使われています。");
const QString kTooLong = QStringLiteral("項目名が長すぎます。");
// Shown once for each forbidden key typed into a name field. Pasted text does not bring it up: a
// forbidden character that was pasted is found only when the name is submitted, and then kRefused
// is shown.
const QString kForbiddenTyped = QStringLiteral("「\\/:.,;*?\"<>|」は使用できません");

// Builds on the window fixture with the starting state that most of these tests share: two items,
// so that one can be current and the other can stand for a name already taken.
class ItemDialogTest : public WindowTest {
protected:
    // Items A (current, "text A") and B.
    void startWithTwoItems() {
        writeItems({{"A", "text A"}, {"B", "text B"}});
        // The settings name A as the last item, so the start makes A current and puts its text
        // into the memo. Both files must be written before start(), since the window reads them as
        // it comes up.
        writeSettings("A");
        start();
    }

    // The same, the dialog open.
    void startAndOpen() {
        startWithTwoItems();
        openItemDialog();
    }

    // Puts text into a field the way pasting does (the typing filter does not see it).
    static void paste(NameEdit* field, const QString& text) {
        // The text goes in at the cursor and replaces nothing unless something is selected, so two
        // pastes in a row append. The tests of the byte limit rely on that, and on
        // setCursorPosition() to paste into the middle.
        field->setFocus();
        QApplication::clipboard()->setText(text);
        QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
    }
};

// Every label and button shows its whole text, inside the dialog.
TEST_F(ItemDialogTest, LabelsAndButtonsShowTheirWholeText) {
    startAndOpen();
    ItemDialog* dialog = itemDialog();
    const QList<QWidget*> controls = {Child<QWidget>(*dialog, "addHeading"),
                                      Child<QWidget>(*dialog, "renameHeading"),
                                      Child<QWidget>(*dialog, "renameEditLabel"),
                                      addOkButton(),
                                      renameOkButton(),
                                      itemDialogCloseButton()};
    for (QWidget* control : controls) {
        // A label's or button's size hint is the room its text needs in the current font, so a
        // control narrower than its hint would cut the text. The second check catches a control
        // that is wide enough but reaches over the dialog's edge.
        EXPECT_GE(control->width(), control->sizeHint().width())
            << control->objectName().toStdString();
        EXPECT_TRUE(dialog->rect().contains(control->geometry()))
            << control->objectName().toStdString();
    }
    EXPECT_EQ(itemDialogCloseButton()->geometry().right(), renameOkButton()->geometry().right());
}

// --- Name acceptance --------------------------------------------------------------------------

enum class Command { Add, Rename };

// One row of the name table. The two members with defaults stand last, so a plain row gives just
// four values: {"a full stop", Command::Rename, "a.b", nullptr} means shown as pasted and refused
// with the general message.
struct NameCase {
    const char* what;
    Command command;
    const char* field;            // UTF-8, pasted into the field
    // For an added item this is also the name of a new empty file, for a renamed one the new name
    // of the file that holds "text A".
    const char* accepted;         // the item name that results, or nullptr when refused
    // Differs from the pasted text where the field itself drops or changes characters: " \t "
    // shows two blanks because the tab is a control character, and "ab\ncd" shows "abcd".
    const char* shown = nullptr;  // what the field shows after the paste, when not `field`
    bool tooLong = false;         // refused for its length alone, with a message that says so
};

// Names whose file name ("<name>.txt" in UTF-8, 3 bytes a kanji) just fits the file system's
// 255 bytes, and just does not.
std::string Kanji(int count) {
    // The count is in characters. Each one takes 3 bytes in UTF-8 on disk but 2 in the code page
    // of the name field, so the two limits are reached at different lengths.
    std::string text;
    for (int i = 0; i < count; ++i)
        text += "漢";
    return text;
}
// 83 * 3 + 4 bytes for ".txt" give 253, and 84 * 3 + 4 give 256, one more than 255. In the code
// page 84 kanji are only 168 bytes, well below the field's 250, so the field takes the name whole
// and the length must be judged when the name is submitted. These strings must stay above
// kNameCases, which keeps pointers into them from c_str().
const std::string k83Kanji = Kanji(83);  // 253 bytes on disk
const std::string k84Kanji = Kanji(84);  // 256 bytes on disk
// Breaks two rules at once. Its row leaves tooLong false, so the forbidden character decides which
// message appears, not the length.
const std::string k84KanjiAsked = k84Kanji + "?";

// The rows with kana guard against searching the name byte by byte. ソ is 0x83 0x5C, and its second
// byte equals a backslash, yet the name is allowed. メ ends in 0x81 and looks like the start of
// another pair, which would hide the slash after it. ｱ is the single byte 0xB1 and must not
// swallow the next byte either. Other rows hold the order of the steps: blanks are trimmed first,
// then the name is judged, so "  ?" is refused for its question mark.
const NameCase kNameCases[] = {
    {"blanks only", Command::Add, "   ", nullptr},
    {"blanks and a tab only", Command::Rename, " \t ", nullptr, "  "},
    {"empty", Command::Add, "", nullptr},
    {"blanks around are trimmed", Command::Add, " abc ", "abc"},
    {"blanks around are trimmed (rename)", Command::Rename, "  xyz\t", "xyz", "  xyz"},
    {"the double-byte space stays", Command::Add, "　abc　", "　abc　"},
    {"an existing name in other case", Command::Add, "b", nullptr},
    {"an existing name in other case (rename)", Command::Rename, "b", nullptr},
    {"the current item's own name", Command::Rename, "A", nullptr},
    {"the current item's own name in other case", Command::Rename, "a", nullptr},
    {"a forbidden first character", Command::Add, "\\abc", nullptr},
    {"a forbidden first character (rename)", Command::Rename, "|abc", nullptr},
    {"a forbidden character inside", Command::Add, "a/b", nullptr},
    {"a full stop", Command::Rename, "a.b", nullptr},
    {"a forbidden character after blanks", Command::Add, "  ?", nullptr},
    {"ソフト: a second byte 0x5C does not count", Command::Add, "ソフト", "ソフト"},
    {"ソ and a backslash", Command::Add, "ソ\\", nullptr},
    {"ソ and a backslash (rename)", Command::Rename, "ソ\\", nullptr},
    {"every other forbidden character", Command::Add, "x:;,*\"<>", nullptr},
    {"a slash after a half-width katakana", Command::Add, "ｱ/x", nullptr},
    {"a backslash after a half-width katakana", Command::Rename, "ｱ\\x", nullptr},
    {"a slash after メ (second byte 0x81)", Command::Add, "メ/x", nullptr},
    {"a full stop after あ (second byte 0xA0)", Command::Rename, "あ.txt", nullptr},
    {"a pasted line break never enters", Command::Add, "ab\ncd", "abcd", "abcd"},
    {"nor any other control character", Command::Rename,
     "a\x01"
     "b\x7f\tc\r\n",
     "abc", "abc"},
    {"JIS forms enter as the code page's own", Command::Add, "10時〜12時", "10時～12時",
     "10時～12時"},
    {"a name whose file name just fits", Command::Add, k83Kanji.c_str(), k83Kanji.c_str()},
    {"a name whose file name just fits (rename)", Command::Rename, k83Kanji.c_str(),
     k83Kanji.c_str()},
    {"a name too long for a file name", Command::Add, k84Kanji.c_str(), nullptr, nullptr, true},
    {"a name too long for a file name (rename)", Command::Rename, k84Kanji.c_str(), nullptr,
     nullptr, true},
    {"a name too long and with a forbidden character", Command::Add, k84KanjiAsked.c_str(),
     nullptr},
};

// Runs each row through the whole path: paste, look at what the field kept, click the command's
// button, then check either the new item or that nothing changed. The trace names the row, since a
// failing line number is the same for all of them.
TEST_F(ItemDialogTest, NamesAreAcceptedOrRefusedByTheNameRules) {
    for (const NameCase& c : kNameCases) {
        SCOPED_TRACE(c.what);
        // The checks below expect exactly one box, one beep and the items A and B alone, so no row
        // may see what an earlier one left behind.
        fresh();
        startAndOpen();
        NameEdit* field = c.command == Command::Add ? newNameEdit() : renameEdit();
        paste(field, QString::fromUtf8(c.field));
        // Checked before the click, because both outcomes empty or hide what was entered. It
        // separates what the field filters from what the name rules refuse.
        ASSERT_EQ(field->text(), QString::fromUtf8(c.shown ? c.shown : c.field));
        ASSERT_TRUE(boxTexts().isEmpty());  // pasting passes the typing filter

        (c.command == Command::Add ? addOkButton() : renameOkButton())->click();

        if (c.accepted) {
            const QString name = QString::fromUtf8(c.accepted);
            EXPECT_TRUE(boxTexts().isEmpty());
            EXPECT_FALSE(itemDialog()->isVisible());
            EXPECT_EQ(currentItem(), name);
            EXPECT_EQ(shownText(), name);
            EXPECT_TRUE(entries().contains(name));
            EXPECT_TRUE(itemExists(c.accepted));
            // Add starts an empty item, while rename moves the existing file, so the text of A
            // must turn up under the new name.
            EXPECT_EQ(itemBytes(c.accepted),
                      c.command == Command::Add ? QByteArray() : QByteArray("text A"));
        } else {
            // A refusal is one warning with one beep, and it leaves the user where they were: the
            // dialog open, the field emptied and focused for another try, and the main window
            // still disabled behind it. Neither the current item nor the folder may change.
            ASSERT_EQ(Box::history().size(), 1);
            EXPECT_EQ(Box::history()[0].kind, Box::Warning);
            EXPECT_EQ(Box::history()[0].text, c.tooLong ? kTooLong : kRefused);
            EXPECT_EQ(platform::Beep::count(), 1);
            EXPECT_TRUE(itemDialog()->isVisible());
            EXPECT_TRUE(field->text().isEmpty());
            EXPECT_EQ(itemDialog()->focusWidget(), field);
            EXPECT_EQ(currentItem(), QStringLiteral("A"));
            EXPECT_EQ(listedNames(), (QStringList{"A", "B"}));
            EXPECT_EQ(itemBytes("A"), QByteArray("text A"));
            EXPECT_FALSE(window->isEnabled());
        }
    }
}

TEST_F(ItemDialogTest, NameHelpersTrimControlBytesAndKeepTheDoubleByteSpace) {
    // Trimming takes blanks and control bytes from both ends and leaves the blank between x and y
    // alone.
    EXPECT_EQ(ItemDialog::trimmedName(QByteArray(" \t\x01x y\x1f ")), QByteArray("x y"));
    // The double-byte space is 0x81 0x40 in the code page. Neither byte is a blank or a control
    // byte, so trimming bytes leaves it whole, and it counts as part of the name.
    EXPECT_EQ(ItemDialog::trimmedName(Sjis("　x　")), Sjis("　x　"));
    EXPECT_EQ(ItemDialog::trimmedName(QByteArray(" \x20 ")), QByteArray());
}

// --- The typing filter and the byte limit -----------------------------------------------------

TEST_F(ItemDialogTest, TypedForbiddenCharactersAreDroppedWithAWarning) {
    startAndOpen();
    // Both fields carry the filter, so the box history and the beep count are reset for each of
    // them. Without that the second round would find 24 instead of 12.
    for (NameEdit* field : {newNameEdit(), renameEdit()}) {
        SCOPED_TRACE(field->objectName().toStdString());
        Box::clearHistory();
        platform::Beep::resetCount();
        field->setFocus();
        field->clear();

        // Thirteen letters with one of the twelve forbidden characters between each pair. Each of
        // these is dropped on its own with its own box and beep, and typing goes on with the next
        // letter.
        QTest::keyClicks(field, "a\\b/c:d.e,f;g*h?i\"j<k>l|m");

        EXPECT_EQ(field->text(), QStringLiteral("abcdefghijklm"));
        EXPECT_EQ(Box::history().size(), 12);
        for (const Box::Shown& shown : Box::history()) {
            EXPECT_EQ(shown.kind, Box::Warning);
            EXPECT_EQ(shown.text, kForbiddenTyped);
        }
        EXPECT_EQ(platform::Beep::count(), 12);
    }
    // The keypad's full stop is a typed full stop as well.
    Box::clearHistory();
    // The keypad modifier reaches the field with the key, so a filter that looked only at keys
    // without modifiers would miss it.
    QTest::keyClick(newNameEdit(), Qt::Key_Period, Qt::KeypadModifier);
    EXPECT_EQ(boxTexts(), QStringList{kForbiddenTyped});
    EXPECT_TRUE(itemDialog()->isVisible());
}

TEST_F(ItemDialogTest, NameFieldsHoldAtMost250BytesCutBetweenCharacters) {
    startAndOpen();
    NameEdit* field = newNameEdit();
    field->setFocus();

    // 124 double-byte characters and one single-byte: 249 bytes.
    paste(field, QString(124, QChar(u'あ')) + QLatin1Char('x'));
    // Bytes are counted in the code page: 124 * 2 + 1 = 249. One byte is left, which is the case
    // where a double-byte character and a single-byte one behave differently.
    ASSERT_EQ(field->bytes().size(), 249);

    // A double-byte character does not fit into the last byte: typing it does nothing.
    type(field, QStringLiteral("い"));
    EXPECT_EQ(field->bytes().size(), 249);
    // A single-byte one does.
    QTest::keyClicks(field, "y");
    // Reaches the limit exactly: 250 bytes are allowed, and the z that follows would be the 251st.
    EXPECT_EQ(field->bytes().size(), 250);
    QTest::keyClicks(field, "z");
    EXPECT_EQ(field->bytes().size(), 250);
    EXPECT_TRUE(field->text().endsWith(QStringLiteral("xy")));

    // Pasting beyond the limit is cut, never inside a character.
    field->clear();
    paste(field, QString(124, QChar(u'あ')));  // 248 bytes
    // After 248 bytes the b makes 249. The か would need two more and end at 251, so the paste
    // stops before it and one byte stays unused rather than holding half a character.
    paste(field, QStringLiteral("bかき"));
    EXPECT_EQ(field->bytes().size(), 249);
    EXPECT_TRUE(field->text().endsWith(QStringLiteral("あb")));

    // Pasted into the middle, only the pasted part is cut.
    field->clear();
    paste(field, QString(120, QChar(u'あ')) + QStringLiteral("end"));  // 243 bytes
    // With the cursor behind the first あ, 250 - 243 leaves room for 7 of the 8 digits. The 8 is
    // dropped, and the text behind the cursor, "end" included, is kept. Cutting the joined text at
    // 250 bytes would lose the tail instead.
    field->setCursorPosition(1);
    paste(field, QStringLiteral("12345678"));
    EXPECT_EQ(field->bytes().size(), 250);
    EXPECT_TRUE(field->text().startsWith(QStringLiteral("あ1234567あ")));
    EXPECT_TRUE(field->text().endsWith(QStringLiteral("end")));

    // Reaching the limit is silent: the surplus is dropped without a box, unlike a forbidden
    // character that is typed.
    EXPECT_TRUE(boxTexts().isEmpty());
}

TEST_F(ItemDialogTest, CharactersTheCodePageCannotHoldNeverEnterANameField) {
    startAndOpen();
    // The emoji is two UTF-16 units in a QString, and both must go: half of the pair left behind
    // would be no character at all. The é and the euro sign are single units without a place in
    // the code page.
    paste(renameEdit(), QStringLiteral("a\u00e9b\U0001F600c\u20acd"));
    EXPECT_EQ(renameEdit()->text(), QStringLiteral("abcd"));

    renameEdit()->clear();
    type(renameEdit(), QStringLiteral("x\u00e9y"));
    EXPECT_EQ(renameEdit()->text(), QStringLiteral("xy"));
}

TEST_F(ItemDialogTest, JisFormsEnterANameFieldAsTheCodePagesOwn) {
    // The forms Linux input methods give, and what the code page holds for them.
    const QString jis = QStringLiteral("\u301C\u2212\u2014\u2016\u00A2\u00A3\u00AC");
    // Pairs with jis position by position, seven characters in each. A round trip through the code
    // page must give these back unchanged, or the name in the field and the name on disk would
    // differ.
    const QString own = QStringLiteral("\uFF5E\uFF0D\u2015\u2225\uFFE0\uFFE1\uFFE2");
    startAndOpen();
    // Three ways lead into a field: typed keys, a commit from the input method and the clipboard.
    // Each has to convert, so each is tried on an emptied field.
    for (NameEdit* field : {newNameEdit(), renameEdit()}) {
        SCOPED_TRACE(field->objectName().toStdString());
        field->setFocus();
        field->clear();
        type(field, jis);
        EXPECT_EQ(field->text(), own) << "typed";

        field->clear();
        QInputMethodEvent commit;
        commit.setCommitString(jis);
        QApplication::sendEvent(field, &commit);
        EXPECT_EQ(field->text(), own) << "committed by the input method";

        field->clear();
        paste(field, jis);
        EXPECT_EQ(field->text(), own) << "pasted";
        // Two of these characters end in bytes that would be forbidden alone, 0x5C (backslash) and
        // 0x7C (vertical bar). The add below still succeeds, because the name is judged by
        // characters.
        EXPECT_EQ(field->bytes(),
                  QByteArray("\x81\x60\x81\x7C\x81\x5C\x81\x61\x81\x91\x81\x92\x81\xCA"));
    }
    EXPECT_TRUE(boxTexts().isEmpty());

    // The name goes to disk as the field shows it.
    newNameEdit()->setFocus();
    addOkButton()->click();
    // The loop left the same text in both fields. The rename field serves as the expected value
    // here, since a successful add empties the add field.
    EXPECT_EQ(window->currentItem(), renameEdit()->bytes());
    EXPECT_TRUE(
        QFileInfo::exists(folder().memoFolder() + QLatin1Char('/') + own + QStringLiteral(".txt")));
}

TEST_F(ItemDialogTest, ControlCharactersNeverEnterANameField) {
    // The second argument is the limit in bytes. The result is far below it, so what is missing
    // was dropped for being a control character and not for length.
    EXPECT_EQ(NameEdit::Fitting(QStringLiteral("a\x01z\nb\x7f"), 250), QStringLiteral("azb"));
    startAndOpen();
    NameEdit* field = newNameEdit();
    field->setFocus();
    // The literal is split because a hex escape runs on over every hex digit that follows: "\x01b"
    // would be read as one character, 0x1B, and the b would be lost.
    type(field, QStringLiteral("a\x01"
                               "b\x1f"));
    EXPECT_EQ(field->text(), QStringLiteral("ab"));
    QInputMethodEvent commit;
    // An input method can commit a line break inside its text. Only the c and the d may be
    // appended to the "ab" already there.
    commit.setCommitString(QStringLiteral("c\nd\x7f"));
    QApplication::sendEvent(field, &commit);
    EXPECT_EQ(field->text(), QStringLiteral("abcd"));
}

// --- Add --------------------------------------------------------------------------------------

TEST_F(ItemDialogTest, AddCreatesAnEmptyItemAndClosesTheDialog) {
    startAndOpen();
    type(newNameEdit(), QStringLiteral("新しい項目"));

    addOkButton()->click();

    EXPECT_FALSE(itemDialog()->isVisible());
    EXPECT_TRUE(window->isEnabled());
    // The file is there as soon as the dialog closes, with no bytes in it. It does not wait for
    // the first save of the memo.
    EXPECT_EQ(itemBytes("新しい項目").size(), 0);
    EXPECT_TRUE(itemExists("新しい項目"));
    EXPECT_EQ(itemBytes("A"), QByteArray("text A"));
    EXPECT_TRUE(memoText().isEmpty());
    EXPECT_EQ(currentItem(), QStringLiteral("新しい項目"));
    EXPECT_EQ(shownText(), QStringLiteral("新しい項目"));
    EXPECT_EQ(entries().size(), 3);
    EXPECT_TRUE(entries().contains(QStringLiteral("新しい項目")));
    EXPECT_TRUE(newNameEdit()->text().isEmpty());
    EXPECT_EQ(window->focusWidget(), memo());  // the main window's activation handling ran
}

// Add saves a modified memo before it judges the name, so the typing is on disk even when the name
// is then refused. Here b collides with item B, since names are compared without regard to case.
TEST_F(ItemDialogTest, AddUnderARefusedNameStillSavesTheModifiedMemo) {
    startWithTwoItems();
    memo()->setFocus();
    QTest::keyClicks(memo(), "new ");
    openItemDialog();
    QTest::keyClicks(newNameEdit(), "b");

    addOkButton()->click();

    EXPECT_EQ(boxTexts(), QStringList{kRefused});
    EXPECT_EQ(itemBytes("A"), QByteArray("new text A"));
    EXPECT_EQ(memoText(), QStringLiteral("new text A"));
    // Saved: the memo equals the file.
    EXPECT_FALSE(memo()->isModified());
    EXPECT_TRUE(itemDialog()->isVisible());
    EXPECT_TRUE(newNameEdit()->text().isEmpty());
    EXPECT_EQ(currentItem(), QStringLiteral("A"));
}

// The other side of saving first: when that save fails, add stops before it creates anything or
// switches the item. The typed name C stays in its field, unlike after a refused name, so the user
// can try again once the file can be written.
TEST_F(ItemDialogTest, AddStopsWhenTheModifiedMemoCannotBeSaved) {
    startWithTwoItems();
    memo()->setFocus();
    QTest::keyClicks(memo(), "new ");
    TempFolder::makeReadOnly(itemPath("A"));
    openItemDialog();
    QTest::keyClicks(newNameEdit(), "C");

    addOkButton()->click();

    ASSERT_EQ(Box::history().size(), 1);
    EXPECT_EQ(Box::history()[0].kind, Box::Error);
    EXPECT_EQ(Box::history()[0].text, QStringLiteral("ﾌｧｲﾙ %1 を作成できません.")
                                          .arg(storage::ItemFilePath(folder().base(), "A")));
    EXPECT_TRUE(itemDialog()->isVisible());
    EXPECT_EQ(newNameEdit()->text(), QStringLiteral("C"));
    EXPECT_FALSE(itemExists("C"));
    EXPECT_EQ(currentItem(), QStringLiteral("A"));
    EXPECT_EQ(memoText(), QStringLiteral("new text A"));
}

TEST_F(ItemDialogTest, AddStopsWhenTheNewFileCannotBeCreated) {
    startAndOpen();
    // A memo folder without write bits takes no new file, also for root.
    const QString memo = folder().memoFolder();
    // Kept so that the folder can be put back right after the click and before the first ASSERT,
    // which would leave the test early with the folder still closed to writing.
    const auto permissions = QFile::permissions(memo);
    QFile::setPermissions(memo, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup |
                                    QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
    paste(newNameEdit(), QStringLiteral("新しい"));

    addOkButton()->click();
    QFile::setPermissions(memo, permissions);

    ASSERT_EQ(Box::history().size(), 1);
    EXPECT_EQ(Box::history()[0].kind, Box::Error);
    EXPECT_EQ(Box::history()[0].text,
              QStringLiteral("ﾌｧｲﾙ %1 を作成できません.").arg(itemPath("新しい")));
    // At this point the window has already switched: it shows the new name with an empty memo,
    // although no file exists and the list has no such entry. The old item's file is untouched and
    // the dialog stays open.
    EXPECT_EQ(currentItem(), QStringLiteral("新しい"));
    EXPECT_EQ(shownText(), QStringLiteral("新しい"));
    EXPECT_TRUE(memoText().isEmpty());
    EXPECT_FALSE(entries().contains(QStringLiteral("新しい")));
    EXPECT_FALSE(itemExists("新しい"));
    EXPECT_TRUE(itemDialog()->isVisible());
    EXPECT_EQ(itemBytes("A"), QByteArray("text A"));
}

// --- Rename -----------------------------------------------------------------------------------

TEST_F(ItemDialogTest, RenameKeepsUnsavedTextInTheMemoForTheNextSave) {
    writeItems({{"A", "saved"}, {"B", "text B"}, {"C", "text C"}});
    writeSettings("A");
    start();
    memo()->setFocus();
    QTest::keyClicks(memo(), "newer ");
    openItemDialog();
    EXPECT_EQ(currentNameEdit()->text(), QStringLiteral("A"));
    renameEdit()->setFocus();
    QTest::keyClicks(renameEdit(), "Renamed");

    renameOkButton()->click();

    EXPECT_FALSE(itemDialog()->isVisible());
    EXPECT_FALSE(itemExists("A"));
    // Rename moves the file as it is and does not save the memo. The disk holds "saved" under the
    // new name while the memo keeps "newer saved" and stays marked as modified, so that the next
    // save still has something to write.
    EXPECT_EQ(itemBytes("Renamed"), QByteArray("saved"));
    EXPECT_EQ(memoText(), QStringLiteral("newer saved"));
    EXPECT_TRUE(memo()->isModified());
    EXPECT_EQ(currentItem(), QStringLiteral("Renamed"));
    EXPECT_EQ(shownText(), QStringLiteral("Renamed"));
    EXPECT_EQ(entries(), listedNames());
    EXPECT_EQ(entries(), (QStringList{"B", "C", "Renamed"}));
    // The list field shows the new name, but no entry counts as selected after a rename.
    EXPECT_EQ(itemList()->selectedEntry(), -1);
    EXPECT_TRUE(renameEdit()->text().isEmpty());

    // The newer text goes under the new name at the next save.
    addButton()->click();
    EXPECT_EQ(itemBytes("Renamed"), QByteArray("newer saved"));
}

TEST_F(ItemDialogTest, RenameWhoseFileIsMissingStillTakesTheNewName) {
    startAndOpen();
    // Taken away behind the program's back while the dialog is open. A missing file is no error
    // for rename: the window takes the name Z, and the list holds just B because Z has no file
    // yet.
    QFile::remove(itemPath("A"));
    QTest::keyClicks(renameEdit(), "Z");

    renameOkButton()->click();

    EXPECT_TRUE(boxTexts().isEmpty());
    EXPECT_EQ(currentItem(), QStringLiteral("Z"));
    EXPECT_EQ(shownText(), QStringLiteral("Z"));
    EXPECT_EQ(entries(), QStringList{"B"});
    EXPECT_FALSE(itemDialog()->isVisible());
}

TEST_F(ItemDialogTest, ARenameTheFolderRefusesIsReportedAndChangesNothing) {
    startWithTwoItems();
    // A folder in the way of the new name's file: no item, so the name is accepted, but the
    // file cannot take it.
    ASSERT_TRUE(QDir(folder().memoFolder()).mkdir(QStringLiteral("Z.txt")));
    memo()->setFocus();
    QTest::keyClicks(memo(), "newer ");
    openItemDialog();
    renameEdit()->setFocus();
    QTest::keyClicks(renameEdit(), "Z");

    renameOkButton()->click();

    ASSERT_EQ(Box::history().size(), 1);
    EXPECT_EQ(Box::history()[0].kind, Box::Error);
    // The message names the old file, the one that could not be renamed, and not the folder
    // standing in the way.
    EXPECT_EQ(Box::history()[0].text,
              QStringLiteral("ﾌｧｲﾙ %1 の名前を変更できません.").arg(itemPath("A")));
    EXPECT_EQ(itemBytes("A"), QByteArray("text A"));
    EXPECT_EQ(currentItem(), QStringLiteral("A"));
    EXPECT_EQ(shownText(), QStringLiteral("A"));
    EXPECT_EQ(entries(), listedNames());
    EXPECT_EQ(entries(), (QStringList{"A", "B"}));
    EXPECT_TRUE(itemDialog()->isVisible());

    // The next save writes the item's own file, and no second one.
    itemDialog()->closeWithoutAction();
    // The add button saves the modified memo under the current name. Had the failed rename left Z
    // behind as the current item, the text would go to the wrong place; it must end up in A.
    addButton()->click();
    EXPECT_EQ(itemBytes("A"), QByteArray("newer text A"));
    EXPECT_TRUE(QFileInfo(itemPath("Z")).isDir());
}

// Renames one after another, some while another program changed the folder: right after each
// rename the list holds the folder's items, other programs' changes included, and the entries
// change one by one: the list is never filled anew.
TEST_F(ItemDialogTest, RenameLeavesTheListHoldingTheFoldersItems) {
    writeItems({{"A", "a"}, {"B", "b"}, {"C", "c"}, {"D", "d"}});
    writeSettings("C");
    start();
    // Counts model resets, the sign of a list emptied and filled again. It is attached after the
    // start, so the first filling does not count, and it is cleared before each case.
    QSignalSpy resets(itemList()->model(), &QAbstractItemModel::modelReset);
    struct Case {
        const char* what;
        std::function<void()> otherProgram;
        const char* to;
    };
    // The cases build on one another and must keep their order. From A, B, C, D with C current,
    // the folder goes to A B D Z, then 0 A B D, then A B D E Y, then A D E X, then A E Q W, then
    // AA E Q V, and at last AA E Q U.
    const Case cases[] = {
        {"nothing else changed, renamed to the last place", [] {}, "Z"},
        {"nothing else changed, renamed to the first place", [] {}, "0"},
        {"another program added an item", [&] { folder().writeItem("E", "e"); }, "Y"},
        {"another program removed an item", [&] { QFile::remove(itemPath("B")); }, "X"},
        {"another program renamed an item", [&] { QFile::rename(itemPath("D"), itemPath("Q")); },
         "W"},
        {"another program removed an item and added one",
         [&] {
             QFile::remove(itemPath("A"));
             folder().writeItem("AA", "");
         },
         "V"},
        {"nothing else changed again", [] {}, "U"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        resets.clear();
        // The folder changes before the dialog opens, so the list is out of date when the rename
        // starts. The rename has to bring in the other program's change together with its own.
        c.otherProgram();
        openItemDialog();
        QTest::keyClicks(renameEdit(), c.to);
        renameOkButton()->click();

        EXPECT_EQ(currentItem(), QString::fromUtf8(c.to));
        EXPECT_EQ(shownText(), QString::fromUtf8(c.to));
        EXPECT_EQ(entries(), listedNames());
        EXPECT_EQ(resets.count(), 0);
        EXPECT_EQ(itemList()->selectedEntry(), -1);
    }
    EXPECT_EQ(entries(), (QStringList{"AA", "E", "Q", "U"}));
}

TEST_F(ItemDialogTest, TheItemDialogWorksWhileAddingAndDeletingAreLocked) {
    writeItems({{"A", "text A"}});
    // The lock covers the main window's own buttons for adding and deleting. The item dialog
    // ignores it: N is added and then renamed to M, and the add button is still disabled at the
    // end.
    writeSettings("A", {.unlocked = false});
    start();
    openItemDialog();
    QTest::keyClicks(newNameEdit(), "N");
    addOkButton()->click();
    openItemDialog();
    QTest::keyClicks(renameEdit(), "M");
    renameOkButton()->click();

    EXPECT_EQ(listedNames(), (QStringList{"A", "M"}));
    EXPECT_EQ(currentItem(), QStringLiteral("M"));
    EXPECT_FALSE(addButton()->isEnabled());
}

// --- Showing, keys and closing ----------------------------------------------------------------

TEST_F(ItemDialogTest, ShowingShowsTheCurrentItemInUpperCaseAndDisablesTheMainWindow) {
    writeItems({{"Memo abc", "x"}});
    writeSettings("Memo abc");
    start();

    openItemDialog();

    // The field shows the name in upper case, whatever case the item has. It is for reading only,
    // so this form cannot be edited.
    EXPECT_EQ(currentNameEdit()->text(), QStringLiteral("MEMO ABC"));
    EXPECT_TRUE(currentNameEdit()->isReadOnly());
    EXPECT_FALSE(window->isEnabled());
    EXPECT_TRUE(itemDialog()->isWindow());
    EXPECT_EQ(itemDialog()->size(), QSize(351, 249));
    EXPECT_EQ(itemDialog()->windowTitle(), QStringLiteral("項目ﾀﾞｲｱﾛｸﾞ"));
    EXPECT_EQ(itemDialog()->focusWidget(), newNameEdit());
    EXPECT_FALSE(itemDialog()->activationPending());
}

TEST_F(ItemDialogTest, TabOrderSkipsTheCurrentNameField) {
    startAndOpen();
    newNameEdit()->setFocus();
    QList<QWidget*> order{itemDialog()->focusWidget()};
    // Five tabs from the add field must come back to it. The closed ring of six entries proves
    // that the read-only field with the current name is never a stop.
    for (int i = 0; i < 5; ++i) {
        QTest::keyClick(itemDialog()->focusWidget(), Qt::Key_Tab);
        order.append(itemDialog()->focusWidget());
    }
    EXPECT_EQ(order, (QList<QWidget*>{newNameEdit(), addOkButton(), renameEdit(), renameOkButton(),
                                      itemDialogCloseButton(), newNameEdit()}));
}

TEST_F(ItemDialogTest, EnterClicksTheDefaultButtonOfTheFieldLastFocused) {
    startAndOpen();
    // Enter in the add field adds.
    QTest::keyClicks(newNameEdit(), "Added");
    QTest::keyClick(newNameEdit(), Qt::Key_Return);
    EXPECT_FALSE(itemDialog()->isVisible());
    EXPECT_TRUE(itemExists("Added"));

    // Once the rename field had the focus, Enter there renames.
    openItemDialog();
    renameEdit()->setFocus();
    // The default button follows the focus between the two fields. If it stayed with the add
    // button, Enter in the rename field would try to add an item.
    EXPECT_TRUE(renameOkButton()->isDefault());
    EXPECT_FALSE(addOkButton()->isDefault());
    QTest::keyClicks(renameEdit(), "Renamed");
    // The keypad's Enter is a key of its own in Qt and carries the keypad modifier. It must work
    // like Return, even though the other modifiers block the key.
    QTest::keyClick(renameEdit(), Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_FALSE(itemDialog()->isVisible());
    EXPECT_TRUE(itemExists("Renamed"));
    EXPECT_FALSE(itemExists("Added"));
}

TEST_F(ItemDialogTest, EnterWithAModifierInAFieldDoesNothing) {
    startAndOpen();
    QTest::keyClicks(newNameEdit(), "X");
    for (const Qt::KeyboardModifier modifier :
         {Qt::ShiftModifier, Qt::ControlModifier, Qt::AltModifier}) {
        // The name X would be accepted, so the dialog staying open shows that the key itself did
        // nothing, not that the name was refused.
        QTest::keyClick(newNameEdit(), Qt::Key_Return, modifier);
        EXPECT_TRUE(itemDialog()->isVisible());
    }
    EXPECT_FALSE(itemExists("X"));
}

// Every way to close the dialog: the close button (Enter on it while it has the focus) and
// Escape empty the add field; the close box keeps it. The rename field keeps its text.
TEST_F(ItemDialogTest, ClosingKeepsTheRenameFieldAndTheAddFieldOnlyByTheCloseBox) {
    struct Case {
        const char* what;
        std::function<void()> close;
        bool addFieldKept;
    };
    const Case cases[] = {
        {"Enter on the focused close button",
         [this] {
             itemDialogCloseButton()->setFocus();
             QTest::keyClick(itemDialogCloseButton(), Qt::Key_Return);
         },
         false},
        {"Escape, closing on the release",
         [this] {
             QTest::keyPress(renameEdit(), Qt::Key_Escape);
             EXPECT_TRUE(itemDialog()->isVisible());  // the press closes nothing
             // The release closes the dialog, and modifiers held at that moment do not prevent it.
             QTest::keyRelease(renameEdit(), Qt::Key_Escape,
                               Qt::ShiftModifier | Qt::ControlModifier);
         },
         false},
        {"the close box", [this] { itemDialog()->close(); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fresh();
        startAndOpen();
        renameEdit()->setFocus();  // renameOkButton is the default button now
        QTest::keyClicks(renameEdit(), "kept");
        // The keys are sent straight to the add field. With text in both fields, a close that set
        // off the default button by mistake would create or rename an item, and the check of the
        // folder's names below would show it.
        QTest::keyClicks(newNameEdit(), "typed");

        c.close();

        EXPECT_FALSE(itemDialog()->isVisible());
        EXPECT_TRUE(window->isEnabled());
        EXPECT_EQ(listedNames(), (QStringList{"A", "B"}));
        const QString added = c.addFieldKept ? QStringLiteral("typed") : QString();
        EXPECT_EQ(newNameEdit()->text(), added);
        EXPECT_EQ(renameEdit()->text(), QStringLiteral("kept"));

        // Opened again because showing the dialog could also change the fields: what they held
        // after the close must still be there.
        openItemDialog();
        EXPECT_EQ(newNameEdit()->text(), added);
        EXPECT_EQ(renameEdit()->text(), QStringLiteral("kept"));
    }
}

// An input method that cancels its composition with Escape takes the press and passes on only the
// release: the dialog stays open with the name typed; a whole Escape afterwards closes it.
TEST_F(ItemDialogTest, AnEscapeThatCancelsACompositionLeavesTheDialogOpen) {
    startAndOpen();
    QTest::keyClicks(newNameEdit(), "abc");
    // Text still being composed is shown in the field but is not part of text(). The event with an
    // empty string below ends the composition without committing anything, so "abc" is all that
    // remains.
    QInputMethodEvent composing(QStringLiteral("めも"), {});
    QApplication::sendEvent(newNameEdit(), &composing);

    // A release without its press must not close the dialog. Closing on any release of Escape
    // would throw away the typed name each time a composition is cancelled.
    QTest::keyRelease(newNameEdit(), Qt::Key_Escape);
    QInputMethodEvent cancelled(QString(), {});
    QApplication::sendEvent(newNameEdit(), &cancelled);

    EXPECT_TRUE(itemDialog()->isVisible());
    EXPECT_FALSE(window->isEnabled());
    EXPECT_EQ(newNameEdit()->text(), QStringLiteral("abc"));
    QTest::keyClick(newNameEdit(), Qt::Key_Escape);
    EXPECT_FALSE(itemDialog()->isVisible());
    EXPECT_TRUE(window->isEnabled());
}

TEST_F(ItemDialogTest, OpensCentredTheFirstTimeAndLaterWhereItWas) {
    writeItems({{"A", "a"}});
    writeSettings("A");
    start();
    openItemDialog();
    const QPoint centre = itemDialog()->screen()->geometry().center();
    // The distance is taken from the frame, title bar included, and adds up both directions. Small
    // differences are allowed, since the window system has the last word on the place.
    EXPECT_LE((itemDialog()->frameGeometry().center() - centre).manhattanLength(), 40);

    itemDialog()->move(itemDialog()->pos() + QPoint(37, 23));
    const QPoint moved = itemDialog()->pos();
    itemDialogCloseButton()->click();
    openItemDialog();
    EXPECT_EQ(itemDialog()->pos(), moved);
}

// --- The main window's stay-in-front state ----------------------------------------------------

TEST_F(ItemDialogTest, TheMainWindowIsNormalWhileOpenAndInFrontAgainAfterTheClose) {
    writeItems({{"A", "a"}, {"B", "b"}});
    writeSettings("A", {.front = "1"});
    start();
    ASSERT_TRUE(window->staysInFront());

    openItemDialog();
    // The dialog remembers how the main window stood before it was made normal, and the close puts
    // that state back.
    EXPECT_EQ(itemDialog()->frontState(), storage::FrontState::InFront);
    EXPECT_FALSE(window->staysInFront());

    // A refusal box that is really shown takes the focus away; then the dialog has it again.
    Box::setNextAnswer(Box::NoButton);
    // With no answer prepared the box opens for real and waits, so the second function has to
    // accept it. The add field is empty, which is reason enough for the refusal. The prepared
    // answer is set back afterwards so that later boxes do not wait.
    bool boxWasActive = false;
    withModal([&] { addOkButton()->click(); },
              [&](QWidget* box) {
                  boxWasActive = waitActive(box);
                  static_cast<QDialog*>(box)->accept();
              });
    Box::setNextAnswer(Box::Ok);
    ASSERT_EQ(boxTexts(), QStringList{kRefused});
    EXPECT_TRUE(boxWasActive);
    // The dialog becomes active a second time while the main window is already normal. Noting the
    // state again now would store Normal over InFront, and the main window would not come back in
    // front after the close.
    itemDialog()->activateWindow();
    ASSERT_TRUE(waitActive(itemDialog()));
    EXPECT_EQ(itemDialog()->frontState(), storage::FrontState::InFront);
    EXPECT_FALSE(window->staysInFront());

    QTest::keyClick(newNameEdit(), Qt::Key_Escape);
    EXPECT_TRUE(window->staysInFront());
    EXPECT_TRUE(window->isEnabled());
}

// Setting the main window normal makes the window system's window anew; the dialog stays the
// transient window of the main window's window as it is now, so it is kept above it (on Wayland
// there is no other way), and it keeps the focus.
TEST_F(ItemDialogTest, TheDialogStaysAboveTheMainWindowMadeAnewForItsNormalState) {
    writeItems({{"A", "a"}});
    writeSettings("A", {.front = "1"});
    start();
    ASSERT_TRUE(window->staysInFront());

    openItemDialog();

    ASSERT_FALSE(window->staysInFront());
    ASSERT_NE(itemDialog()->windowHandle(), nullptr);
    // Both handles are read after the opening, because one taken before it would belong to the
    // window that was replaced.
    EXPECT_EQ(itemDialog()->windowHandle()->transientParent(), window->windowHandle());
    EXPECT_TRUE(waitActive(itemDialog()));
    QTest::keyClick(newNameEdit(), Qt::Key_Escape);
    EXPECT_TRUE(window->staysInFront());
}

TEST_F(ItemDialogTest, TheMainWindowStaysNormalWhenItWasNormal) {
    startAndOpen();
    // The counterpart of the tests above: the close restores what was noted, and does not put the
    // window in front when it was not there before.
    EXPECT_EQ(itemDialog()->frontState(), storage::FrontState::Normal);
    itemDialog()->close();
    EXPECT_FALSE(window->staysInFront());
}

}  // namespace
