// The search folding: the origins lead back into the text, in order; folding folded text changes
// nothing; a stretch of folded text comes from the characters its origins name; matches found
// lie within the text.
#include "storage/Folding.h"
#include "FuzzSupport.h"

namespace fold = storage::fold;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzFolder();
    const QString text(reinterpret_cast<const QChar*>(data), qsizetype(size / 2));
    const fold::FoldedText folded = fold::FoldWithOrigins(text);
    const qsizetype n = folded.text.size();
    FUZZ_CHECK(fold::Fold(text) == folded.text);
    FUZZ_CHECK(folded.origins.size() == size_t(n) + 1);
    FUZZ_CHECK(folded.origins.back() == text.size());
    for (qsizetype i = 0; i < n; ++i) {
        const qint32 origin = folded.origins[size_t(i)];
        FUZZ_CHECK(origin >= 0 && origin < text.size());
        FUZZ_CHECK(origin <= folded.origins[size_t(i) + 1]);
        // Every origin is where a character begins, never inside a surrogate pair.
        FUZZ_CHECK(origin == 0 ||
                   !(text[origin].isLowSurrogate() && text[origin - 1].isHighSurrogate()));
    }
    FUZZ_CHECK(n == 0 || folded.origins[0] == 0);
    FUZZ_CHECK(fold::Fold(folded.text) == folded.text);

    // A stretch chosen by the input's first bytes.
    if (n > 0 && size >= 2) {
        const qsizetype begin = data[0] % n;
        const qsizetype end = begin + 1 + data[1] % (n - begin);
        const fold::SourceRange range = fold::ToSource(folded, begin, end);
        FUZZ_CHECK(0 <= range.begin && range.begin < range.end && range.end <= text.size());
        const QString stretch =
            fold::Fold(QStringView(text).sliced(range.begin, range.end - range.begin));
        FUZZ_CHECK(stretch.contains(QStringView(folded.text).sliced(begin, end - begin)));
        FUZZ_CHECK(fold::ToFolded(folded, range.begin) <= begin);

        // The stretch found as a query, from anywhere, in either direction.
        const QString query = folded.text.sliced(begin, end - begin);
        const qsizetype from = data[size - 1] % (text.size() + 1);
        for (const auto direction : {fold::Direction::Forward, fold::Direction::Backward}) {
            const auto match = fold::Find(folded, query, from, direction);
            FUZZ_CHECK(match.has_value());
            FUZZ_CHECK(0 <= match->range.begin && match->range.begin < match->range.end &&
                       match->range.end <= text.size());
        }
    }
    return 0;
}
