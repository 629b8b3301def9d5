#include <gtest/gtest.h>

#include <QRandomGenerator>

#include <algorithm>
#include <memory>
#include <vector>

#include "storage/Cp932.h"
#include "storage/Cp932Tables.h"

namespace {

QByteArray Bytes(std::initializer_list<int> values) {
    QByteArray bytes;
    for (int v : values)
        bytes.append(char(v));
    return bytes;
}

QString Chars(std::initializer_list<char16_t> units) {
    QString text;
    for (char16_t u : units)
        text.append(QChar(u));
    return text;
}

QString Escape(int byte) {
    return QString(QChar(char16_t(cp932::kEscapeBase + byte)));
}

// Pairs of Windows' own table for code page 932 that a converter following another Shift-JIS
// table gets wrong, plus a few plain ones.
struct KnownPair {
    QByteArray bytes;
    char16_t unit;
};

const KnownPair kKnownPairs[] = {
    {Bytes({0x41}), u'A'},         {Bytes({0x5C}), u'\\'},  // backslash, not the yen sign
    {Bytes({0x7E}), u'~'},                                  // tilde, not the overline
    {Bytes({0xB1}), 0xFF71},                                // half-width katakana ｱ
    {Bytes({0x82, 0xA0}), 0x3042},                          // あ
    {Bytes({0x83, 0x5C}), 0x30BD},                          // ソ, whose second byte is a backslash
    {Bytes({0x81, 0x60}), 0xFF5E},                          // full-width tilde, not the wave dash
    {Bytes({0x81, 0x5F}), 0xFF3C},                          // full-width backslash
    {Bytes({0x81, 0x7C}), 0xFF0D},  // full-width hyphen-minus, not the minus sign
    {Bytes({0x81, 0x91}), 0xFFE0},  // full-width cent sign, not the cent sign
    {Bytes({0x81, 0xCA}), 0xFFE2},  // full-width not sign
    {Bytes({0x81, 0xE0}), 0x2252},  // approximately equal, not NEC row 13's copy 0x8790
    {Bytes({0x87, 0x40}), 0x2460},  // circled digit one (NEC row 13)
    {Bytes({0xFA, 0x40}), 0x2170},  // small roman numeral one (IBM extension)
    {Bytes({0xFA, 0x5C}), 0x7E8A},  // 纊: the IBM copy wins over the NEC-selected 0xED40
    {Bytes({0xF0, 0x40}), 0xE000},  // first user-defined character
    {Bytes({0x88, 0x9F}), 0x4E9C},  // 亜
};

}  // namespace

TEST(Cp932, KnownPairsOfWindowsTableConvertBothWays) {
    for (const KnownPair& pair : kKnownPairs) {
        const QString text(QChar(pair.unit));
        SCOPED_TRACE(QByteArray(pair.bytes.toHex(' ')).constData());
        EXPECT_EQ(cp932::Decode(pair.bytes), text);
        EXPECT_EQ(cp932::DecodeStrict(pair.bytes), text);
        EXPECT_EQ(cp932::Encode(text), pair.bytes);
        EXPECT_EQ(cp932::EncodeStrict(text), pair.bytes);
        EXPECT_TRUE(cp932::HasStrictForm(text));
        EXPECT_EQ(cp932::EncodedLength(text), pair.bytes.size());
    }
}

TEST(Cp932, EveryByteStringRoundTripsThroughDecodeAndEncode) {
    for (int b = 0; b < 256; ++b) {
        const QByteArray bytes(1, char(b));
        ASSERT_EQ(cp932::Encode(cp932::Decode(bytes)), bytes) << "byte " << b;
    }
    for (int lead = 0; lead < 256; ++lead) {
        for (int trail = 0; trail < 256; ++trail) {
            const QByteArray bytes = Bytes({lead, trail});
            const QString text = cp932::Decode(bytes);
            ASSERT_EQ(cp932::Encode(text), bytes) << lead << " " << trail;
            ASSERT_EQ(cp932::EncodedLength(text), 2);
        }
    }
    QRandomGenerator random(932);
    for (int round = 0; round < 200; ++round) {
        QByteArray bytes(random.bounded(1, 400), Qt::Uninitialized);
        for (char& c : bytes)
            c = char(random.bounded(256));
        ASSERT_EQ(cp932::Encode(cp932::Decode(bytes)), bytes) << bytes.toHex().constData();
    }
}

