// Finding text in the memo's document: the folding a Japanese reader expects, exactly the matched
// characters of the real text, the pieces of a long line searched as one line, and the folded
// chunks forgotten when the text changes.
#include <gtest/gtest.h>

#include <QRandomGenerator>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>

#include <optional>

#include "storage/Cp932.h"
#include "storage/Folding.h"
#include "widgets/MemoEdit.h"
#include "widgets/MemoFinder.h"

namespace fold = storage::fold;
using Direction = fold::Direction;

namespace {

// The document's characters of a match, with the joins of a long line's pieces left out.
QString Selected(QTextDocument& document, const MemoFinder::Found& found) {
    QTextCursor cursor(&document);
    cursor.setPosition(found.begin);
    cursor.setPosition(found.end, QTextCursor::KeepAnchor);
    return cursor.selectedText().remove(QChar::ParagraphSeparator);
}

TEST(MemoFinder, FoldsCaseWidthAndKanaAndSelectsExactlyTheCharactersMatched) {
    struct Case {
        const char* text;
        const char* query;
        int from;
        Direction direction;
        const char* selected;  // nullptr: no match
        int begin;
        bool wrapped;
    };
    const Case cases[] = {
        {"今日のﾒﾓと\nメモ帳", "めも", 0, Direction::Forward, "ﾒﾓ", 3, false},
        {"今日のﾒﾓと\nメモ帳", "めも", 4, Direction::Forward, "メモ", 7, false},
        {"今日のﾒﾓと\nメモ帳", "めも", 8, Direction::Forward, "ﾒﾓ", 3, true},
        {"今日のﾒﾓと\nメモ帳", "めも", 8, Direction::Backward, "メモ", 7, false},
        {"今日のﾒﾓと\nメモ帳", "めも", 7, Direction::Backward, "ﾒﾓ", 3, false},
        {"今日のﾒﾓと\nメモ帳", "めも", 3, Direction::Backward, "メモ", 7, true},
        {"xx ＡＢＣ yy", "abc", 0, Direction::Forward, "ＡＢＣ", 3, false},
        {"Penoka PENOKA", "pEnOkA", 1, Direction::Forward, "PENOKA", 7, false},
        // Two characters that fold to one: the selection takes both.
        {"ｶﾞｲﾄﾞ", "ガ", 0, Direction::Forward, "ｶﾞ", 0, false},
        {"ｶﾞｲﾄﾞ", "がいど", 0, Direction::Forward, "ｶﾞｲﾄﾞ", 0, false},
        {"ｶﾞｲﾄﾞ", "ど", 0, Direction::Forward, "ﾄﾞ", 3, false},
        {"ｶﾞｲﾄﾞ", "か", 0, Direction::Forward, nullptr, 0, false},
        // Characters outside the BMP are two units each, and matched whole.
        {"a𠮷野家𠮷", "𠮷", 0, Direction::Forward, "𠮷", 1, false},
        {"a𠮷野家𠮷", "𠮷", 2, Direction::Forward, "𠮷", 5, false},
        {"a𠮷野家𠮷", "𠮷野", 0, Direction::Forward, "𠮷野", 1, false},
        {"a𠮷野家𠮷", "𠮷", 5, Direction::Backward, "𠮷", 1, false},
        // A match never spans a line break, and a query with one finds nothing.
        {"ab\ncd", "bc", 0, Direction::Forward, nullptr, 0, false},
        {"ab\ncd", "b\nc", 0, Direction::Forward, nullptr, 0, false},
        {"abc", "", 0, Direction::Forward, nullptr, 0, false},
        {"abc", "x", 0, Direction::Forward, nullptr, 0, false},
        // The only match, found again from its own end by going round.
        {"one match", "match", 9, Direction::Forward, "match", 4, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " / " + c.query + " from " + std::to_string(c.from));
        QTextDocument document;
        document.setPlainText(QString::fromUtf8(c.text));
        MemoFinder finder(&document);
        const auto found = finder.find(QString::fromUtf8(c.query), c.from, c.direction);
        if (!c.selected) {
            EXPECT_FALSE(found.has_value());
            continue;
        }
        ASSERT_TRUE(found.has_value());
        EXPECT_EQ(Selected(document, *found), QString::fromUtf8(c.selected));
        EXPECT_EQ(found->begin, c.begin);
        EXPECT_EQ(found->wrapped, c.wrapped);
    }
}

// Words in every script the memo meets, in forms that fold together.
QString RandomText(QRandomGenerator& random, int characters) {
    static const QStringList words = QStringLiteral(
                                         "メモ めも ﾒﾓ ＡＢＣ abc ABC ガイド ｶﾞｲﾄﾞ がいど 会議 猫 "
                                         "𠮷野 Penoka ぺのか ﾍﾟﾉｶ x y z")
                                         .split(QLatin1Char(' '));
    QString text;
    while (text.size() < characters) {
        text += words[random.bounded(int(words.size()))];
        text += random.bounded(6) == 0 ? QLatin1Char('\n') : QLatin1Char(' ');
    }
    return text;
}

TEST(MemoFinder, FindsWhatASearchOfTheWholeFoldedTextFindsAcrossManyChunks) {
    QRandomGenerator random(20);
    QTextDocument document;
    // Several chunks: the first taken from the document one by one, the rest from all of its
    // characters at once.
    const QString text = RandomText(random, MemoFinder::kChunkCharacters * 6 + 1234);
    document.setPlainText(text);
    MemoFinder finder(&document);
    const fold::FoldedText whole = fold::FoldWithOrigins(text);
    const QStringList queries = {QStringLiteral("めも"),  QStringLiteral("がい"),
                                 QStringLiteral("𠮷野"),  QStringLiteral("ぺのか x"),
                                 QStringLiteral("ABC ﾒ"), QStringLiteral("猫 会議 猫")};
    for (int round = 0; round < 300; ++round) {
        const QString& query = queries[random.bounded(int(queries.size()))];
        const int from = int(random.bounded(int(text.size()) + 1));
        const Direction direction = random.bounded(2) ? Direction::Forward : Direction::Backward;
        SCOPED_TRACE(query.toStdString() + " from " + std::to_string(from));
        const auto expected = fold::Find(whole, fold::Fold(query), from, direction);
        const auto found = finder.find(query, from, direction);
        ASSERT_EQ(found.has_value(), expected.has_value());
        if (!found)
            continue;
        EXPECT_EQ(found->begin, expected->range.begin);
        EXPECT_EQ(found->end, expected->range.end);
        EXPECT_EQ(found->wrapped, expected->wrapped);
    }
}

TEST(MemoFinder, FindsAWordAcrossThePiecesOfALongLineAndTheEdgesOfChunks) {
    MemoEdit memo;
    // One line of several chunks, with the word at a piece's edge and at a chunk's edge (its
    // voiced mark ﾟ the first character of the piece after the chunk).
    QString line(MemoFinder::kChunkCharacters * 2 + 500, QLatin1Char('.'));
    const QString word = QStringLiteral("ﾍﾟﾉｶ");
    const qsizetype pieceEdge = MemoEdit::kPieceLength * 3 - 2;
    const qsizetype chunkEdge = MemoFinder::kChunkCharacters - 1;
    line.replace(pieceEdge, word.size(), word);
    line.replace(chunkEdge, word.size(), word);
    memo.setItemText(
        {cp932::Encode(QStringLiteral("前の行\r\n") + line + QStringLiteral("\r\n")), {}});
    QTextDocument& document = *memo.document();
    ASSERT_GT(document.blockCount(), 10) << "the line is held in pieces";
    MemoFinder finder(&document);

    const auto first = finder.find(QStringLiteral("ぺのか"), 0, Direction::Forward);
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(Selected(document, *first), word);
    const auto second = finder.find(QStringLiteral("ぺのか"), first->end, Direction::Forward);
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(Selected(document, *second), word);
    EXPECT_GT(second->begin, first->begin);
    const auto back = finder.find(QStringLiteral("ぺのか"), second->begin, Direction::Backward);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, *first);
    const auto around = finder.find(QStringLiteral("ぺのか"), second->end, Direction::Forward);
    ASSERT_TRUE(around.has_value());
    EXPECT_EQ(around->begin, first->begin);
    EXPECT_TRUE(around->wrapped);
}

