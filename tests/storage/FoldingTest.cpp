#include <gtest/gtest.h>

#include "storage/Folding.h"

namespace fold = storage::fold;

namespace {

struct Case {
    const char16_t* text;
    const char16_t* sameAs;  // folds to the same text
};

std::string Utf8(QStringView text) {
    return text.toString().toStdString();
}

}  // namespace

TEST(FoldingTest, WidthCaseAndKanaFoldToOneForm) {
    const Case cases[] = {
        {u"ＡＢＣ", u"abc"},
        {u"ABC", u"abc"},
        {u"ａｂｃ", u"ＡＢＣ"},
        {u"１２３", u"123"},
        {u"めも", u"メモ"},
        {u"ﾒﾓ", u"めも"},
        {u"ｶﾞ", u"ガ"},
        {u"ｶﾞ", u"が"},
        {u"ﾊﾟﾝ", u"ぱん"},
        {u"ｳﾞｧｲｵﾘﾝ", u"ヴァイオリン"},
        {u"ゔ", u"ヴ"},
        {u"ﾜﾞ", u"ヷ"},
        {u"わ\u3099", u"ヷ"},
        {u"か\u3099", u"が"},
        {u"ゝゞ", u"ヽヾ"},
        {u"ｰ", u"ー"},
        {u"｡｢｣､", u"。「」、"},
        {u"Straße", u"STRASSE"},
        {u"ΣΟΦΊΑ", u"σοφία"},
        {u"①", u"1"},
        {u"㌔", u"キロ"},
        {u"\U0001D400", u"a"},  // mathematical bold capital A, beyond the basic plane
        {u"会議", u"会議"},
        // What input methods type (the JIS forms) and what code page 932 files hold.
        {u"\u301C", u"\uFF5E"},      // wave dash, fullwidth tilde
        {u"1\u22122", u"1\uFF0D2"},  // minus sign, fullwidth hyphen-minus
        {u"\u2014", u"\u2015"},      // em dash, horizontal bar
        {u"\u2016", u"\u2225"},      // double vertical line, parallel to
        {u"\u00A2\u00A3\u00AC", u"\uFFE0\uFFE1\uFFE2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Utf8(QStringView(c.text)) + " / " + Utf8(QStringView(c.sameAs)));
        EXPECT_EQ(fold::Fold(QStringView(c.text)), fold::Fold(QStringView(c.sameAs)));
    }
}

TEST(FoldingTest, DifferentTextStaysDifferent) {
    const Case cases[] = {
        {u"か", u"が"},                      // voiced and unvoiced kana
        {u"ハ", u"パ"},                      // the semi-voiced mark counts
        {u"ア", u"ァ"},                      // small kana
        {u"カ゛", u"ガ"},                    // the spacing voiced mark is a character of its own
        {u"ー", u"-"},                       // the long vowel mark is no hyphen
        {u"猫", u"描"},   {u"\u00AD", u""},  // a soft hyphen is kept, not dropped
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Utf8(QStringView(c.text)) + " / " + Utf8(QStringView(c.sameAs)));
        EXPECT_NE(fold::Fold(QStringView(c.text)), fold::Fold(QStringView(c.sameAs)));
    }
    EXPECT_EQ(fold::Fold(u"゛"), QStringLiteral("゛"));
}

TEST(FoldingTest, FoldingFoldedTextChangesNothing) {
    const char16_t* texts[] = {
        u"ＡＢＣａｂｃ", u"ｶﾞｷﾞｸﾞｹﾞｺﾞﾊﾟﾋﾟ",      u"ﾞﾟｶﾞﾞ", u"Straßeﬁ", u"㍻㌔①Ⅻ",
        u"ゝゞヽヾ",     u"\U0001D400\U0001F600"};
    for (const char16_t* text : texts) {
        SCOPED_TRACE(Utf8(QStringView(text)));
        const QString once = fold::Fold(QStringView(text));
        EXPECT_EQ(fold::Fold(once), once);
    }
}

