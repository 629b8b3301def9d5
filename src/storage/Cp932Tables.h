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

// Entries per page of the two-level tables: one for every value of the low byte.
inline constexpr int kPageSize = 256;

// The tables with one entry for every code, as the converter is asked.
struct FlatTables {
    // Every byte as the first byte of a sequence that is not a pair: its character when the byte
    // is a character of its own, else its escape character.
    std::array<char16_t, 256> single;
    // Two-byte codes (lead << 8 | trail): the character when the pair round-trips exactly, else
    // kNone (always for a first byte that is no lead byte).
    std::array<char16_t, 65536> pair;
    // One bit per two-byte code: set when `pair` holds a character.
    std::array<quint64, 65536 / 64> isPair;
    // Every UTF-16 unit: its bytes (one byte as the value < 0x100, two as lead << 8 | trail),
    // or kNone when the character has no exact form. Escape characters map to their byte.
    std::array<char16_t, 65536> encode;
};

// Room for the pages of Tables: code page 932 fills 53 pages for its pairs (the lead bytes with
// characters) and 107 for the UTF-16 units it holds, and one page of kNone stands for all the
// rest. Compact ends the program when a converter's tables need more.
inline constexpr int kPageCapacity = 168;

// The tables the conversions read: `single` and `isPair` as in FlatTables, `pair` and `encode`
// in two levels. The high byte of the code or unit picks a page of 256 entries and the low byte
// the entry; page 0 is all kNone and stands for every high byte without an entry (most of them),
// so the program holds, and reads, the used pages only.
struct Tables {
    std::array<char16_t, 256> single;
    // Small enough to stay in the first-level cache, it decides where the next character starts.
    std::array<quint64, 65536 / 64> isPair;
    // Where in `pages` the page for every lead byte starts, and that for every high byte of a
    // UTF-16 unit (a multiple of kPageSize).
    std::array<quint16, 256> pairStart;
    std::array<quint16, 256> encodeStart;
    // The pages in use: pageCount of them, the rest zero and never read.
    int pageCount;
    std::array<char16_t, kPageCapacity * kPageSize> pages;

    // FlatTables::pair[lead << 8 | trail].
    char16_t pair(uchar lead, uchar trail) const { return pages[size_t(pairStart[lead]) + trail]; }
    char16_t pair(char16_t code) const { return pair(uchar(code >> 8), uchar(code)); }
    // FlatTables::encode[c].
    char16_t encode(char16_t c) const { return pages[size_t(encodeStart[c >> 8]) + uchar(c)]; }
};
static_assert(kPageCapacity * kPageSize <= 65536, "page starts are 16 bits");

// The tables as the platform's converter gives them now ("CP932" of iconv, or Windows' own code
// page 932). Ends the program when the platform has no such converter.
std::unique_ptr<FlatTables> FlatFromPlatform();

// The two-level form of the flat tables: the pages in the order of their first use, pair pages
// (by lead byte) first.
// Ends the program when they need more than kPageCapacity pages.
std::unique_ptr<Tables> Compact(const FlatTables& flat);

// Compact(*FlatFromPlatform()).
std::unique_ptr<Tables> BuildFromPlatform();

// The tables compiled into the program (written at build time from BuildFromPlatform).
const Tables& Compiled();

}  // namespace cp932::tables
