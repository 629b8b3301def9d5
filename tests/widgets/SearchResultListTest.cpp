// The lines of the search across items: the current row through new lines and moves, and what a
// row shows of a long line.

#include <gtest/gtest.h>

#include "storage/Cp932.h"
#include "support/TempFolder.h"
#include "widgets/SearchResultList.h"

namespace {

search::LineMatch Line(const char* item, qint32 number, const QString& text, qsizetype begin,
                       qsizetype end) {
    return {Sjis(item), number, text, {{begin, end}}};
}

QString RowText(const SearchResultList& list, int row) {
    return list.model()->index(row, 0).data().toString();
}

}  // namespace

TEST(SearchResultList, TheCurrentRowMovesWithinTheLinesAndStaysWhenMoreCome) {
    SearchResultList list;
    EXPECT_FALSE(list.currentResult().has_value());
    list.setResults({Line("a", 1, "cat", 0, 3), Line("b", 2, "a cat", 2, 5)});
    ASSERT_TRUE(list.currentResult().has_value());
    EXPECT_EQ(list.currentResult()->item, "a");  // the first line
    list.moveCurrent(+1);
    EXPECT_EQ(list.currentResult()->item, "b");

    list.appendResults({Line("c", 1, "cats", 0, 3), Line("d", 1, "cat", 0, 3)});
    EXPECT_EQ(list.resultCount(), 4);
    EXPECT_EQ(list.currentResult()->item, "b");  // kept
    struct Move {
        int steps;
        const char* item;
    };
    for (const Move& move : {Move{+10, "d"}, Move{-1, "c"}, Move{-10, "a"}, Move{+1, "b"}}) {
        list.moveCurrent(move.steps);
        EXPECT_EQ(list.currentResult()->item, move.item) << move.steps;
    }

    list.clearResults();
    EXPECT_FALSE(list.currentResult().has_value());
    list.moveCurrent(+1);  // nothing to move to
    EXPECT_FALSE(list.currentResult().has_value());
    list.appendResults({Line("e", 3, "cat", 0, 3)});
    EXPECT_EQ(list.currentResult()->item, "e");  // the first line of an empty list
}

// A row is the item's name and its line; a match far into a long line is shown with a little of
// what comes before it, after an ellipsis, and a character is never cut in two.
TEST(SearchResultList, ARowShowsTheMatchOfALongLine) {
    SearchResultList list;
    const QString longLine = QString(60, QLatin1Char('x')) + QStringLiteral("猫の話");
    const QString withPair =
        QString(43, QLatin1Char('y')) + QStringLiteral("😀") + QString(15, QLatin1Char('z')) + "猫";
    list.setResults({Line("short", 1, "a 猫", 2, 3), Line("long", 2, longLine, 60, 61),
                     Line("pair", 3, withPair, 60, 61)});
    EXPECT_EQ(RowText(list, 0), QStringLiteral("short: a 猫"));
    EXPECT_EQ(RowText(list, 1),
              QStringLiteral("long: …") + QString(16, QLatin1Char('x')) + QStringLiteral("猫の話"));
    // The cut falls on the second half of the emoji: the whole emoji is kept.
    EXPECT_EQ(RowText(list, 2), QStringLiteral("pair: …😀") + QString(15, QLatin1Char('z')) + "猫");
}
