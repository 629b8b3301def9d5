// The search index's queries: any text typed (as UTF-16) is a query the index takes, never an
// error; every line found holds the query (folded), at the ranges given.
#include "FuzzSupport.h"
#include "search/SearchIndex.h"
#include "storage/Cp932.h"
#include "storage/StorageError.h"

namespace fold = storage::fold;

namespace {

// Builds the index on the first call and hands the same one to every later input: a static's
// initialiser runs once per process. The notes are written before sync(), which would otherwise
// find an empty folder.
search::Index& FuzzIndex() {
    static search::Index* index = [] {
        const QString& base = FuzzFolder();
        storage::EnsureMemoFolder(base);
        const char* const notes[] = {"明日の会議\r\n猫と犬\r\n", "ﾒﾓ ＡＢＣ abc \"quoted\" *star*",
                                     "a AND b OR c NOT d NEAR(e f) ^g -h +i :j {k} (l)"};
        int n = 0;
        for (const char* note : notes)
            WriteWhole(storage::MemoFolderPath(base) + QStringLiteral("/n%1.txt").arg(n++),
                       cp932::Encode(QString::fromUtf8(note)));
        auto* made = new search::Index(base, base + QStringLiteral("index.sqlite"));
        made->sync();
        return made;
    }();
    return *index;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    search::Index& index = FuzzIndex();
    // Two bytes make one UTF-16 unit and an odd last byte is dropped: 5 bytes give 2 units. Lone
    // surrogates are possible and must be taken too.
    const QString query(reinterpret_cast<const QChar*>(data), qsizetype(size / 2));
    search::QueryResult result;
    try {
        result = index.query(query, {});
    } catch (const storage::StorageError& error) {
        std::fprintf(stderr, "%s\n", error.what());
        // A string literal is never null, so its negation is false and this check fails whenever
        // it is reached. The error's text is printed first for that reason.
        FUZZ_CHECK(!"a query failed");
    }
    const QString folded = fold::Fold(query);
    for (const search::LineMatch& line : result.lines) {
        FUZZ_CHECK(!line.ranges.isEmpty());
        for (const fold::SourceRange& range : line.ranges) {
            FUZZ_CHECK(0 <= range.begin && range.begin < range.end &&
                       range.end <= line.text.size());
            // The stretch is folded before comparing because the line may spell the query in other
            // characters. It is searched for the query, not compared for equality.
            FUZZ_CHECK(
                fold::Fold(QStringView(line.text).sliced(range.begin, range.end - range.begin))
                    .contains(folded));
        }
    }
    return 0;
}