TEST(Cp932, DecodedPairIsOneCharacterExactlyWhenItRoundTripsStrictly) {
    int exactPairs = 0;
    for (int lead = 0x81; lead <= 0xFC; ++lead) {
        if (!cp932::IsLeadByte(uchar(lead)))
            continue;
        for (int trail = 0x40; trail <= 0xFC; ++trail) {
            const QByteArray bytes = Bytes({lead, trail});
            const QString text = cp932::Decode(bytes);
            const bool exact = text.size() == 1 && !cp932::IsEscape(text[0].unicode());
            ASSERT_EQ(cp932::DecodeStrict(bytes).has_value(), exact);
            if (exact) {
                ++exactPairs;
                ASSERT_EQ(cp932::EncodeStrict(text), bytes);
            }
        }
    }
    // Windows' table: JIS X 0208 (6879), NEC row 13 (83), the NEC-selected IBM extensions (374)
    // and the IBM extensions (388), less the second copies (374 NEC-selected, 9 in NEC row 13,
    // 15 among the IBM extensions), and the 1880 user-defined characters.
    EXPECT_EQ(exactPairs, 6879 + 83 + 374 + 388 - 374 - 9 - 15 + 1880);
}

TEST(Cp932, BytesWithoutExactCharacterDecodeToEscapes) {
    struct Case {
        const char* what;
        QByteArray bytes;
        QString text;
    };
    const Case cases[] = {
        {"0x80", Bytes({0x80}), Escape(0x80)},
        {"0xA0", Bytes({0xA0}), Escape(0xA0)},
        {"0xFD..0xFF", Bytes({0xFD, 0xFE, 0xFF}), Escape(0xFD) + Escape(0xFE) + Escape(0xFF)},
        {"lone lead byte at the end", Bytes({'a', 0x82}), QStringLiteral("a") + Escape(0x82)},
        {"lead byte before an invalid trail", Bytes({0x82, 0x20}),
         Escape(0x82) + QStringLiteral(" ")},
        {"undefined pair", Bytes({0x85, 0x40}), Escape(0x85) + QStringLiteral("@")},
        {"NEC-selected copy of an IBM character", Bytes({0xED, 0x40}),
         Escape(0xED) + QStringLiteral("@")},
        {"NEC-selected copy of the not sign", Bytes({0xEE, 0xF9}), Escape(0xEE) + Escape(0xF9)},
        {"IBM copy of the not sign", Bytes({0xFA, 0x54}), Escape(0xFA) + QStringLiteral("T")},
        {"NEC row 13 copy of a JIS character", Bytes({0x87, 0x90}), Escape(0x87) + Escape(0x90)},
        {"escape followed by a pair", Bytes({0xFF, 0x82, 0xA0}), Escape(0xFF) + Chars({0x3042})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(cp932::Decode(c.bytes), c.text);
        EXPECT_EQ(cp932::DecodeStrict(c.bytes), std::nullopt);
        EXPECT_EQ(cp932::Encode(c.text), c.bytes);
        EXPECT_EQ(cp932::EncodeStrict(c.text), std::nullopt);
        EXPECT_FALSE(cp932::HasStrictForm(c.text));
    }
}

TEST(Cp932, CharactersWithoutCodePageFormEncodeToQuestionMark) {
    struct Case {
        const char* what;
        QString text;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"emoji (surrogate pair) is one character", QStringLiteral("a😀b"), "a?b"},
        {"yen sign", Chars({0x00A5}), "?"},
        {"lone high surrogate", Chars({0xD83D, u'x'}), "?x"},
        {"lone low surrogate", Chars({0xDE00}), "?"},
        {"Latin small e with acute", QStringLiteral("é"), "?"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(cp932::Encode(c.text), c.bytes);
        EXPECT_EQ(cp932::EncodedLength(c.text), c.bytes.size());
        EXPECT_EQ(cp932::EncodeStrict(c.text), std::nullopt);
        EXPECT_FALSE(cp932::HasStrictForm(c.text));
    }
}

TEST(Cp932, JisFormsBecomeTheCodePagesOwn) {
    struct Case {
        char16_t jis;  // as the JIS tables and Linux input methods have it
        char16_t own;  // as code page 932 holds it
        QByteArray bytes;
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
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.jis));
        const QString jis = QStringLiteral("a") + QChar(c.jis) + QStringLiteral("b");
        const QString own = QStringLiteral("a") + QChar(c.own) + QStringLiteral("b");
        EXPECT_EQ(cp932::Folded(jis), own);
        EXPECT_EQ(cp932::Representable(jis), own);
        EXPECT_EQ(cp932::Encode(jis), "a" + c.bytes + "b");
        EXPECT_EQ(cp932::EncodedLength(jis), 4);
        EXPECT_EQ(cp932::Decode(c.bytes), QString(QChar(c.own)));
        // Exact conversions stay exact: the JIS form does not come back from the bytes.
        EXPECT_EQ(cp932::EncodeStrict(jis), std::nullopt);
        EXPECT_EQ(cp932::EncodeStrict(own), "a" + c.bytes + "b");
    }
    // Everything else stays as it is.
    const QString others = QStringLiteral("～－―∥￠￡￢\u00A5\u2015abc");
    EXPECT_EQ(cp932::Folded(others), others);
}

