/*
 * Turns text into a folded form through lookup tables, so that a plain comparison of units finds
 * matches across the differences which the tables and the ASCII lowering remove. Fold serves where
 * only the text counts, while FoldWithOrigins also records for each folded unit the source index
 * of its character. Find searches such a text for a query that must already be folded, since it
 * compares exactly. It takes and returns source positions, with ToFolded converting on the way in
 * and ToSource on the way out.
 */
#include "storage/Folding.h"

#include <algorithm>

#include "storage/FoldingTable.h"

namespace storage::fold {

namespace {

namespace table = storage::fold::table;

constexpr char16_t kVoicedMark = 0x3099;
constexpr char16_t kSemiVoicedMark = 0x309A;

// A two-stage lookup: the first table picks a block, the second holds the entry within it. 0 means
// that the character stands for itself; otherwise the low 6 bits are a length and the rest an
// offset into kPool, so 322 is 2 units from offset 5.
uint32_t Entry(char32_t c) {
    return table::kStage2[size_t(table::kStage1[c / table::kBlockSize]) * table::kBlockSize +
                          c % table::kBlockSize];
}

// Folds source into out (and, when asked, the origin of each unit into origins).
template <bool kWithOrigins>
void FoldInto(QStringView source, QString& out, std::vector<qint32>* origins) {
    const qsizetype n = source.size();
    qsizetype capacity = n + table::kMaxMapping + 2;
    out.resize(capacity);
    if constexpr (kWithOrigins)
        origins->resize(size_t(capacity));
    char16_t* d = reinterpret_cast<char16_t*>(out.data());
    qint32* o = kWithOrigins ? origins->data() : nullptr;
    qsizetype w = 0;
    const char16_t* s = reinterpret_cast<const char16_t*>(source.data());
    for (qsizetype i = 0; i < n; ++i) {
        if (w + table::kMaxMapping + 2 > capacity) {
            capacity += capacity / 2;
            out.resize(capacity);
            // The resize may move the buffer, so the raw pointers are taken anew.
            d = reinterpret_cast<char16_t*>(out.data());
            if constexpr (kWithOrigins) {
                origins->resize(size_t(capacity));
                o = origins->data();
            }
        }
        const qint32 start = qint32(i);
        char32_t c = s[i];
        if (c < 0x80) {
            if constexpr (kWithOrigins)
                o[w] = start;
            d[w++] = char16_t(c >= 'A' && c <= 'Z' ? c + 0x20 : c);
            continue;
        }
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. An unpaired surrogate skips this
            // and is looked up as it is.
            c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        }
        const uint32_t entry = Entry(c);
        if (entry == 0) {
            if constexpr (kWithOrigins)
                o[w] = start;
            if (c >= 0x10000) {
                d[w++] = char16_t(0xD800 + ((c - 0x10000) >> 10));
                if constexpr (kWithOrigins)
                    o[w] = start;
                d[w++] = char16_t(0xDC00 + ((c - 0x10000) & 0x3FF));
            } else if (c == kVoicedMark || c == kSemiVoicedMark) {
                // A combining mark joins the katakana before it, when the two make one.
                const char16_t before = w > 0 ? d[w - 1] : 0;
                const char16_t joined =
                    before >= table::kComposeBase &&
                            before < table::kComposeBase + table::kComposeCount
                        ? table::kCompose[c - kVoicedMark][before - table::kComposeBase]
                        : 0;
                if (joined != 0)
                    d[w - 1] = joined;
                else
                    d[w++] = char16_t(c);
            } else {
                d[w++] = char16_t(c);
            }
            continue;
        }
        const uint32_t length = entry & 63;
        const char16_t* mapped = table::kPool + (entry >> 6);
        // A character that folds to a lone mark joins as the mark itself does; when nothing joins,
        // the loop below writes the mark.
        if (length == 1 && (mapped[0] == kVoicedMark || mapped[0] == kSemiVoicedMark)) {
            const char16_t before = w > 0 ? d[w - 1] : 0;
            const char16_t joined =
                before >= table::kComposeBase && before < table::kComposeBase + table::kComposeCount
                    ? table::kCompose[mapped[0] - kVoicedMark][before - table::kComposeBase]
                    : 0;
            if (joined != 0) {
                d[w - 1] = joined;
                continue;
            }
        }
        for (uint32_t k = 0; k < length; ++k) {
            if constexpr (kWithOrigins)
                o[w] = start;
            d[w++] = mapped[k];
        }
    }
    out.truncate(w);
    if constexpr (kWithOrigins) {
        // One origin more than there are units: the last holds the source length, so that ToSource
        // can look up the end of the text.
        origins->resize(size_t(w) + 1);
        (*origins)[size_t(w)] = qint32(n);
    }
}

}  // namespace

