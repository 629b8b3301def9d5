// Writes the table of the search folding, computed with ICU, as a C++ source file that defines
// the arrays declared in storage/FoldingTable.h. The build runs it and compiles its output into
// the storage library:
//   penoka_folding_table <output.cpp>
//
// Each character is folded as ICU's NFKC_Casefold folds it (full-width and half-width forms,
// compatibility forms and letter case), and then hiragana become katakana. A character that
// NFKC_Casefold removes (a default-ignorable one) stays itself, and so do the spacing voiced
// marks ゛ and ゜, which NFKC would turn into a space and a combining mark. A JIS form that input
// methods type for a character of code page 932 (storage/JisForms.h: 〜 for ～, − for －) folds as
// the code page's own form, which the memo's files give. The folding is applied
// again to its own result until nothing changes, so that folding folded text changes nothing.
// The half-width voiced marks fold to the combining ones; a combining mark after the katakana it
// can join is joined with it (ｶﾞ, カ゛ written with U+3099): the second table holds those pairs.
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <array>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "storage/FoldingTable.h"
#include "storage/JisForms.h"
#include "storage/tools/WriteOutput.h"

namespace {

using storage::fold::table::kBlockSize;
using storage::fold::table::kComposeBase;
using storage::fold::table::kComposeCount;
using storage::fold::table::kMaxMapping;
using storage::fold::table::kPlaneCount;

std::u16string ToU16(const icu::UnicodeString& s) {
    return std::u16string(reinterpret_cast<const char16_t*>(s.getBuffer()), size_t(s.length()));
}

// Hiragana to katakana.
char16_t KanaFold(char16_t c) {
    if (c >= 0x3041 && c <= 0x3096)
        return char16_t(c + 0x60);
    if (c == 0x309D || c == 0x309E)  // ゝ ゞ
        return char16_t(c + 0x60);
    return c;
}

std::u16string ToUtf16(UChar32 c) {
    icu::UnicodeString s(c);
    return ToU16(s);
}

void Append(std::string& out, unsigned long long value, int digits, int column, int perLine) {
    char number[32];
    std::snprintf(number, sizeof number, "0x%0*llX,", digits, value);
    if (column % perLine == 0)
        out += "    ";
    out += number;
    out += column % perLine == perLine - 1 ? "\n" : " ";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output.cpp>\n", argv[0]);
        return 2;
    }
    UErrorCode error = U_ZERO_ERROR;
    const icu::Normalizer2* casefold = icu::Normalizer2::getNFKCCasefoldInstance(error);
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(error);
    if (U_FAILURE(error)) {
        std::fprintf(stderr, "ICU: %s\n", u_errorName(error));
        return 1;
    }