TEST(Cp932, RepresentableReplacesWhatTheFileCannotHoldByQuestionMarks) {
    EXPECT_EQ(cp932::Representable(QStringLiteral("メモ😀")), QStringLiteral("メモ?"));
    EXPECT_EQ(cp932::Representable(Chars({0x00A5, u'1'})), QStringLiteral("?1"));
    EXPECT_EQ(cp932::Representable(Escape(0x82) + QStringLiteral("x")), QStringLiteral("?x"));
    const QString plain = QStringLiteral("ｱｲｳ abc\r\n亜～ⅰ\\~\t");
    EXPECT_EQ(cp932::Representable(plain), plain);
}

TEST(Cp932, MixedTextEncodesWithLengthsAndDecodesBack) {
    const QString text = QStringLiteral("メモ1: ｱｲｳ\r\n～ⅰ");
    const QByteArray bytes = cp932::Encode(text);
    EXPECT_EQ(bytes, Bytes({0x83, 0x81, 0x83, 0x82, '1', ':', ' ', 0xB1, 0xB2, 0xB3, '\r', '\n',
                            0x81, 0x60, 0xFA, 0x40}));
    EXPECT_EQ(cp932::EncodedLength(text), bytes.size());
    EXPECT_EQ(cp932::Decode(bytes), text);
    EXPECT_EQ(cp932::DecodeStrict(bytes), text);
    EXPECT_EQ(cp932::Decode(QByteArrayView()), QString());
    EXPECT_EQ(cp932::EncodeStrict(QString()), QByteArray());
}

TEST(Cp932, SingleBytesAreCharactersForAsciiAndHalfWidthKatakanaOnly) {
    for (int b = 0; b < 256; ++b) {
        const QByteArray bytes(1, char(b));
        const bool character = b < 0x80 || (b >= 0xA1 && b <= 0xDF);
        const QString text = cp932::Decode(bytes);
        ASSERT_EQ(cp932::IsEscape(text[0].unicode()), !character) << "byte " << b;
        ASSERT_EQ(cp932::DecodeStrict(bytes).has_value(), character) << "byte " << b;
    }
    EXPECT_EQ(cp932::Decode("\xDF"), Chars({0xFF9F}));
}

