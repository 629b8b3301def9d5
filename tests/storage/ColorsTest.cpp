/*
 * Checks the conversion between colour values and their text in both directions, and the name
 * table both rely on. The table is first tested against itself, row by row; fixed cases then cover
 * values and texts outside it. Text that is neither a name nor an integer has to end in a
 * StorageError whose message quotes it.
 */
#include "storage/Colors.h"

#include <gtest/gtest.h>

#include <set>

#include "storage/StorageError.h"
#include "support/TempFolder.h"

using storage::ColorNameTable;
using storage::ColorToText;
using storage::ColorValue;
using storage::kColorNone;
using storage::StorageError;
using storage::TextToColor;

namespace {

constexpr ColorValue SystemColor(int n) {
    return storage::kSystemColorBase + n;
}

TEST(ColorNameTable, RowsReadDownTheFirstColumnPairThenTheSecond) {
    // These indices pin the order of the rows, which the loop below cannot notice, since its
    // checks hold in any order.
    EXPECT_STREQ(ColorNameTable[0].name, "clBlack");
    EXPECT_STREQ(ColorNameTable[15].name, "clWhite");
    EXPECT_STREQ(ColorNameTable[23].name, "clMenuText");
    EXPECT_STREQ(ColorNameTable[24].name, "clWindowText");
    EXPECT_STREQ(ColorNameTable[41].name, "clNone");

    // Every name and every value occurs once, so each row survives both conversions.
    std::set<ColorValue> values;
    for (const auto& row : ColorNameTable) {
        values.insert(row.value);
        EXPECT_EQ(ColorToText(row.value).toStdString(), row.name);
        EXPECT_EQ(TextToColor(row.name), row.value) << row.name;
    }
    // The set drops duplicates, so two rows sharing a value would leave it smaller than the table.
    EXPECT_EQ(values.size(), ColorNameTable.size());
}

// A name needs an exact match: 0x00FFFFFF is clWhite, but 0x00FFFFFE, one less, falls back to hex.
// Likewise system colour 0x18 has a name and 0x19 becomes $80000019.
TEST(ColorToText, NameOfTheTableOrDollarAndEightUpperCaseHexDigits) {
    const struct {
        ColorValue color;
        const char* text;
    } cases[] = {
        {8454143, "$0080FFFF"},
        {0x00FFFFFF, "clWhite"},
        {0x00FFFFFE, "$00FFFFFE"},
        {0x00000001, "$00000001"},
        {SystemColor(5), "clWindow"},
        {SystemColor(0x18), "clInfoBk"},
        {SystemColor(0x19), "$80000019"},
        {kColorNone, "clNone"},
        {-1, "$FFFFFFFF"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ColorToText(c.color).toStdString(), c.text) << "colour " << c.color;
}

// Decimal, $ hex in either letter case, a minus sign and leading blanks are all accepted:
// 16777215, $00FFFFFF and clwhite give the same value.
TEST(TextToColor, AcceptsNamesInAnyCaseAndIntegerTexts) {
    const struct {
        const char* text;
        ColorValue color;
    } cases[] = {
        {"clwhite", 0x00FFFFFF},
        {"CLWHITE", 0x00FFFFFF},
        {"$00FFFFFF", 0x00FFFFFF},
        {"16777215", 0x00FFFFFF},
        {"$0080ffff", 8454143},
        {"clNone", kColorNone},
        {"$1FFFFFFF", kColorNone},
        {"clWINDOW", SystemColor(5)},
        {"$80000005", SystemColor(5)},
        {"-1", -1},
        {"  12", 12},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TextToColor(c.text), c.color) << c.text;
        // What the settings file gets back is the table's name where there is one.
        EXPECT_EQ(TextToColor(ColorToText(TextToColor(c.text))), c.color) << c.text;
    }
    EXPECT_EQ(ColorToText(TextToColor("CLWHITE")).toStdString(), "clWhite");
    EXPECT_EQ(ColorToText(TextToColor("$1fffffff")).toStdString(), "clNone");
}

// Blanks are tolerated only in front: "12 " and "clWhite " fail. $100000000 needs 33 bits, one too
// many.
TEST(TextToColor, AnythingElseIsAConversionErrorNamingTheText) {
    const struct {
        QByteArray text;
        QString message;
    } cases[] = {
        {"0xFF", QStringLiteral("'0xFF' は整数ではありません")},
        {"", QStringLiteral("'' は整数ではありません")},
        {"clWhite ", QStringLiteral("'clWhite ' は整数ではありません")},
        {"cl White", QStringLiteral("'cl White' は整数ではありません")},
        {"12 ", QStringLiteral("'12 ' は整数ではありません")},
        {"$", QStringLiteral("'$' は整数ではありません")},
        {"$100000000", QStringLiteral("'$100000000' は整数ではありません")},
        {Sjis("赤"), QStringLiteral("'赤' は整数ではありません")},
    };
    for (const auto& c : cases) {
        try {
            const ColorValue color = TextToColor(c.text);
            // Reached only when nothing was thrown; the failure is recorded and the remaining
            // cases still run.
            ADD_FAILURE() << c.text.toStdString() << " gave the colour " << color;
        } catch (const StorageError& error) {
            EXPECT_EQ(error.message().toStdString(), c.message.toStdString());
        }
    }
}

}  // namespace
