// The memo: bytes that survive loading and saving, the byte limit on typing and pasting, and
// characters that code page 932 cannot hold.

#include <QClipboard>
#include <QDropEvent>
#include <QInputMethodEvent>
#include <QMimeData>
#include <QTextBlock>

#include "forms/WindowFixture.h"
#include "storage/ItemFiles.h"

namespace {

class MemoTest : public WindowTest {
protected:
    // Makes the memo take its text from the document again, as after any edit, without
    // changing the text: a character typed at the end and taken back.
    void touch() {
        MemoEdit& edit = *memo();
        edit.moveCursor(QTextCursor::End);
        QTest::keyClick(&edit, Qt::Key_X);
        QTest::keyClick(&edit, Qt::Key_Backspace);
    }

    void paste(const QString& text) {
        QApplication::clipboard()->setText(text);
        memo()->paste();
    }

    static QByteArray filler(qsizetype bytes) { return QByteArray(bytes, 'a'); }
};

// Every single byte from 0x01 to 0xFF, lone lead bytes, lead bytes before bytes that cannot
// follow them, double-byte characters of all kinds and control characters.
QByteArray OddBytes() {
    QByteArray bytes;
    for (int b = 1; b <= 0xFF; ++b) {
        if (b == '\r' || b == '\n')
            continue;
        bytes += char(b);
        bytes += ' ';  // keeps a lead byte from pairing with the next test byte
    }
    bytes += "\x81\x40";          // the double-byte space, U+3000
    bytes += "\x82\xA0\x88\x9F";  // あ 亜
    bytes += "\x87\x40";          // NEC special character ①
    bytes += "\xED\x40\xFA\x5C";  // NEC-selected IBM extension and its IBM twin
    bytes += "\xF0\x40";          // user-defined character
    bytes += "\x81\x0D\x0A";      // a lead byte before a line break
    bytes += "\t\f\v\x1B\x7F";
    bytes += "\xEF\xBF\xBD";  // UTF-8 bytes, as junk
    bytes += "\x82";          // a lone lead byte at the very end
    return bytes;
}

TEST_F(MemoTest, OddBytesSaveBackUnchanged) {
    const QByteArray bytes = OddBytes();
    MemoEdit& memo = showItem("A", bytes);
    ASSERT_EQ(memo.itemText().text, bytes);

    // From the document itself, after an edit that changed nothing in the end.
    touch();
    ASSERT_TRUE(memo.isModified());
    EXPECT_EQ(memo.itemText().text, bytes);
    ASSERT_TRUE(window->requestClose());
    EXPECT_EQ(itemBytes("A"), bytes);
}

TEST_F(MemoTest, TheWidgetKeepsEveryCharacterOfTheCodePage) {
    // All double-byte characters, line by line, and every single byte between.
    QByteArray bytes;
    for (int lead = 0x81; lead <= 0xFC; ++lead) {
        if (lead > 0x9F && lead < 0xE0)
            continue;
        for (int trail = 0x40; trail <= 0xFC; ++trail) {
            if (trail == 0x7F)
                continue;
            bytes += char(lead);
            bytes += char(trail);
        }
        bytes += "\r\n";
    }
    for (int b = 0x01; b <= 0xFF; ++b)
        bytes += char(b) == '\r' || char(b) == '\n' ? ' ' : char(b);
    bytes = storage::NormalizeLineBreaks(bytes);

    MemoEdit& memo = showItem("A", bytes);
    touch();

    const QByteArray saved = memo.itemText().text;
    ASSERT_EQ(saved.size(), bytes.size());
    for (qsizetype i = 0; i < bytes.size(); ++i)
        ASSERT_EQ(saved.at(i), bytes.at(i)) << "first difference at byte " << i;
}

TEST_F(MemoTest, LineBreaksOfAnyKindSaveAsCrLf) {
    MemoEdit& memo = showItem("A", "a\nb\rc\r\nd\n\re");
    EXPECT_EQ(memoText(), QStringLiteral("a\nb\nc\nd\n\ne"));
    EXPECT_FALSE(memo.isModified());
    EXPECT_EQ(itemBytes("A"), QByteArray("a\nb\rc\r\nd\n\re"));  // the file changes on a save

    // Shift+Enter types a line break like Enter.
    memo.moveCursor(QTextCursor::End);
    QTest::keyClick(&memo, Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClick(&memo, Qt::Key_Enter, Qt::KeypadModifier);
    ASSERT_TRUE(window->requestClose());
    EXPECT_EQ(itemBytes("A"), QByteArray("a\r\nb\r\nc\r\nd\r\n\r\ne\r\n\r\n"));
}

TEST_F(MemoTest, BytesFromAZeroByteOnStayWithTheMemo) {
    const QByteArray file("ab\0c\0d\r\n", 8);
    MemoEdit& memo = showItem("A", file);
    EXPECT_EQ(memoText(), QStringLiteral("ab"));

    // Unedited, the same bytes; edited, the text changes and the rest follows it.
    EXPECT_EQ(memo.itemText().text + memo.itemText().tail, file);
    memo.moveCursor(QTextCursor::End);
    QTest::keyClick(&memo, Qt::Key_X);
    ASSERT_TRUE(window->requestClose());
    EXPECT_EQ(itemBytes("A"), QByteArray("abx\0c\0d\r\n", 9));
}

TEST_F(MemoTest, EmptyingDropsTheBytesKeptAside) {
    MemoEdit& memo = showItem("A", QByteArray("ab\0cd", 5));
    memo.clearText();
    EXPECT_EQ(memo.itemText(), storage::ItemText{});
    EXPECT_FALSE(memo.isModified());
}

TEST_F(MemoTest, LoadingTheSameTextKeepsTheModifiedMark) {
    MemoEdit& memo = showItem("A", "same");
    memo.setModified(true);
    EXPECT_FALSE(memo.setItemText({"same", {}}));
    EXPECT_TRUE(memo.isModified());
    EXPECT_TRUE(memo.setItemText({"other", {}}));
    EXPECT_FALSE(memo.isModified());
    EXPECT_EQ(memo.textCursor().position(), 0);
}

// --- The byte limit ----------------------------------------------------------------------------

// A character typed at the end, or over characters selected there, goes in whole while the
// memo stays within its byte limit, and not at all beyond it.
TEST_F(MemoTest, TypingStopsAtTheByteLimit) {
    const qsizetype limit = MemoEdit::kMaxTypedBytes;
    const struct {
        const char* what;
        qsizetype present;
        int selected;  // characters selected at the end before typing
        QString typed;
        bool entered;
        qsizetype after;
    } cases[] = {
        {"one byte into one", limit - 1, 0, QStringLiteral("b"), true, limit},
        {"one byte into none", limit, 0, QStringLiteral("b"), false, limit},
        {"two bytes into one", limit - 1, 0, QStringLiteral("あ"), false, limit - 1},
        {"two bytes into two", limit - 2, 0, QStringLiteral("あ"), true, limit},
        // half-width katakana: one byte
        {"half-width katakana into one", limit - 1, 0, QStringLiteral("ｱ"), true, limit},
        // the selected text makes room for what replaces it
        {"two bytes over two selected", limit, 2, QStringLiteral("あ"), true, limit},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fresh();
        MemoEdit& memo = showItem("A", filler(c.present));
        memo.moveCursor(QTextCursor::End);
        for (int i = 0; i < c.selected; ++i)
            memo.moveCursor(QTextCursor::Left, QTextCursor::KeepAnchor);
        QKeyEvent key(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, c.typed);
        QApplication::sendEvent(&memo, &key);
        EXPECT_EQ(memo.byteLength(), c.after);
        EXPECT_EQ(memo.itemText().text.size(), c.after);
        const QByteArray kept = filler(c.present - (c.entered ? c.selected : 0));
        EXPECT_EQ(memo.itemText().text, c.entered ? kept + cp932::Encode(c.typed) : kept);
        // The text shown ends as the bytes do.
        EXPECT_TRUE(memoText().endsWith(QStringLiteral("a") + (c.entered ? c.typed : QString())));
    }
}

TEST_F(MemoTest, EnterTakesTwoBytes) {
    MemoEdit& memo = showItem("A", filler(MemoEdit::kMaxTypedBytes - 1));
    memo.moveCursor(QTextCursor::End);
    QTest::keyClick(&memo, Qt::Key_Return);
    EXPECT_EQ(memo.byteLength(), MemoEdit::kMaxTypedBytes - 1);
    QTest::keyClick(&memo, Qt::Key_Backspace);
    QTest::keyClick(&memo, Qt::Key_Return);
    EXPECT_EQ(memo.byteLength(), MemoEdit::kMaxTypedBytes);
}

TEST_F(MemoTest, LoadedTextBeyondTheLimitIsShownWholeAndStillEditable) {
    const QByteArray big = filler(MemoEdit::kMaxTypedBytes + 5000);
    MemoEdit& memo = showItem("A", big);
    EXPECT_EQ(memo.itemText().text, big);

    memo.moveCursor(QTextCursor::End);
    QTest::keyClick(&memo, Qt::Key_B);
    EXPECT_EQ(memo.byteLength(), big.size());
    QTest::keyClick(&memo, Qt::Key_Backspace);
    EXPECT_EQ(memo.byteLength(), big.size() - 1);
}

TEST_F(MemoTest, PastedTextIsCutBetweenCharactersAtTheLimit) {
    MemoEdit& memo = showItem("A", filler(MemoEdit::kMaxTypedBytes - 9));
    memo.moveCursor(QTextCursor::End);

    paste(QStringLiteral("あいうえおかき"));  // 14 bytes into a room of 9

    EXPECT_TRUE(memoText().endsWith(QStringLiteral("aあいうえ")));
    EXPECT_EQ(memo.byteLength(), MemoEdit::kMaxTypedBytes - 1);
    paste(QStringLiteral("\r\nz"));  // a line break takes two bytes: nothing fits
    EXPECT_EQ(memo.byteLength(), MemoEdit::kMaxTypedBytes - 1);
    paste(QStringLiteral("xyz"));
    EXPECT_TRUE(memoText().endsWith(QStringLiteral("えx")));
    EXPECT_EQ(memo.byteLength(), MemoEdit::kMaxTypedBytes);
}

TEST_F(MemoTest, PastedLineBreaksOfAnyKindBecomeCrLf) {
    MemoEdit& memo = showItem("A", "");
    paste(QStringLiteral("1\r\n2\r3\n4"));
    EXPECT_EQ(memo.itemText().text, QByteArray("1\r\n2\r\n3\r\n4"));
}

// --- Characters the code page cannot hold ---------------------------------------------------

TEST_F(MemoTest, CharactersOutsideTheCodePageEnterAsTheFileWillHoldThem) {
    MemoEdit& memo = showItem("A", "");

    QKeyEvent typed(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QStringLiteral("é"));
    QApplication::sendEvent(&memo, &typed);
    paste(QStringLiteral("a😀b€\u2028c\uF741"));
    QInputMethodEvent composed;
    composed.setCommitString(QStringLiteral("한あ"));
    QApplication::sendEvent(&memo, &composed);
    memo.replaceSelectionNoUndo(QStringLiteral("ü!"));

    EXPECT_EQ(memoText(), QStringLiteral("?a?b??c??あ?!"));
    EXPECT_EQ(memo.itemText().text, QByteArray("?a?b??c??\x82\xA0?!"));
}

TEST_F(MemoTest, JisFormsEnterAsTheCodePagesOwnByEveryWay) {
    // The forms Linux input methods give, and what the code page holds for them.
    struct Case {
        char16_t jis;
        char16_t own;
        const char* bytes;
    };
    const Case cases[] = {
        {0x301C, 0xFF5E, "\x81\x60"},  // wave dash
        {0x2212, 0xFF0D, "\x81\x7C"},  // minus sign
        {0x2014, 0x2015, "\x81\x5C"},  // em dash
        {0x2016, 0x2225, "\x81\x61"},  // double vertical line
        {0x00A2, 0xFFE0, "\x81\x91"},  // cent sign
        {0x00A3, 0xFFE1, "\x81\x92"},  // pound sign
        {0x00AC, 0xFFE2, "\x81\xCA"},  // not sign
    };
    const std::vector<std::pair<const char*, std::function<void(MemoEdit&, const QString&)>>> ways =
        {
            {"typed",
             [](MemoEdit& memo, const QString& text) {
                 QKeyEvent typed(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, text);
                 QApplication::sendEvent(&memo, &typed);
             }},
            {"committed by the input method",
             [](MemoEdit& memo, const QString& text) {
                 QInputMethodEvent commit;
                 commit.setCommitString(text);
                 QApplication::sendEvent(&memo, &commit);
             }},
            {"pasted", [this](MemoEdit&, const QString& text) { paste(text); }},
            {"dropped",
             [](MemoEdit& memo, const QString& text) {
                 QMimeData data;
                 data.setText(text);
                 QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton,
                                       Qt::NoModifier);
                 QApplication::sendEvent(memo.viewport(), &enter);
                 QDragMoveEvent move(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton,
                                     Qt::NoModifier);
                 QApplication::sendEvent(memo.viewport(), &move);
                 QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton,
                                 Qt::NoModifier);
                 QApplication::sendEvent(memo.viewport(), &drop);
             }},
        };
    for (const auto& [way, enter] : ways) {
        SCOPED_TRACE(way);
        fresh();
        MemoEdit& memo = showItem("A", "");
        for (const Case& c : cases) {
            SCOPED_TRACE(int(c.jis));
            memo.clearText();
            enter(memo, QStringLiteral("10") + QChar(c.jis) + QStringLiteral("12"));
            EXPECT_EQ(memoText(), QStringLiteral("10") + QChar(c.own) + QStringLiteral("12"));
            EXPECT_EQ(memo.itemText().text, QByteArray("10") + c.bytes + "12");
        }
        ASSERT_TRUE(window->requestClose());
        EXPECT_EQ(itemBytes("A"), QByteArray("10\x81\xCA"
                                             "12"));
    }
}

