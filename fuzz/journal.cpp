// The journal reader takes any bytes without harm: what it gives back is a base and the edits that
// fit it, and a journal of the base alone reads back the same.
#include "storage/Journal.h"
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzFolder();
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    namespace journal = storage::journal;
    if (const std::optional<journal::Contents> read = journal::Read(bytes)) {
        // The text it ends with always ends a block, and a journal of its entry gives it back.
        FUZZ_CHECK(!read->characters.isEmpty() &&
                   read->characters.back() == QChar(QChar::ParagraphSeparator));
        journal::Entry again;
        FUZZ_CHECK(journal::Parse(journal::Serialize(read->entry), &again));
        FUZZ_CHECK(again == read->entry);
        journal::Entry parsed;
        FUZZ_CHECK(journal::Parse(bytes, &parsed) == read->whole);
    }

    // The input cut into a name, a text and a tail: a journal of them reads back whole.
    const qsizetype third = bytes.size() / 3;
    const journal::Entry made{bytes.left(third), {bytes.mid(third, third), bytes.mid(2 * third)}};
    journal::Entry read;
    FUZZ_CHECK(journal::Parse(journal::Serialize(made), &read));
    FUZZ_CHECK(read.name == made.name && read.content.tail == made.content.tail);
    return 0;
}