// The tables compiled into the program are the platform's converter's own, entry by entry: the
// first entry that differs is named.
TEST(Cp932, CompiledTablesAreThoseOfThePlatformsConverter) {
    const auto flat = cp932::tables::FlatFromPlatform();
    const auto expected = cp932::tables::Compact(*flat);
    const cp932::tables::Tables& compiled = cp932::tables::Compiled();
    const auto expectSame = [](const char* name, const auto& actual, const auto& expected) {
        ASSERT_EQ(actual.size(), expected.size()) << name;
        const auto [a, e] = std::mismatch(actual.begin(), actual.end(), expected.begin());
        if (a != actual.end()) {
            ADD_FAILURE() << name << "[0x" << std::hex << (a - actual.begin()) << "] is 0x"
                          << quint64(*a) << ", the converter gives 0x" << quint64(*e);
        }
    };
    // Every lookup, as the conversions make it.
    std::vector<char16_t> pair(65536);
    std::vector<char16_t> encode(65536);
    for (unsigned code = 0; code < 65536; ++code) {
        pair[code] = compiled.pair(char16_t(code));
        encode[code] = compiled.encode(char16_t(code));
    }
    expectSame("single", compiled.single, flat->single);
    expectSame("pair", pair, flat->pair);
    expectSame("isPair", compiled.isPair, flat->isPair);
    expectSame("encode", encode, flat->encode);
    // The same pages, in the same places, as the platform's tables give them now.
    expectSame("pairStart", compiled.pairStart, expected->pairStart);
    expectSame("encodeStart", compiled.encodeStart, expected->encodeStart);
    EXPECT_EQ(compiled.pageCount, expected->pageCount);
    expectSame("pages", compiled.pages, expected->pages);
}

// The two-level tables give every entry of the flat ones and hold one page per high byte with an
// entry, plus the one page of kNone all other high bytes share.
TEST(Cp932, CompactTablesHoldTheUsedPagesOnly) {
    using cp932::tables::kNone;
    using cp932::tables::kPageSize;
    const auto usedPages = [](const std::array<char16_t, 65536>& entries) {
        int used = 0;
        for (int high = 0; high < 256; ++high) {
            const auto page = entries.begin() + high * kPageSize;
            used += std::any_of(page, page + kPageSize, [](char16_t c) { return c != kNone; });
        }
        return used;
    };
    const auto expectLookups = [](const cp932::tables::FlatTables& flat,
                                  const cp932::tables::Tables& t) {
        for (unsigned code = 0; code < 65536; ++code) {
            ASSERT_EQ(t.pair(char16_t(code)), flat.pair[code]) << "pair " << code;
            ASSERT_EQ(t.encode(char16_t(code)), flat.encode[code]) << "encode " << code;
        }
        EXPECT_EQ(t.single, flat.single);
        EXPECT_EQ(t.isPair, flat.isPair);
    };

    // A few entries at the edges of their pages, two of them in one page.
    auto few = std::make_unique<cp932::tables::FlatTables>();
    few->single.fill(u'x');
    few->isPair.fill(0);
    few->pair.fill(kNone);
    few->encode.fill(kNone);
    few->pair[0x8140] = 0x3000;
    few->pair[0x81FF] = 0x3001;
    few->pair[0xFC00] = 0x3002;
    few->encode[0x0000] = 0x0000;
    few->encode[0x30FF] = 0x8396;
    few->isPair[0x8140 / 64] = quint64(1) << (0x8140 % 64);
    const auto compactFew = cp932::tables::Compact(*few);
    expectLookups(*few, *compactFew);
    EXPECT_EQ(compactFew->pageCount, 1 + 2 + 2);
    EXPECT_EQ(compactFew->pairStart[0x82], 0);
    EXPECT_EQ(compactFew->encodeStart[0x31], 0);

    // The platform's tables.
    const auto flat = cp932::tables::FlatFromPlatform();
    const auto compact = cp932::tables::Compact(*flat);
    expectLookups(*flat, *compact);
    EXPECT_EQ(compact->pageCount, 1 + usedPages(flat->pair) + usedPages(flat->encode));
}
