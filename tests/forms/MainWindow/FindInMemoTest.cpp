// Find in the memo: Ctrl+F opens the find field under the memo, typing finds from the caret,
// Enter and F3 go to the next match and Shift with them to the previous one, going round at the
// ends; Escape gives the focus back to the memo with the match selected. Real keys on the window.

#include <QClipboard>
#include <QFontMetrics>
#include <QLabel>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>

#include "forms/WindowFixture.h"
#include "widgets/FindBar.h"

namespace {

// Drives the search bar and the memo of a live window with key events, then reads the outcome back
// from the memo's cursor, the message label and the clipboard. The usual path is a text loaded
// with startWith, a caret or selection set in the memo, openFind, then typeQuery. The memo's
// selection is the state the tests share with the search: it marks the current match, it is where
// the next step begins, and on opening it can become the query. Expected positions count a line
// break as one character, although the loaded text has \r\n.
class FindInMemoTest : public WindowTest {
protected:
    FindBar* bar() const { return Child<FindBar>(*window, "findBar"); }
    QLineEdit* field() const { return Child<QLineEdit>(*window, "findField"); }
    // The label keeps its text whether or not the bar is visible, so an empty string here is how
    // the tests see that there is no message.
    QString message() const { return Child<QLabel>(*window, "findMessage")->text(); }
    QString selected() const { return memo()->textCursor().selectedText(); }
    int selectionStart() const { return memo()->textCursor().selectionStart(); }

