// The name rules: forbidden characters only at character starts, and every accepted name names
// a file inside the memo folder.
#include <QDir>
#include <QFileInfo>

#include "FuzzSupport.h"
#include "storage/Cp932.h"
#include "storage/ItemFiles.h"
#include "storage/Journal.h"

namespace {

// The rule written out: a forbidden byte counts at the first byte or right after a byte below
// 0x80.
bool Forbidden(const QByteArray& name) {
    for (qsizetype i = 0; i < name.size(); ++i) {
        if (i > 0 && uchar(name[i - 1]) >= 0x80)
            continue;
        for (char c : storage::ForbiddenNameChars)
            if (name[i] == c)
                return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString& base = FuzzFolder();
    const QByteArray name(reinterpret_cast<const char*>(data), qsizetype(size));
    FUZZ_CHECK(storage::NameHasForbiddenChar(name) == Forbidden(name));
    FUZZ_CHECK(storage::SameItemName(name, name));

    // Whatever passes the rule stays inside the memo folder ("/" may pass after a byte of 0x80 or
    // above, but ".." never does).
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