// The way back: a match in the folded text selects exactly the characters it came from.
TEST(FoldingTest, OriginsLeadBackToWholeCharacters) {
    const fold::FoldedText folded = fold::FoldWithOrigins(u"aｶﾞｲﾄﾞß\U0001D400x");
    // a ガ イ ド s s a x
    EXPECT_EQ(folded.text, QStringLiteral("aガイドssax"));
    EXPECT_EQ(folded.origins, (std::vector<qint32>{0, 1, 3, 4, 6, 6, 7, 9, 10}));
    struct Range {
        qsizetype begin, end;
        fold::SourceRange source;
    };
    const Range ranges[] = {
        {1, 2, {1, 3}},                   // ガ: ｶ and its mark
        {1, 4, {1, 6}},                   // ガイド
        {4, 5, {6, 7}},                   // one s of ß: the whole ß
        {5, 6, {6, 7}},  {6, 7, {7, 9}},  // the surrogate pair
        {7, 8, {9, 10}},                  // the last character
        {0, 8, {0, 10}},
    };
    for (const Range& r : ranges) {
        SCOPED_TRACE(r.begin);
        EXPECT_EQ(fold::ToSource(folded, r.begin, r.end), r.source);
    }
    EXPECT_EQ(fold::ToFolded(folded, 0), 0);
    EXPECT_EQ(fold::ToFolded(folded, 2), 2);  // inside ｶﾞ: the next character
    EXPECT_EQ(fold::ToFolded(folded, 10), 8);
}

TEST(FoldingTest, FindGoesForwardAndBackAndWrapsAround) {
    // 0123456789...
    const QString text = QStringLiteral("今日はﾒﾓとメモとめも");
    const fold::FoldedText folded = fold::FoldWithOrigins(text);
    const QString query = fold::Fold(u"めも");
    using fold::Direction;
    struct Step {
        qsizetype from;
        Direction direction;
        bool wrap;
        std::optional<fold::Match> match;
    };
    const Step steps[] = {
        {0, Direction::Forward, true, fold::Match{{3, 5}, false}},
        {3, Direction::Forward, true, fold::Match{{3, 5}, false}},
        {4, Direction::Forward, true, fold::Match{{6, 8}, false}},
        {8, Direction::Forward, true, fold::Match{{9, 11}, false}},
        {10, Direction::Forward, true, fold::Match{{3, 5}, true}},
        {10, Direction::Forward, false, std::nullopt},
        {11, Direction::Backward, true, fold::Match{{9, 11}, false}},
        {9, Direction::Backward, true, fold::Match{{6, 8}, false}},
        {3, Direction::Backward, true, fold::Match{{9, 11}, true}},
        {3, Direction::Backward, false, std::nullopt},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.from);
        EXPECT_EQ(fold::Find(folded, query, step.from, step.direction, step.wrap), step.match);
    }
    EXPECT_EQ(fold::Find(folded, fold::Fold(u"ﾈｺ"), 0, Direction::Forward), std::nullopt);
    EXPECT_EQ(fold::Find(folded, QString(), 0, Direction::Forward), std::nullopt);

    // One match only: found again from after itself, as a wrap.
    const fold::FoldedText one = fold::FoldWithOrigins(u"xＡＢＣy");
    EXPECT_EQ(fold::Find(one, fold::Fold(u"abc"), 4, Direction::Forward),
              (fold::Match{{1, 4}, true}));
    EXPECT_EQ(fold::Find(one, fold::Fold(u"abc"), 1, Direction::Backward),
              (fold::Match{{1, 4}, true}));

    // Found backward from the start: the last one, also when it is a zero character.
    const fold::FoldedText zeros = fold::FoldWithOrigins(QStringView(u"a\0b\0c", 5));
    EXPECT_EQ(fold::Find(zeros, QStringView(u"\0", 1), 0, Direction::Backward),
              (fold::Match{{3, 4}, true}));
}
