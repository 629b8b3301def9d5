#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>
#include <optional>

// Conversion between code page 932 (Shift-JIS as Windows has it) and Unicode.
//
// Two kinds of conversion are offered:
//  - Lossless text conversion for memo text: every byte sequence decodes to a QString that
//    encodes back to exactly the same bytes. A byte that does not start a character with an
//    exact Unicode round trip (invalid bytes, lone lead bytes, the second copies of characters
//    that code page 932 holds twice) becomes one escape character U+F700 + byte.
//  - Strict conversion for names: only text whose every character has an exact round trip.
namespace cp932 {

// First of the 256 escape characters: U+F700 + byte value. The range lies in the private use
// area outside the code page's own user-defined characters (U+E000..U+E757).
inline constexpr char16_t kEscapeBase = 0xF700;

inline bool IsEscape(char16_t c) {
    return c >= kEscapeBase && c <= kEscapeBase + 0xFF;
}

// True for the bytes that start a double-byte character (0x81..0x9F, 0xE0..0xFC).
inline bool IsLeadByte(unsigned char b) {
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

// Lossless: Encode(Decode(bytes)) == bytes for every byte string.
QString Decode(QByteArrayView bytes);

// Escape characters become their byte; a character that code page 932 cannot hold becomes "?".
// The characters that Folded changes are written as the code page's own forms.
QByteArray Encode(QStringView text);

// Strict conversions: std::nullopt when some byte or character has no exact round trip.
std::optional<QString> DecodeStrict(QByteArrayView bytes);
std::optional<QByteArray> EncodeStrict(QStringView text);
// True when EncodeStrict(text) gives bytes; nothing is built to find out.
bool HasStrictForm(QStringView text);

// The text with the characters that other tables of the same code page (the JIS ones, which input
// methods on Linux follow) give in place of the code page's own written as the code page's own:
// U+301C, U+2212, U+2014, U+2016, U+00A2, U+00A3 and U+00AC become U+FF5E, U+FF0D, U+2015,
// U+2225, U+FFE0, U+FFE1 and U+FFE2. Everything else stays as it is.
QString Folded(QStringView text);
// The one character that Folded gives for c.
char16_t Folded(char16_t c);

// The text as the file will hold it, decoded again: the characters of Folded become the code
// page's own forms, and every other character that code page 932 cannot hold (escape characters
// included) is replaced by "?". What goes into the memo or a name passes this.
QString Representable(QStringView text);

// Number of bytes Encode(text) would give, without building it.
qsizetype EncodedLength(QStringView text);

// The conversions above use tables written from the platform's converter when the program is
// built, so they need no set-up at run time. This builds the same tables from the converter and
// discards them, so that the cost that this saves can be measured.
void BuildConversionTables();

}  // namespace cp932
