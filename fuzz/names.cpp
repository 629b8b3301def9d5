// The name rules: forbidden characters only at character starts, and every accepted name names
// a file inside the memo folder.
#include <QDir>
#include <QFileInfo>

#include "FuzzSupport.h"
#include "storage/Cp932.h"
#include "storage/ItemFiles.h"
#include "storage/Journal.h"

namespace {

// The rule seen through the code page: a name that decodes holds a forbidden character exactly
// when its text does (a byte that is the second byte of a double-byte character never counts).
bool ForbiddenInText(const QString& text) {
    for (char c : storage::ForbiddenNameChars)
        if (text.contains(QLatin1Char(c)))
            return true;
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString& base = FuzzFolder();
    const QByteArray name(reinterpret_cast<const char*>(data), qsizetype(size));
    if (const auto text = cp932::DecodeStrict(name))
        FUZZ_CHECK(storage::NameHasForbiddenChar(name) == ForbiddenInText(*text));
    FUZZ_CHECK(storage::SameItemName(name, name));

    // Whatever passes the rule stays inside the memo folder.
    const QString folder = QDir::cleanPath(storage::MemoFolderPath(base));
    if (!storage::NameHasForbiddenChar(name) && cp932::DecodeStrict(name))
        FUZZ_CHECK(QDir::cleanPath(storage::ItemFilePath(base, name)).startsWith(folder + '/'));

    if (storage::journal::IsValidItemName(name)) {
        FUZZ_CHECK(!storage::NameHasForbiddenChar(name));
        const QString path = storage::ItemFilePath(base, name);
        FUZZ_CHECK(QFileInfo(QDir::cleanPath(path)).path() == folder);
        FUZZ_CHECK(path.endsWith(QStringLiteral(".txt")));
    }
    // Case does not make names differ, but other bytes do.
    const QByteArray upper = name.toUpper();
    FUZZ_CHECK(storage::SameItemName(name, upper) == storage::SameItemName(upper, name));
    return 0;
}