TEST_F(MemoTest, CtrlWithAnyKeyTypesNothing) {
    MemoEdit& memo = showItem("A", "ab");
    memo.moveCursor(QTextCursor::End);
    struct Case {
        Qt::Key key;
        const char* text;
    };
    const Case keys[] = {{Qt::Key_1, "1"},        {Qt::Key_Plus, "+"},  {Qt::Key_Minus, "-"},
                         {Qt::Key_Asterisk, "*"}, {Qt::Key_Slash, "/"}, {Qt::Key_Period, "."},
                         {Qt::Key_0, "0"},        {Qt::Key_A, "a"}};
    for (const Qt::KeyboardModifiers chord :
         {Qt::KeyboardModifiers(Qt::ControlModifier), Qt::ControlModifier | Qt::ShiftModifier}) {
        for (const bool keypad : {true, false}) {
            for (const Case& c : keys) {
                const Qt::KeyboardModifiers modifiers =
                    chord | (keypad ? Qt::KeypadModifier : Qt::NoModifier);
                // Typing happens on the press (releases of Ctrl+keypad + and - are commands).
                QKeyEvent press(QEvent::KeyPress, c.key, modifiers, QString::fromLatin1(c.text));
                QApplication::sendEvent(&memo, &press);
                ASSERT_EQ(memoText(), QStringLiteral("ab")) << c.text << " keypad " << keypad;
            }
        }
    }
    EXPECT_FALSE(memo.isModified());
    // Without Ctrl the keypad types, and the editing keys with Ctrl still work.
    memo.moveCursor(QTextCursor::End);
    QTest::keyClick(&memo, Qt::Key_1, Qt::KeypadModifier);
    EXPECT_EQ(memoText(), QStringLiteral("ab1"));
    QTest::keyClick(&memo, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(memoText(), QStringLiteral("ab"));
}

// --- The modified mark ------------------------------------------------------------------------

TEST_F(MemoTest, EveryChangeByTheUserSetsTheModifiedMarkUndoAndRedoIncluded) {
    const auto key = [](Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        return [=](MemoEdit& memo) { QTest::keyClick(&memo, k, modifiers); };
    };
    const auto save = [](MemoEdit& memo) { memo.setModified(false); };
    struct Case {
        const char* what;
        std::vector<std::function<void(MemoEdit&)>> steps;
        const char* text;  // the memo's text afterwards
    };
    const Case cases[] = {
        {"undo back to the loaded text",
         {key(Qt::Key_X), key(Qt::Key_Z, Qt::ControlModifier)},
         "abc"},
        {"redo back to the saved text",
         {key(Qt::Key_X), save, key(Qt::Key_Z, Qt::ControlModifier),
          key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier)},
         "abcx"},
        {"undo after a save", {key(Qt::Key_X), save, key(Qt::Key_Z, Qt::ControlModifier)}, "abc"},
        {"typing after a save", {save, key(Qt::Key_Q)}, "abcq"},
        {"cut after a save",
         {save, [](MemoEdit& memo) { memo.selectAll(); }, key(Qt::Key_X, Qt::ControlModifier)},
         ""},
        {"paste after a save", {save, [this](MemoEdit&) { paste(QStringLiteral("p")); }}, "abcp"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fresh();
        MemoEdit& memo = showItem("A", "abc");
        memo.moveCursor(QTextCursor::End);
        for (const auto& step : c.steps)
            step(memo);
        ASSERT_EQ(memoText(), QString::fromUtf8(c.text));
        EXPECT_TRUE(memo.isModified());
    }
}

TEST_F(MemoTest, TextBeingComposedLeavesTheModifiedMarkAlone) {
    MemoEdit& memo = showItem("A", "abc");
    QInputMethodEvent composing(QStringLiteral("か"), {});
    QApplication::sendEvent(&memo, &composing);
    QInputMethodEvent cancelled(QString(), {});
    QApplication::sendEvent(&memo, &cancelled);
    EXPECT_FALSE(memo.isModified());
}

TEST_F(MemoTest, TextUndoneAfterASaveIsSavedWhenTheItemIsLeft) {
    writeItems({{"B", "beta"}});
    MemoEdit& memo = showItem("A", "alpha");
    memo.moveCursor(QTextCursor::End);
    QTest::keyClick(&memo, Qt::Key_X);
    // Ctrl+Up on the first entry saves and stays on A.
    QTest::keyClick(&memo, Qt::Key_Up, Qt::ControlModifier);
    ASSERT_EQ(itemBytes("A"), QByteArray("alphax"));
    ASSERT_EQ(currentItem(), QStringLiteral("A"));

    QTest::keyClick(&memo, Qt::Key_Z, Qt::ControlModifier);
    ASSERT_EQ(memoText(), QStringLiteral("alpha"));
    EXPECT_TRUE(memo.isModified());

    QTest::keyClick(&memo, Qt::Key_Down, Qt::ControlModifier);
    ASSERT_EQ(currentItem(), QStringLiteral("B"));
    EXPECT_EQ(itemBytes("A"), QByteArray("alpha"));
}

TEST_F(MemoTest, ReplacingTheSelectionWithoutUndoMarksTheMemoModified) {
    MemoEdit& memo = showItem("A", "abc");
    memo.moveCursor(QTextCursor::End);
    QTest::keyClick(&memo, Qt::Key_D);
    memo.moveCursor(QTextCursor::Start);
    memo.moveCursor(QTextCursor::Right, QTextCursor::KeepAnchor);
    memo.setModified(false);

    EXPECT_TRUE(memo.replaceSelectionNoUndo(QStringLiteral("24/03/15(金)")));

    EXPECT_EQ(memoText(), QStringLiteral("24/03/15(金)bcd"));
    EXPECT_TRUE(memo.isModified());
    EXPECT_FALSE(memo.document()->isUndoAvailable());
    EXPECT_EQ(memo.textCursor().position(), 11);  // after the stamp
}

TEST_F(MemoTest, ReplacingTheSelectionGoesInWholeOrNotAtAll) {
    MemoEdit& memo = showItem("A", filler(MemoEdit::kMaxTypedBytes - 3));
    memo.moveCursor(QTextCursor::End);

    EXPECT_FALSE(memo.replaceSelectionNoUndo(QStringLiteral("あい")));  // 4 bytes into 3
    EXPECT_EQ(memo.byteLength(), MemoEdit::kMaxTypedBytes - 3);
    EXPECT_FALSE(memo.isModified());
    EXPECT_TRUE(memo.replaceSelectionNoUndo(QStringLiteral("あa")));
    EXPECT_EQ(memo.byteLength(), MemoEdit::kMaxTypedBytes);
}

TEST_F(MemoTest, CtrlDeleteLeavesTheTextAlone) {
    MemoEdit& memo = showItem("A", "kept words");
    memo.moveCursor(QTextCursor::Start);
    QTest::keyPress(&memo, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(memoText(), QStringLiteral("kept words"));
    QTest::keyClick(&memo, Qt::Key_Delete);  // Delete alone deletes a character
    EXPECT_EQ(memoText(), QStringLiteral("ept words"));
}

TEST_F(MemoTest, ComposedTextIsCommittedBeforeSwitching) {
    writeItems({{"B", "beta"}});
    MemoEdit& memo = showItem("A", "alpha");
    memo.moveCursor(QTextCursor::End);
    QInputMethodEvent composing(QStringLiteral("かな"), {});
    QApplication::sendEvent(&memo, &composing);
    ASSERT_EQ(memoText(), QStringLiteral("alpha"));  // still being composed

    // The release alone: the step to A (no entry selected yet) saves, the next one goes on to B.
    QTest::keyRelease(&memo, Qt::Key_Down, Qt::ControlModifier);
    QTest::keyRelease(&memo, Qt::Key_Down, Qt::ControlModifier);

    EXPECT_EQ(itemBytes("A"), Sjis("alphaかな"));
    EXPECT_EQ(memoText(), QStringLiteral("beta"));
}

// --- Long lines --------------------------------------------------------------------------------

// A line far longer than a piece: digits without a space, so that every character says where
// it stood.
QByteArray LongLine(qsizetype bytes) {
    QByteArray line;
    line.reserve(bytes);
    for (qsizetype i = 0; i < bytes; ++i)
        line += char('0' + i % 10);
    return line;
}

TEST_F(MemoTest, LongLinesAreShownInPiecesAndSaveBackByteForByte) {
    const QByteArray kana = cp932::Encode(QStringLiteral("ぺのかの長い一行、"));
    struct Case {
        const char* what;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"ASCII without a space", LongLine(1 << 20)},
        {"Japanese", kana.repeated((1 << 20) / kana.size())},
        {"words", QByteArray("word ").repeated((1 << 20) / 5)},
        {"odd bytes", OddBytes().repeated(2000)},
        {"lines around, bytes kept after a zero byte",
         "first\r\n" + LongLine(50000) + "\r\nlast\r\n" + QByteArray("\0tail", 5) + LongLine(9000)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fresh();
        MemoEdit& memo = showItem("A", c.bytes);
        const qsizetype zero = c.bytes.indexOf('\0');
        const QByteArray text = zero < 0 ? c.bytes : c.bytes.left(zero);
        // Handed to the widget in pieces, no block longer than a piece.
        EXPECT_GT(memo.document()->blockCount(), text.size() / 2 / MemoEdit::kPieceLength);
        for (QTextBlock block = memo.document()->begin(); block.isValid(); block = block.next())
            ASSERT_LE(block.length(), MemoEdit::kPieceLength + 1);
        EXPECT_EQ(memo.byteLength(), text.size());
        EXPECT_FALSE(memo.isModified());

        // Taken from the document again (as after any edit), the same bytes. (The text is
        // beyond the limit for typing: a character deleted and the deletion undone.)
        memo.moveCursor(QTextCursor::End);
        QTest::keyClick(&memo, Qt::Key_Backspace);
        ASSERT_LT(memo.byteLength(), text.size());
        QTest::keyClick(&memo, Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(memo.byteLength(), text.size());
        EXPECT_EQ(memo.itemText().text, text);
        ASSERT_TRUE(window->requestClose());
        EXPECT_EQ(itemBytes("A"), c.bytes);
    }
}

// Lines just short of a piece, of a piece and just beyond, among short lines: only a line
// longer than a piece is held in several blocks, and every text saves back as it was.
TEST_F(MemoTest, OnlyLinesLongerThanAPieceAreHeldInPieces) {
    constexpr int kPiece = MemoEdit::kPieceLength;
    const QByteArray kanji = cp932::Encode(QStringLiteral("字"));
    struct Case {
        const char* what;
        QByteArray bytes;
        int blocks;
    };
    const Case cases[] = {
        {"a piece less one", "a\r\n" + LongLine(kPiece - 1) + "\r\nb", 3},
        {"a piece", "a\r\n" + LongLine(kPiece) + "\r\nb", 3},
        {"a piece and one", "a\r\n" + LongLine(kPiece + 1) + "\r\nb", 4},
        {"a piece at the end", "a\r\n" + LongLine(kPiece), 2},
        {"a piece and one at the end", "a\r\n" + LongLine(kPiece + 1), 3},
        {"a piece and one first", LongLine(kPiece + 1) + "\r\n", 3},
        {"a piece of double-byte characters", kanji.repeated(kPiece) + "\r\n", 2},
        {"a piece and one of double-byte characters", kanji.repeated(kPiece + 1), 2},
        {"short lines only", QByteArray("short line\r\n").repeated(2000), 2001},
        {"empty lines only", "\r\n\r\n\r\n", 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fresh();
        MemoEdit& memo = showItem("A", c.bytes);
        EXPECT_EQ(memo.document()->blockCount(), c.blocks);
        for (QTextBlock block = memo.document()->begin(); block.isValid(); block = block.next())
            ASSERT_LE(block.length(), kPiece + 1);
        EXPECT_EQ(memo.byteLength(), c.bytes.size());
        touch();
        EXPECT_EQ(memo.byteLength(), c.bytes.size());
        EXPECT_EQ(memo.itemText().text, c.bytes);
    }
}

TEST_F(MemoTest, EditingAtTheBoundaryOfTwoPiecesActsOnTheCharacters) {
    constexpr int kPiece = MemoEdit::kPieceLength;
    const QByteArray line = LongLine(3 * kPiece + 100);
    const QByteArray before = "x\r\n";  // the long line is the second line
    // Position in the document of the line's character at i (a piece boundary takes one).
    const auto at = [&](int i) { return int(before.size()) - 1 + i + i / kPiece; };
    const auto keys = [](std::vector<std::pair<Qt::Key, Qt::KeyboardModifiers>> list) {
        return [=](MemoEdit& memo) {
            for (const auto& [key, modifiers] : list)
                QTest::keyClick(&memo, key, modifiers);
        };
    };
    const auto select = [](int from, int to) {
        return [=](MemoEdit& memo) {
            QTextCursor cursor = memo.textCursor();
            cursor.setPosition(from);
            cursor.setPosition(to, QTextCursor::KeepAnchor);
            memo.setTextCursor(cursor);
        };
    };
    // The loaded text with count characters of the line from i on replaced by inserted.
    const auto with = [&](int i, qsizetype count, const QByteArray& inserted) {
        QByteArray edited = line;
        edited.replace(i, count, inserted);
        return before + edited;
    };
    struct Case {
        const char* what;
        std::function<void(MemoEdit&)> edit;
        QByteArray expected;
    };
    const Case cases[] = {
        {"typing at the start of a piece",
         [&](MemoEdit& memo) {
             select(at(kPiece), at(kPiece))(memo);
             keys({{Qt::Key_Q, {}}})(memo);
         },
         with(kPiece, 0, "q")},
        {"Backspace at the start of a piece",
         [&](MemoEdit& memo) {
             select(at(kPiece), at(kPiece))(memo);
             keys({{Qt::Key_Backspace, {}}})(memo);
         },
         with(kPiece - 1, 1, "")},
        {"Delete at the end of a piece",
         [&](MemoEdit& memo) {
             select(at(kPiece) - 1, at(kPiece) - 1)(memo);
             keys({{Qt::Key_Delete, {}}})(memo);
         },
         with(kPiece, 1, "")},
        {"Backspace twice then Delete",
         [&](MemoEdit& memo) {
             select(at(2 * kPiece), at(2 * kPiece))(memo);
             keys({{Qt::Key_Backspace, {}}, {Qt::Key_Backspace, {}}, {Qt::Key_Delete, {}}})(memo);
         },
         with(2 * kPiece - 2, 3, "")},
        {"Enter at the start of a piece",
         [&](MemoEdit& memo) {
             select(at(kPiece), at(kPiece))(memo);
             keys({{Qt::Key_Return, {}}})(memo);
         },
         with(kPiece, 0, "\r\n")},
        {"Enter inside a piece",
         [&](MemoEdit& memo) {
             select(at(kPiece + 10), at(kPiece + 10))(memo);
             keys({{Qt::Key_Return, {}}})(memo);
         },
         with(kPiece + 10, 0, "\r\n")},
        {"Enter and Backspace",
         [&](MemoEdit& memo) {
             select(at(kPiece + 10), at(kPiece + 10))(memo);
             keys({{Qt::Key_Return, {}}, {Qt::Key_Backspace, {}}})(memo);
         },
         before + line},
        {"selection from the start of the line into the next piece deleted",
         [&](MemoEdit& memo) {
             select(at(0), at(kPiece + 5))(memo);
             keys({{Qt::Key_Delete, {}}})(memo);
         },
         with(0, kPiece + 5, "")},
        {"selection from the start of a piece into the next typed over",
         [&](MemoEdit& memo) {
             select(at(kPiece), at(2 * kPiece + 5))(memo);
             keys({{Qt::Key_Q, {}}})(memo);
         },
         with(kPiece, kPiece + 5, "q")},
        {"selection from the start of a piece to the end cut",
         [&](MemoEdit& memo) {
             select(at(2 * kPiece), memo.document()->characterCount() - 1)(memo);
             keys({{Qt::Key_X, Qt::ControlModifier}})(memo);
         },
         before + line.left(2 * kPiece)},
        {"line break pasted into a piece",
         [&](MemoEdit& memo) {
             select(at(2 * kPiece + 7), at(2 * kPiece + 7))(memo);
             paste(QStringLiteral("p\nq\nr"));
         },
         with(2 * kPiece + 7, 0, "p\r\nq\r\nr")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fresh();
        MemoEdit& memo = showItem("A", before + line);
        ASSERT_EQ(memo.document()->blockCount(), 5);
        c.edit(memo);
        EXPECT_EQ(memo.itemText().text, c.expected);
        EXPECT_TRUE(memo.isModified());
        // Undone, the loaded text; done again, the edited one.
        for (int i = 0; i < 3; ++i)
            QTest::keyClick(&memo, Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(memo.itemText().text, before + line);
        for (int i = 0; i < 3; ++i)
            QTest::keyClick(&memo, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_EQ(memo.itemText().text, c.expected);
        ASSERT_TRUE(window->requestClose());
        EXPECT_EQ(itemBytes("A"), c.expected);
    }
}

// Text dragged within the memo: the characters leave their place and go in at the drop
// position, around a line far longer than a piece, with no line break gained or lost where the
// selection begins or ends at the start of a piece or crosses a line break.
TEST_F(MemoTest, TextMovedWithinTheMemoKeepsItsLineBreaks) {
    constexpr int kPiece = MemoEdit::kPieceLength;
    const QString line = QString::fromLatin1(LongLine(3 * kPiece + 100));
    // The text as the memo holds it, lines joined: "x", the long line, "last".
    const QString text = QStringLiteral("x\n") + line + QStringLiteral("\nlast");
    const int lineStart = 2;
    const int lastStart = lineStart + int(line.size()) + 1;
    // Position in the document of the character at i of the text: each piece boundary of the
    // long line takes one; a position at a boundary is the start of the next piece.
    const auto pos = [&](int i) {
        if (i <= lineStart)
            return i;
        return i + qMin((i - lineStart) / kPiece, 3);
    };
    const auto file = [](QString joined) {
        return cp932::Encode(joined.replace(u'\n', QStringLiteral("\r\n")));
    };
    struct Case {
        const char* what;
        int from, to, at;  // the characters from to to go to at, as indices of the text
        QByteArray tail;   // after the text: lines that take the memo beyond its byte limit
    };
    const QByteArray beyondTheLimit = QByteArray("\r\nfiller line").repeated(2000);
    const Case cases[] = {
        {"from the start of a piece into the next line, to an earlier piece",
         lineStart + 3 * kPiece,
         lastStart + 2,
         lineStart + 10,
         {}},
        {"from the start of a piece into the next line, to the end",
         lineStart + 3 * kPiece,
         lastStart + 2,
         lastStart + 4,
         {}},
        {"from the start of the line into the second piece, to the end",
         lineStart,
         lineStart + kPiece + 5,
         lastStart + 4,
         {}},
        {"from the start of a piece into the next, to the first line",
         lineStart + kPiece,
         lineStart + 2 * kPiece + 7,
         1,
         {}},
        {"from inside a piece to the start of the piece after next, to a later piece",
         lineStart + 20,
         lineStart + 2 * kPiece,
         lineStart + 3 * kPiece + 50,
         {}},
        {"across a line break to the start of a piece",
         1,
         lineStart + 30,
         lineStart + 2 * kPiece,
         {}},
        {"within a piece, to another piece",
         lineStart + kPiece + 1,
         lineStart + kPiece + 9,
         lineStart + 5,
         {}},
        {"from the start of a piece, in a memo beyond the byte limit", lineStart + kPiece,
         lineStart + kPiece + 8, lineStart + 3, beyondTheLimit},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fresh();
        const QByteArray loaded = file(text) + c.tail;
        MemoEdit& memo = showItem("A", loaded);
        ASSERT_EQ(memo.document()->blockCount(), 6 + int(c.tail.count('\n')));
        QString moved = text;
        const QString chars = moved.mid(c.from, c.to - c.from);
        moved.remove(c.from, c.to - c.from);
        moved.insert(c.at > c.to ? c.at - (c.to - c.from) : c.at, chars);
        const QByteArray expected = file(moved) + c.tail;

        QTextCursor cursor = memo.textCursor();
        cursor.setPosition(pos(c.from));
        cursor.setPosition(pos(c.to), QTextCursor::KeepAnchor);
        memo.setTextCursor(cursor);
        memo.moveSelection(pos(c.at));
        EXPECT_EQ(memo.itemText().text, expected);
        EXPECT_EQ(memo.byteLength(), expected.size());
        EXPECT_TRUE(memo.isModified());
        // One step undoes the move, one redoes it.
        QTest::keyClick(&memo, Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(memo.itemText().text, loaded);
        QTest::keyClick(&memo, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_EQ(memo.itemText().text, expected);
        ASSERT_TRUE(window->requestClose());
        EXPECT_EQ(itemBytes("A"), expected);
    }
}

// A drop from elsewhere, also one of text from the memo itself, inserts the text and moves
// nothing; a position within the selection moves nothing either.
TEST_F(MemoTest, OnlyAMoveWithinTheMemoTakesTheTextFromItsPlace) {
    MemoEdit& memo = showItem("A", "abc\r\ndef");
    QTextCursor cursor = memo.textCursor();
    cursor.setPosition(1);
    cursor.setPosition(3, QTextCursor::KeepAnchor);
    memo.setTextCursor(cursor);
    memo.moveSelection(2);
    memo.moveSelection(3);
    EXPECT_EQ(memo.itemText().text, QByteArray("abc\r\ndef"));
    EXPECT_FALSE(memo.isModified());

    QMimeData data;
    data.setText(QStringLiteral("bc"));
    const QPoint end = memo.cursorRect(QTextCursor(memo.document()->lastBlock())).center();
    QDragEnterEvent enter(end, Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(memo.viewport(), &enter);
    QDragMoveEvent move(end, Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(memo.viewport(), &move);
    QDropEvent drop(QPointF(end), Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(memo.viewport(), &drop);
    EXPECT_EQ(memo.itemText().text, QByteArray("abc\r\nbcdef"));
}

TEST_F(MemoTest, CopiedTextJoinsThePiecesOfALine) {
    constexpr int kPiece = MemoEdit::kPieceLength;
    const QByteArray line = LongLine(2 * kPiece);
    MemoEdit& memo = showItem("A", line + "\r\nnext");
    QTextCursor cursor = memo.textCursor();
    cursor.setPosition(kPiece - 3);
    cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    memo.setTextCursor(cursor);
    EXPECT_EQ(memo.selectedBytes(), 3 + kPiece + 2 + 4);
    QTest::keyClick(&memo, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(),
              QString::fromLatin1(line.mid(kPiece - 3)) + QStringLiteral("\nnext"));
}

}  // namespace
