#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <array>

// Colour values as the settings file keeps them: a signed 32-bit integer whose top byte 0 gives
// an RGB colour (red in the low byte), $80000000 + n the desktop's system colour n, and
// $1FFFFFFF no colour at all.
namespace storage {

using ColorValue = qint32;

inline constexpr ColorValue kColorNone = 0x1FFFFFFF;
inline constexpr ColorValue kSystemColorBase = qint32(0x80000000u);

struct ColorName {
    const char* name;
    ColorValue value;
};

// 42 rows; both searches start at the top.
extern const std::array<ColorName, 42> ColorNameTable;

// A name of the table (any case) or an integer text in decimal or with "$".
// Throws StorageError "'<text>' は整数ではありません" for anything else, the empty text included.
ColorValue TextToColor(QByteArrayView text);

// The table's name for the value, or "$" and eight upper-case hexadecimal digits.
QByteArray ColorToText(ColorValue color);

}  // namespace storage
