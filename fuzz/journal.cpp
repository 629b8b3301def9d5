// The journal reader takes any bytes without harm, and what it accepts is written back the same.
#include "storage/Journal.h"
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzFolder();
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    storage::journal::Entry entry;
    if (storage::journal::Parse(bytes, &entry))
        FUZZ_CHECK(storage::journal::Serialize(entry) == bytes);

    // The input cut into a name, a text and a tail: a journal of them reads back whole.
    const qsizetype third = bytes.size() / 3;
    const storage::journal::Entry made{bytes.left(third),
                                       {bytes.mid(third, third), bytes.mid(2 * third)}};
    storage::journal::Entry read;
    FUZZ_CHECK(storage::journal::Parse(storage::journal::Serialize(made), &read));
    FUZZ_CHECK(read == made);
    return 0;
}
