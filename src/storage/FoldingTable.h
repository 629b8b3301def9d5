#pragma once

#include <cstdint>

// The table of the search folding, written at build time by penoka_folding_table from ICU (see
// tools/GenerateFoldingTable.cpp). Folding.h is its reader.
namespace storage::fold::table {

inline constexpr int kPlaneCount = 17;
inline constexpr int kBlockSize = 256;
// The longest folding of one character, in UTF-16 units.
inline constexpr int kMaxMapping = 63;
// The katakana that a combining voiced mark (U+3099) or semi-voiced mark (U+309A) may join.
inline constexpr char16_t kComposeBase = 0x30A0;
inline constexpr int kComposeCount = 0x60;

// For each block of kBlockSize code points, its block in kStage2.
extern const uint16_t kStage1[kPlaneCount * 0x10000 / kBlockSize];
// Per code point: 0 when it folds to itself, otherwise (offset in kPool << 6) | length.
extern const uint32_t kStage2[];
extern const char16_t kPool[];
// kCompose[mark][base - kComposeBase]: the katakana that the base and the mark make, or 0.
extern const char16_t kCompose[2][kComposeCount];
// A hash of the whole table: whatever keeps text folded by an earlier table (the search index)
// knows by it that the folding changed.
extern const uint32_t kTableHash;

}  // namespace storage::fold::table