// Drops line breaks at both ends only; breaks inside and other white space stay.
QString QueryText(QStringView typed) {
    const auto isBreak = [](QChar c) {
        return c == u'\r' || c == u'\n' || c == QChar::ParagraphSeparator ||
               c == QChar::LineSeparator;
    };
    while (!typed.isEmpty() && isBreak(typed.front()))
        typed = typed.mid(1);
    while (!typed.isEmpty() && isBreak(typed.back()))
        typed.chop(1);
    return typed.toString();
}

QString Fold(QStringView source) {
    QString out;
    FoldInto<false>(source, out, nullptr);
    return out;
}

FoldedText FoldWithOrigins(QStringView source) {
    FoldedText folded;
    FoldInto<true>(source, folded.text, &folded.origins);
    return folded;
}

// Widens the range to whole source characters. With origins 0, 1, 1, 1, 2, 3 the folded range 1 to
// 2 covers part of character 1; k moves from 2 to 4 and the result is 1 to 2.
SourceRange ToSource(const FoldedText& folded, qsizetype begin, qsizetype end) {
    const qsizetype size = folded.text.size();
    begin = std::clamp<qsizetype>(begin, 0, size);
    end = std::clamp<qsizetype>(end, begin, size);
    if (begin == end)
        return {folded.origins[size_t(begin)], folded.origins[size_t(begin)]};
    // The end of the last unit's character: where the next character begins.
    const qint32 last = folded.origins[size_t(end - 1)];
    qsizetype k = end;
    while (k < size && folded.origins[size_t(k)] == last)
        ++k;
    return {folded.origins[size_t(begin)], folded.origins[size_t(k)]};
}

// The origins never decrease, which the binary search needs. A position inside a character, such
// as at a joined mark, gives the next character's first unit.
qsizetype ToFolded(const FoldedText& folded, qsizetype sourcePosition) {
    const auto first = folded.origins.begin();
    const auto last = first + folded.text.size();
    return std::lower_bound(first, last, sourcePosition) - first;
}

std::optional<Match> Find(const FoldedText& text, QStringView foldedQuery, qsizetype from,
                          Direction direction, bool wrap) {
    if (foldedQuery.isEmpty())
        return std::nullopt;
    const QStringView haystack(text.text);
    const qsizetype at = ToFolded(text, from);
    const auto found = [&](qsizetype index, bool wrapped) -> std::optional<Match> {
        if (index < 0)
            return std::nullopt;
        return Match{ToSource(text, index, index + foldedQuery.size()), wrapped};
    };
    if (direction == Direction::Forward) {
        if (auto match = found(haystack.indexOf(foldedQuery, at), false))
            return match;
        if (!wrap)
            return std::nullopt;
        // Just enough text for matches that start before at: with at 5 and a query of 2 units, the
        // first 6 units allow starts up to 4.
        const qsizetype index =
            haystack.first(std::min(haystack.size(), at + foldedQuery.size() - 1))
                .indexOf(foldedQuery);
        return found(index, true);
    }
    // At 0 nothing lies before, and a start of -1 would make lastIndexOf search from the end of
    // the text.
    if (at > 0) {
        if (auto match = found(haystack.lastIndexOf(foldedQuery, at - 1), false))
            return match;
    }
    if (!wrap)
        return std::nullopt;
    const qsizetype index = haystack.lastIndexOf(foldedQuery, haystack.size() - foldedQuery.size());
    return index >= at ? found(index, true) : std::nullopt;
}

}  // namespace storage::fold
