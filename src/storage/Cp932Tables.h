#pragma once

#include <QtGlobal>
#include <array>
#include <memory>

// The lookup tables behind the code page 932 conversions (Cp932.h). The build asks the
// platform's converter about every byte and every two-byte code once and compiles the answers
// into the program; the conversions read them with no set-up at run time.
namespace cp932::tables {

// Marks "no entry" in the tables. It is neither a character of the code page nor a valid
// two-byte code (lead bytes end at 0xFC).
inline constexpr char16_t kNone = 0xFFFF;

struct Tables {
    // Every byte as the first byte of a sequence that is not a pair: its character when the byte
    // is a character of its own, else its escape character.
    std::array<char16_t, 256> single;
    // Two-byte codes (lead << 8 | trail): the character when the pair round-trips exactly, else
    // kNone (always for a first byte that is no lead byte).
    std::array<char16_t, 65536> pair;
    // One bit per two-byte code: set when `pair` holds a character. Small enough to stay in the
    // first-level cache, it decides where the next character starts.
    std::array<quint64, 65536 / 64> isPair;
    // Every UTF-16 unit: its bytes (one byte as the value < 0x100, two as lead << 8 | trail),
    // or kNone when the character has no exact form. Escape characters map to their byte.
    std::array<char16_t, 65536> encode;
};

// The tables as the platform's converter gives them now ("CP932" of iconv, or Windows' own code
// page 932). Ends the program when the platform has no such converter.
std::unique_ptr<Tables> BuildFromPlatform();

// The tables compiled into the program (written at build time from BuildFromPlatform).
const Tables& Compiled();

}  // namespace cp932::tables