    // textCursor() gives a copy, so moving it does nothing to the memo until setTextCursor puts it
    // back. A plain setPosition also drops the selection.
    void putCaret(int position) {
        QTextCursor cursor = memo()->textCursor();
        cursor.setPosition(position);
        memo()->setTextCursor(cursor);
    }
    // The first position becomes the anchor and KeepAnchor leaves it there, so begin to end is
    // selected with the caret at end.
    void select(int begin, int end) {
        QTextCursor cursor = memo()->textCursor();
        cursor.setPosition(begin);
        cursor.setPosition(end, QTextCursor::KeepAnchor);
        memo()->setTextCursor(cursor);
    }
    // Ctrl+F pressed and released in the memo, as fingers do.
    void openFind() {
        QTest::keyClick(memo(), Qt::Key_F, Qt::ControlModifier);
        // ASSERT_TRUE returns from the function it stands in, which is why this helper must return
        // void.
        ASSERT_TRUE(bar()->isVisible());
        // Focus may arrive later through the event loop; keys sent to the field before that would
        // not be what a user could type.
        ASSERT_TRUE(QTest::qWaitFor([&] { return field()->hasFocus(); }));
    }
    // Typed text joins what the field already holds unless that is selected: typing "a", "b" and
    // "d" in three calls makes the query "abd".
    void typeQuery(const QString& text) { type(field(), text); }
    // Empties the field by keys, so the bar gets an edit as from a user. On an already empty field
    // it does no harm, which the loop over pasted queries relies on in its first round.
    void clearQuery() {
        field()->selectAll();
        QTest::keyClick(field(), Qt::Key_Backspace);
    }
};

TEST_F(FindInMemoTest, TypingFindsFromTheCaretAndTheKeysStepAndGoRound) {
    // Each line has six characters and a break, so the three lines, and the match that opens each
    // of them, start at 0, 7 and 14. The three spellings differ in width and kana but must count
    // as equal.
    startWith("メモの一行目\r\nﾒﾓの二行目\r\nめもの三行目\r\n");
    // Position 2 is just behind the first match, so a search from the caret has to pass over it
    // and land on 7.
    putCaret(2);
    openFind();
    EXPECT_TRUE(field()->text().isEmpty());

    typeQuery(QStringLiteral("メモ"));
    EXPECT_EQ(selected(), QStringLiteral("ﾒﾓ")) << "from the caret on, not the line above";
    EXPECT_EQ(selectionStart(), 7);
    EXPECT_TRUE(field()->hasFocus());
    EXPECT_TRUE(message().isEmpty());

    // A key press, the position where the match must then start, and the message expected with it;
    // an empty message means that the step did not go round.
    struct Step {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int start;
        const char* message;
    };
    // The rows form one walk and depend on their order, each starting from the match before it: 7,
    // 14, round to 0, 7, back to 0, back round to 14, 7, 14. The last row leaves the third line
    // selected for the Escape part.
    const Step steps[] = {
        {Qt::Key_Return, Qt::NoModifier, 14, ""},
        {Qt::Key_Return, Qt::NoModifier, 0, "先頭に戻りました"},
        {Qt::Key_F3, Qt::NoModifier, 7, ""},
        {Qt::Key_Return, Qt::ShiftModifier, 0, ""},
        {Qt::Key_F3, Qt::ShiftModifier, 14, "末尾に戻りました"},
        {Qt::Key_Enter, Qt::KeypadModifier | Qt::ShiftModifier, 7, ""},
        {Qt::Key_Enter, Qt::KeypadModifier, 14, ""},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(std::to_string(step.key) + " to " + std::to_string(step.start));
        QTest::keyClick(field(), step.key, step.modifiers);
        EXPECT_EQ(selectionStart(), step.start);
        EXPECT_EQ(selected().size(), 2);
        EXPECT_EQ(message(), QString::fromUtf8(step.message));
        EXPECT_TRUE(field()->hasFocus());
    }

    // Escape gives the focus back with the match selected: Ctrl+C copies it, typing replaces it.
    QTest::keyClick(field(), Qt::Key_Escape);
    EXPECT_FALSE(bar()->isVisible());
    ASSERT_TRUE(QTest::qWaitFor([&] { return memo()->hasFocus(); }));
    EXPECT_EQ(selected(), QStringLiteral("めも"));
    // Emptied first, so the check below cannot pass on text left there earlier.
    QApplication::clipboard()->clear();
    QTest::keyClick(memo(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("めも"));
    type(memo(), QStringLiteral("ノート"));
    EXPECT_EQ(memoText(), QStringLiteral("メモの一行目\nﾒﾓの二行目\nノートの三行目\n"));
}

TEST_F(FindInMemoTest, ALongerQueryKeepsTheMatchInPlaceAndNoMatchMovesNothing) {
    // The candidates start at 0, 4 and 8, the last in full-width capitals.
    startWith("abc abd ＡＢＥ\r\n");
    putCaret(0);
    openFind();
    typeQuery(QStringLiteral("a"));
    EXPECT_EQ(selectionStart(), 0);
    typeQuery(QStringLiteral("b"));
    EXPECT_EQ(selected(), QStringLiteral("ab"));
    EXPECT_EQ(selectionStart(), 0);
    // "abd" no longer fits at 0, so the match moves on to 4; until now the longer query still
    // fitted where it was.
    typeQuery(QStringLiteral("d"));
    EXPECT_EQ(selected(), QStringLiteral("abd"));
    typeQuery(QStringLiteral("x"));
    EXPECT_EQ(message(), QStringLiteral("見つかりません"));
    EXPECT_EQ(selected(), QStringLiteral("abd")) << "nothing moves";
    QTest::keyClick(field(), Qt::Key_Return);
    EXPECT_EQ(selected(), QStringLiteral("abd"));
    EXPECT_EQ(message(), QStringLiteral("見つかりません"));
    clearQuery();
    EXPECT_TRUE(message().isEmpty());
    // From the match at 4, "a" and "ab" still fit there, and the "e" sends the search on to 8. It
    // does not pass the end, so no message is due.
    typeQuery(QStringLiteral("abe"));
    EXPECT_EQ(selected(), QStringLiteral("ＡＢＥ"));
    EXPECT_TRUE(message().isEmpty());
}

TEST_F(FindInMemoTest, TheNoteOfGoingRoundStaysWhileTheMatchStaysInPlace) {
    startWith("ﾒﾓ一\r\nZ\r\n");
    // Position 4 is just before the Z, behind the one match, so the first character typed already
    // has to go round.
    putCaret(4);
    openFind();
    typeQuery(QStringLiteral("め"));
    EXPECT_EQ(selectionStart(), 0);
    EXPECT_EQ(message(), QStringLiteral("先頭に戻りました"));
    typeQuery(QStringLiteral("も"));
    EXPECT_EQ(selected(), QStringLiteral("ﾒﾓ"));
    EXPECT_EQ(message(), QStringLiteral("先頭に戻りました")) << "found where it was";
    typeQuery(QStringLiteral("x"));
    EXPECT_EQ(message(), QStringLiteral("見つかりません"));
    // The match is found again in place, but the note of going round was replaced by the other
    // message and does not come back.
    QTest::keyClick(field(), Qt::Key_Backspace);
    EXPECT_EQ(selected(), QStringLiteral("ﾒﾓ"));
    EXPECT_TRUE(message().isEmpty());
}

TEST_F(FindInMemoTest, FindingNeverChangesTheTextTheModifiedMarkOrTheUndoHistory) {
    const char* text = "ｶﾞｲﾄﾞ ガイド がいど\r\n二行目\r\n";
    MemoEdit& edit = startWith(text);
    // Taken after loading and before any search, as the text that must still be there at the end.
    const QString before = memoText();
    openFind();
    typeQuery(QStringLiteral("がい"));
    EXPECT_EQ(selected(), QStringLiteral("ｶﾞｲ")) << "the two characters of ｶﾞ, both";
    // The matches start at 0, 6 and 10, so four steps from 0 go 6, 10, round to 0 and 6. That
    // takes the unchanged-text check through the turn at the end as well.
    for (int i = 0; i < 4; ++i)
        QTest::keyClick(field(), Qt::Key_F3);
    QTest::keyClick(field(), Qt::Key_F3, Qt::ShiftModifier);
    clearQuery();
    typeQuery(QStringLiteral("二行"));
    QTest::keyClick(field(), Qt::Key_Escape);
    EXPECT_EQ(memoText(), before);
    EXPECT_FALSE(edit.isModified());
    EXPECT_FALSE(edit.document()->isUndoAvailable());
    EXPECT_FALSE(edit.document()->isRedoAvailable());
    ASSERT_TRUE(window->requestClose());
    // Compares bytes in the file's encoding, so a half-width form turned into another or a changed
    // line break would show here.
    EXPECT_EQ(itemBytes("メモ1"), Sjis(text));
}

TEST_F(FindInMemoTest, F3FromTheMemoUsesTheLastQueryWithTheFieldClosed) {
    startWith("猫 犬 猫 犬\r\n");
    // With no query yet, F3 opens the field.
    QTest::keyClick(memo(), Qt::Key_F3);
    EXPECT_TRUE(bar()->isVisible());
    typeQuery(QStringLiteral("犬"));
    // The two 犬 are at 2 and 6, which gives the positions in the steps that follow.
    EXPECT_EQ(selectionStart(), 2);
    QTest::keyClick(field(), Qt::Key_Escape);
    ASSERT_FALSE(bar()->isVisible());

    QTest::keyClick(memo(), Qt::Key_F3);
    EXPECT_EQ(selectionStart(), 6);
    EXPECT_FALSE(bar()->isVisible());
    QTest::keyClick(memo(), Qt::Key_F3, Qt::ShiftModifier);
    EXPECT_EQ(selectionStart(), 2);
    QTest::keyClick(memo(), Qt::Key_F3);
    QTest::keyClick(memo(), Qt::Key_F3);
    EXPECT_EQ(selectionStart(), 2) << "round from the end";
    // Going round with the field closed makes no sound; the beep is kept for a query without a
    // match.
    EXPECT_EQ(platform::Beep::count(), 0);

    // Other modifiers do nothing; Enter in the memo breaks the line as always.
    QTest::keyClick(memo(), Qt::Key_F3, Qt::ControlModifier);
    EXPECT_EQ(selectionStart(), 2);

    // With no match the memo stays as it is, and the closed field's message is a beep.
    select(0, 1);
    QTest::keyClick(memo(), Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(field()->text(), QStringLiteral("猫")) << "the selection is the query";
    clearQuery();
    typeQuery(QStringLiteral("鳥"));
    QTest::keyClick(field(), Qt::Key_Escape);
    // The selection is set anew so that the step starts from a known place, and its staying put
    // shows that nothing moved.
    select(0, 1);
    QTest::keyClick(memo(), Qt::Key_F3);
    EXPECT_EQ(selected(), QStringLiteral("猫"));
    // The count runs over the whole test, so 1 also shows that typing the unmatched query in the
    // open field did not beep.
    EXPECT_EQ(platform::Beep::count(), 1);
}

// A pasted line brings its line break along: a query pasted with line breaks at its ends finds
// the text between them.
TEST_F(FindInMemoTest, AQueryPastedWithLineBreaksAtItsEndsFindsTheTextBetween) {
    startWith("りんご\r\nみかん\r\nぶどう");
    openFind();
    for (const QString& pasted : {QStringLiteral("みかん\n"), QStringLiteral("\r\nみかん\r\n"),
                                  QStringLiteral("\nみかん")}) {
        SCOPED_TRACE(pasted.toStdString());
        // Drops the match of the round before. Otherwise a paste that found nothing would leave
        // みかん selected and the checks would still pass.
        putCaret(0);
        clearQuery();
        QApplication::clipboard()->setText(pasted);
        QTest::keyClick(field(), Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(selected(), QStringLiteral("みかん"));
        EXPECT_EQ(selectionStart(), 4);
    }
}

TEST_F(FindInMemoTest, OnlyASelectionOnOneLineBecomesTheQuery) {
    startWith("一行目\r\n二行目\r\n");
    openFind();
    typeQuery(QStringLiteral("行"));
    QTest::keyClick(field(), Qt::Key_Escape);

    // The break is at position 3, so 0 to 5 takes in the first line and two characters of the
    // second.
    select(0, 5);  // over a line break
    openFind();
    EXPECT_EQ(field()->text(), QStringLiteral("行")) << "the last query stays";
    EXPECT_EQ(field()->selectedText(), QStringLiteral("行")) << "selected, to be typed over";
    QTest::keyClick(field(), Qt::Key_Escape);

    select(4, 6);
    openFind();
    EXPECT_EQ(field()->text(), QStringLiteral("二行"));
    QTest::keyClick(field(), Qt::Key_Return);
    // The search steps on from the match at 4, finds nothing up to the end and comes back to the
    // same place, so the message is the sign that a step took place.
    EXPECT_EQ(selectionStart(), 4) << "the only match, found again by going round";
    EXPECT_EQ(message(), QStringLiteral("先頭に戻りました"));

    // Ctrl+F in the field selects its text and leaves the query as typed, though the match
    // in the memo reads otherwise.
    clearQuery();
    typeQuery(QStringLiteral("ギョウ"));
    EXPECT_EQ(message(), QStringLiteral("見つかりません"));
    // Selects 一行 on a single line, which would become the query if Ctrl+F were pressed in the
    // memo; pressed in the field it must not.
    select(0, 2);
    QTest::keyClick(field(), Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(field()->text(), QStringLiteral("ギョウ"));
    EXPECT_EQ(field()->selectedText(), QStringLiteral("ギョウ"));
    EXPECT_TRUE(field()->hasFocus());
}

TEST_F(FindInMemoTest, AHeldEnterOrF3StepsOnce) {
    struct Held {
        bool inField;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        HeldKeyReport report;
        // The match one step away from 2: 4 going forward, 0 going back. Repeats that stepped as
        // well would end elsewhere.
        int start;
    };
    const Held cases[] = {
        {true, Qt::Key_Return, Qt::NoModifier, HeldKeyReport::AsPairs, 4},
        {true, Qt::Key_Return, Qt::NoModifier, HeldKeyReport::AsPresses, 4},
        {true, Qt::Key_Return, Qt::ShiftModifier, HeldKeyReport::AsPairs, 0},
        {false, Qt::Key_F3, Qt::NoModifier, HeldKeyReport::AsPairs, 4},
        {false, Qt::Key_F3, Qt::ShiftModifier, HeldKeyReport::AsPresses, 0},
    };
    for (const Held& c : cases) {
        fresh();
        startWith("x x x x x x x x x x x x\r\n");
        // Just behind the first x, so the query lands on the second, at 2, with a match on either
        // side to step to.
        putCaret(1);
        openFind();
        typeQuery(QStringLiteral("x"));
        ASSERT_EQ(selectionStart(), 2);
        if (!c.inField)
            QTest::keyClick(field(), Qt::Key_Escape);
        // The cast gives both branches of the conditional the common type QWidget*.
        holdKey(c.inField ? static_cast<QWidget*>(field()) : memo(), c.key, c.modifiers, 12,
                c.report);
        EXPECT_EQ(selectionStart(), c.start);
    }
}

TEST_F(FindInMemoTest, TheFieldTakesItsPlaceUnderTheMemoAndGivesItBack) {
    startWith("text\r\n");
    window->resize(300, 260);
    const QRect memoBefore = memo()->geometry();
    openFind();
    const QRect memoOpen = memo()->geometry();
    const QRect barOpen = bar()->geometry();
    EXPECT_EQ(memoOpen.top(), memoBefore.top());
    // QRect::bottom() is top + height - 1, so the + 1 means that the bar begins on the very next
    // pixel row, without gap or overlap.
    EXPECT_EQ(barOpen.top(), memoOpen.bottom() + 1);
    EXPECT_EQ(barOpen.bottom(), memoBefore.bottom());
    EXPECT_EQ(barOpen.left(), memoOpen.left());
    EXPECT_EQ(barOpen.width(), memoOpen.width());
    EXPECT_GE(field()->height(), field()->minimumSizeHint().height());
    EXPECT_TRUE(window->rect().contains(barOpen));

    // Resized while the bar is open, as the layout must hold then too and not just at the moment
    // of opening.
    window->resize(360, 300);
    EXPECT_EQ(bar()->geometry().top(), memo()->geometry().bottom() + 1);
    EXPECT_EQ(bar()->width(), memo()->width());

    QTest::keyClick(field(), Qt::Key_Escape);
    // memoBefore belongs to the earlier window size, so the expected height is worked out from the
    // present one: 240 for a window 300 high.
    EXPECT_EQ(memo()->height(), window->height() - 60) << "the memo has its height back";
}

// In the window's designed size the field keeps room for a query of several characters, also
// while the message shows; the message is read whole, and the bar grows and shrinks with it.
TEST_F(FindInMemoTest, InTheDesignedSizeTheFieldKeepsRoomForTheQueryAndTheMessageShowsWhole) {
    startWith("text\r\n");
    openFind();
    // Measured while no message shows, to compare with once the message has come and gone.
    const int barHeight = bar()->height();
    typeQuery(QStringLiteral("見つからない言葉"));
    ASSERT_EQ(message(), QStringLiteral("見つかりません"));

    const QFontMetrics metrics(field()->font());
    EXPECT_GE(field()->width(), metrics.horizontalAdvance(QStringLiteral("見つからない")));
    const QLabel* messageLabel = Child<QLabel>(*window, "findMessage");
    // Measured in the label's own font, which need not be the field's.
    EXPECT_GE(messageLabel->width(), messageLabel->fontMetrics().horizontalAdvance(message()));
    EXPECT_TRUE(bar()->rect().contains(messageLabel->geometry()));
    EXPECT_TRUE(window->rect().contains(bar()->geometry()));
    EXPECT_EQ(bar()->geometry().top(), memo()->geometry().bottom() + 1);

    clearQuery();
    typeQuery(QStringLiteral("text"));
    EXPECT_TRUE(message().isEmpty());
    EXPECT_EQ(bar()->height(), barHeight) << "no room kept for a message that is not there";
    EXPECT_EQ(bar()->geometry().top(), memo()->geometry().bottom() + 1);
}

TEST_F(FindInMemoTest, TheMatchIsScrolledIntoView) {
    QByteArray text;
    for (int i = 0; i < 400; ++i)
        text += "行 " + QByteArray::number(i) + "\r\n";
    text += "最後\r\n";
    showItem("長い", Sjis(text.constData()));
    openFind();
    // Without this start at the top, the last check would not show that it was the search that
    // scrolled.
    ASSERT_EQ(memo()->verticalScrollBar()->value(), 0);
    typeQuery(QStringLiteral("最後"));
    EXPECT_EQ(selected(), QStringLiteral("最後"));
    // cursorRect() is in viewport coordinates, so it is compared with the viewport's rectangle and
    // not the memo's.
    const QRect caret = memo()->cursorRect();
    EXPECT_TRUE(memo()->viewport()->rect().contains(caret)) << "the match is in view";
    EXPECT_GT(memo()->verticalScrollBar()->value(), 0);
}

}  // namespace
