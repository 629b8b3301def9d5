/*
 * Turns colour values into settings text and back through one table of names. Reading tries the
 * names first, then an integer text, and throws when neither fits; writing looks for the value's
 * name and otherwise spells the number out. Both directions share the table, so changing a row
 * changes what is accepted as well as what is written.
 */
#include "storage/Colors.h"

#include "storage/Cp932.h"
#include "storage/SettingsFile.h"
#include "storage/StorageError.h"

namespace storage {

// No value occurs twice, so each one has a single name to be written as. The row count is also in
// the header's declaration: with a row too few, the last element would have a null name and value
// 0.
const std::array<ColorName, 42> ColorNameTable = {{
    {"clBlack", 0x00000000},
    {"clMaroon", 0x00000080},
    {"clGreen", 0x00008000},
    {"clOlive", 0x00008080},
    {"clNavy", 0x00800000},
    {"clPurple", 0x00800080},
    {"clTeal", 0x00808000},
    {"clGray", 0x00808080},
    {"clSilver", 0x00C0C0C0},
    {"clRed", 0x000000FF},
    {"clLime", 0x0000FF00},
    {"clYellow", 0x0000FFFF},
    {"clBlue", 0x00FF0000},
    {"clFuchsia", 0x00FF00FF},
    {"clAqua", 0x00FFFF00},
    {"clWhite", 0x00FFFFFF},
    {"clScrollBar", kSystemColorBase + 0x00},
    {"clBackground", kSystemColorBase + 0x01},
    {"clActiveCaption", kSystemColorBase + 0x02},
    {"clInactiveCaption", kSystemColorBase + 0x03},
    {"clMenu", kSystemColorBase + 0x04},
    {"clWindow", kSystemColorBase + 0x05},
    {"clWindowFrame", kSystemColorBase + 0x06},
    {"clMenuText", kSystemColorBase + 0x07},
    {"clWindowText", kSystemColorBase + 0x08},
    {"clCaptionText", kSystemColorBase + 0x09},
    {"clActiveBorder", kSystemColorBase + 0x0A},
    {"clInactiveBorder", kSystemColorBase + 0x0B},
    {"clAppWorkSpace", kSystemColorBase + 0x0C},
    {"clHighlight", kSystemColorBase + 0x0D},
    {"clHighlightText", kSystemColorBase + 0x0E},
    {"clBtnFace", kSystemColorBase + 0x0F},
    {"clBtnShadow", kSystemColorBase + 0x10},
    {"clGrayText", kSystemColorBase + 0x11},
    {"clBtnText", kSystemColorBase + 0x12},
    {"clInactiveCaptionText", kSystemColorBase + 0x13},
    {"clBtnHighlight", kSystemColorBase + 0x14},
    {"cl3DDkShadow", kSystemColorBase + 0x15},
    {"cl3DLight", kSystemColorBase + 0x16},
    {"clInfoText", kSystemColorBase + 0x17},
    {"clInfoBk", kSystemColorBase + 0x18},
    {"clNone", kColorNone},
}};

namespace {

char AsciiLower(char c) {
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

// The names are ASCII, so folding the ASCII letters is the whole of "without regard to case";
// other bytes must match exactly.
bool EqualIgnoringAsciiCase(QByteArrayView a, QByteArrayView b) {
    // Besides rejecting a mere beginning of a name, such as "clBtn", this keeps b[i] in range in
    // the loop below.
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (AsciiLower(a[i]) != AsciiLower(b[i]))
            return false;
    }
    return true;
}

}  // namespace

ColorValue TextToColor(QByteArrayView text) {
    for (const ColorName& row : ColorNameTable) {
        if (EqualIgnoringAsciiCase(text, row.name))
            return row.value;
    }
    // "0x" is not taken here: only decimal and "$" texts are colours.
    if (const std::optional<qint32> value = ParseIntegerText(text))
        return *value;
    // The settings bytes are code page 932, so they are decoded before going into the message.
    throw StorageError(QStringLiteral("'%1' は整数ではありません").arg(cp932::Decode(text)));
}

QByteArray ColorToText(ColorValue color) {
    for (const ColorName& row : ColorNameTable) {
        if (row.value == color)
            return row.name;
    }
    // The cast keeps system colours, which are negative as qint32, to eight digits:
    // kSystemColorBase + 0x19 gives "$80000019". Small values are filled up with zeros: 0x000A0B0C
    // goes from "a0b0c" to "$000A0B0C".
    return '$' +
           QByteArray::number(static_cast<quint32>(color), 16).toUpper().rightJustified(8, '0');
}

}  // namespace storage