// The toolkit's warnings while the finder works, kept for the test that looks at them.
QStringList& Warnings() {
    static QStringList warnings;
    return warnings;
}

TEST(MemoFinder, AsksTheDocumentForNoPositionBeyondItsEnd) {
    Warnings().clear();
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType type, const QMessageLogContext&, const QString& message) {
            if (type != QtDebugMsg && type != QtInfoMsg)
                Warnings().append(message);
        });
    for (const char* text : {"", "a", "abc\nabc\n", "ab\ncd"}) {
        QTextDocument document;
        document.setPlainText(QString::fromUtf8(text));
        MemoFinder finder(&document);
        for (int from = 0; from <= document.characterCount(); ++from) {
            finder.find(QStringLiteral("c"), from, Direction::Forward);
            finder.find(QStringLiteral("c"), from, Direction::Backward);
            finder.find(QStringLiteral("x"), from, Direction::Forward);
        }
    }
    qInstallMessageHandler(previous);
    EXPECT_TRUE(Warnings().isEmpty()) << Warnings().join(QLatin1Char('\n')).toStdString();
}

TEST(MemoFinder, ForgetsWhatItFoldedWhenTheTextChanges) {
    QRandomGenerator random(3);
    QTextDocument document;
    document.setPlainText(RandomText(random, MemoFinder::kChunkCharacters * 2) +
                          QStringLiteral("\n最後の語"));
    MemoFinder finder(&document);
    const auto before = finder.find(QStringLiteral("最後の語"), 0, Direction::Forward);
    ASSERT_TRUE(before.has_value());

    // Text put in before it moves it; text put in after the caret is found.
    QTextCursor cursor(&document);
    cursor.insertText(QStringLiteral("新しい語 "));
    const auto after = finder.find(QStringLiteral("最後の語"), 0, Direction::Forward);
    ASSERT_TRUE(after.has_value());
    EXPECT_EQ(after->begin, before->begin + 5);
    EXPECT_EQ(Selected(document, *after), QStringLiteral("最後の語"));
    const auto added = finder.find(QStringLiteral("あたらしい"), 0, Direction::Forward);
    EXPECT_FALSE(added.has_value()) << "新しい is not あたらしい";
    const auto inserted = finder.find(QStringLiteral("新しい語"), 1, Direction::Forward);
    ASSERT_TRUE(inserted.has_value());
    EXPECT_EQ(inserted->begin, 0);
    EXPECT_TRUE(inserted->wrapped);
}

TEST(MemoFinder, FoldsAheadInTheIdleTimeAndStartsOverAfterAnEdit) {
    QRandomGenerator random(4);
    QTextDocument document;
    document.setPlainText(RandomText(random, MemoFinder::kChunkCharacters * 5));
    MemoFinder finder(&document);
    EXPECT_FALSE(finder.allFolded());
    finder.foldAhead(document.characterCount() / 2);
    EXPECT_FALSE(finder.allFolded()) << "nothing is folded before the event loop runs";
    ASSERT_TRUE(QTest::qWaitFor([&] { return finder.allFolded(); }, 10000));

    QTextCursor(&document).insertText(QStringLiteral("x"));
    EXPECT_FALSE(finder.allFolded());
    const auto found = finder.find(QStringLiteral("x"), 0, Direction::Forward);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->begin, 0);
}

}  // namespace
