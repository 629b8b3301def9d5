// The code-page codec: every byte string decodes to text that encodes back to the same bytes.
#include "FuzzSupport.h"
#include "storage/Cp932.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzFolder();
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString text = cp932::Decode(bytes);
    FUZZ_CHECK(cp932::Encode(text) == bytes);
    FUZZ_CHECK(cp932::EncodedLength(text) == bytes.size());
    if (const auto strict = cp932::DecodeStrict(bytes)) {
        FUZZ_CHECK(*strict == text);
        FUZZ_CHECK(cp932::EncodeStrict(*strict) == bytes);
    }
    // What the memo holds is stable: the text as the file holds it, decoded again.
    const QString shown = cp932::Representable(text);
    FUZZ_CHECK(cp932::Representable(shown) == shown);
    FUZZ_CHECK(cp932::Decode(cp932::Encode(shown)) == shown);
    // The input as UTF-16 text (odd byte dropped): encoding never fails, and text of the code page
    // comes back.
    const QString utf16(reinterpret_cast<const QChar*>(data), qsizetype(size / 2));
    const QByteArray encoded = cp932::Encode(utf16);
    FUZZ_CHECK(cp932::EncodedLength(utf16) == encoded.size());
    if (const auto strict = cp932::EncodeStrict(utf16))
        FUZZ_CHECK(cp932::DecodeStrict(*strict) == utf16);
    return 0;
}
