// An item file of any bytes, loaded and saved unedited, comes back byte for byte (line breaks
// made uniform, as loading does).
#include "FuzzSupport.h"
#include "storage/Cp932.h"
#include "storage/ItemFiles.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString& base = FuzzFolder();
    static const bool folder = [&] {
        storage::EnsureMemoFolder(base);
        return true;
    }();
    (void)folder;
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const storage::ItemName name = "item";
    WriteWhole(storage::ItemFilePath(base, name), bytes);

    const storage::ItemText loaded = storage::ReadItemText(base, name);
    const QByteArray uniform = storage::NormalizeLineBreaks(bytes);
    FUZZ_CHECK(loaded.text + loaded.tail == uniform);
    FUZZ_CHECK(!loaded.text.contains('\0'));
    FUZZ_CHECK(loaded.tail.isEmpty() || loaded.tail.startsWith('\0'));
    FUZZ_CHECK(storage::NormalizeLineBreaks(uniform) == uniform);

    // The memo holds the text as decoded text and gives it back encoded.
    const storage::ItemText unedited{cp932::Encode(cp932::Decode(loaded.text)), loaded.tail};
    storage::WriteItemText(base, name, unedited);
    FUZZ_CHECK(ReadWhole(storage::ItemFilePath(base, name)) == uniform);
    return 0;
}