    // The first folding of every code point.
    constexpr UChar32 kLast = 0x10FFFF;
    std::vector<std::u16string> map(size_t(kLast) + 1);
    for (UChar32 c = 0; c <= kLast; ++c) {
        const std::u16string self = ToUtf16(c);
        if (c >= 0xD800 && c <= 0xDFFF) {
            map[size_t(c)] = self;
            continue;
        }
        icu::UnicodeString folded = casefold->normalize(icu::UnicodeString(c), error);
        if (U_FAILURE(error)) {
            std::fprintf(stderr, "ICU: %s at U+%04X\n", u_errorName(error), unsigned(c));
            return 1;
        }
        std::u16string m = ToU16(folded);
        const bool spacingMark =
            m.size() == 2 && m[0] == u' ' && (m[1] == 0x3099 || m[1] == 0x309A);
        if (m.empty() || spacingMark)
            m = self;
        for (char16_t& unit : m)
            unit = KanaFold(unit);
        map[size_t(c)] = m;
    }
    // A JIS form folds as the code page's own form of the same character does.
    for (const JisForm& form : kJisForms)
        map[size_t(form.jis)] = map[size_t(form.codePage)];
    // Folded again until it holds still.
    const auto foldOnce = [&](const std::u16string& s) {
        std::u16string out;
        for (size_t i = 0; i < s.size(); ++i) {
            char32_t c = s[i];
            if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 &&
                s[i + 1] <= 0xDFFF) {
                c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
                ++i;
            }
            out += map[size_t(c)];
        }
        return out;
    };
    for (UChar32 c = 0; c <= kLast; ++c) {
        std::u16string& m = map[size_t(c)];
        for (int round = 0; round < 8; ++round) {
            std::u16string again = foldOnce(m);
            if (again == m)
                break;
            m = std::move(again);
        }
        if (m.size() > kMaxMapping) {
            std::fprintf(stderr, "U+%04X folds to %zu units\n", unsigned(c), m.size());
            return 1;
        }
    }

    // The katakana that a combining voiced or semi-voiced mark joins: the joined character,
    // folded (it is katakana itself).
    std::array<std::array<char16_t, kComposeCount>, 2> compose{};
    for (int mark = 0; mark < 2; ++mark) {
        for (int i = 0; i < kComposeCount; ++i) {
            const UChar32 joined = nfc->composePair(kComposeBase + i, 0x3099 + mark);
            if (joined < 0)
                continue;
            const std::u16string folded = map[size_t(joined)];
            if (folded.size() == 1)
                compose[size_t(mark)][size_t(i)] = folded[0];
        }
    }

    // Two stages: each block of kBlockSize code points is stored once, identical blocks shared.
    // An entry is 0 for a code point that folds to itself, otherwise the offset of its folding
    // in the pool shifted left by 6 with its length below.
    std::u16string pool;
    std::map<std::u16string, size_t> pooled;
    std::vector<uint32_t> blocks;
    std::map<std::vector<uint32_t>, size_t> blockIndex;
    std::vector<uint16_t> stage1;
    const int blockCount = (kLast + 1) / kBlockSize;
    for (int b = 0; b < blockCount; ++b) {
        std::vector<uint32_t> block(kBlockSize, 0);
        for (int i = 0; i < kBlockSize; ++i) {
            const UChar32 c = b * kBlockSize + i;
            const std::u16string& m = map[size_t(c)];
            if (m == ToUtf16(c))
                continue;
            auto [it, added] = pooled.emplace(m, pool.size());
            if (added)
                pool += m;
            block[size_t(i)] = uint32_t(it->second << 6 | m.size());
        }
        auto [it, added] = blockIndex.emplace(block, blocks.size() / kBlockSize);
        if (added)
            blocks.insert(blocks.end(), block.begin(), block.end());
        stage1.push_back(uint16_t(it->second));
    }
    if (size_t(blockCount) != size_t(kPlaneCount) * 0x10000 / kBlockSize ||
        pool.size() >= (size_t(1) << 26)) {
        std::fprintf(stderr, "the table does not fit its layout\n");
        return 1;
    }

    std::string out;
    out.reserve(1 << 21);
    out +=
        "// Written by penoka_folding_table from ICU's NFKC_Casefold at build time.\n"
        "#include \"storage/FoldingTable.h\"\n\n"
        "namespace storage::fold::table {\n\n";
    out += "const uint16_t kStage1[" + std::to_string(stage1.size()) + "] = {\n";
    for (size_t i = 0; i < stage1.size(); ++i)
        Append(out, stage1[i], 4, int(i), 16);
    out += "};\n\nconst uint32_t kStage2[" + std::to_string(blocks.size()) + "] = {\n";
    for (size_t i = 0; i < blocks.size(); ++i)
        Append(out, blocks[i], 8, int(i), 8);
    out += "};\n\nconst char16_t kPool[" + std::to_string(pool.size() + 1) + "] = {\n";
    for (size_t i = 0; i < pool.size(); ++i)
        Append(out, pool[i], 4, int(i), 16);
    out += "0};\n\nconst char16_t kCompose[2][kComposeCount] = {\n";
    for (int mark = 0; mark < 2; ++mark) {
        out += "  {\n";
        for (int i = 0; i < kComposeCount; ++i)
            Append(out, compose[size_t(mark)][size_t(i)], 4, i, 16);
        out += "  },\n";
    }
    out += "};\n\n";
    // The table's own mark: a hash of everything written above, which changes with any entry.
    uint32_t hash = 2166136261u;  // FNV-1a
    for (const unsigned char byte : out) {
        hash ^= byte;
        hash *= 16777619u;
    }
    out += "const uint32_t kTableHash = " + std::to_string(hash) + "u;\n\n";
    out += "}  // namespace storage::fold::table\n";

    return WriteOutput(argv[1], out);
}
