// The settings file writer, on an existing file of any bytes:
//  - one value written reads back equal, and every other key of the program reads as before;
//  - several values written at once give the bytes of the same writes one after another;
//  - the close's value, written and read again, comes back as the start-up read gives it.
#include <fuzzer/FuzzedDataProvider.h>

#include "FuzzSupport.h"
#include "SettingsKeys.h"
#include "storage/ItemFiles.h"
#include "storage/Settings.h"
#include "storage/SettingsFile.h"

#include <vector>

namespace {

// A text value as the program may write one: no line break or zero byte, within the limit.
QByteArray TextValue(FuzzedDataProvider& provider, size_t maxBytes) {
    // Each replacement swaps one byte for one byte, so the value keeps its length and stays within
    // maxBytes.
    QByteArray value = QByteArray::fromStdString(provider.ConsumeRandomLengthString(maxBytes));
    value.replace('\r', ' ').replace('\n', ' ').replace('\0', ' ');
    return value;
}

// Writes one value through the file on disk, then reads all the program's keys back. Everything
// drawn comes before the file's bytes, since ConsumeRemainingBytesAsString leaves the provider
// empty. The integer and the text are both drawn whatever the kind.
void WriteOneKey(FuzzedDataProvider& provider, const QString& path) {
    const size_t which = provider.ConsumeIntegralInRange<size_t>(0, kProgramKeys.size() - 1);
    const int kind = provider.ConsumeIntegralInRange<int>(0, 2);
    const qint32 integer = provider.ConsumeIntegral<qint32>();
    const QByteArray value = TextValue(provider, 1023);
    WriteWhole(path, QByteArray::fromStdString(provider.ConsumeRemainingBytesAsString()));
    const storage::SettingsFile file(path);
    const SettingsKey& key = kProgramKeys[which];

    // Taken before the write, as the state the other keys must still have afterwards. The default
    // "(absent)" stands in the list for a key the file lacks, so a key that appears through the
    // write shows as a difference.
    QList<QByteArray> before;
    for (const SettingsKey& k : kProgramKeys)
        before.append(file.ReadSettingText(k.section, k.key, "(absent)"));

    switch (kind) {
        case 0:
            file.WriteSettingText(key.section, key.key, value);
            FUZZ_CHECK(file.ReadSettingText(key.section, key.key, "(absent)") ==
                       storage::CutBetweenCharacters(value, 1023));
            break;
        case 1:
            file.WriteSettingInteger(key.section, key.key, integer);
            // The default has its lowest bit flipped, so it never equals the integer: for 6 it is
            // 7. A read that fell back on the default would fail the check.
            FUZZ_CHECK(file.ReadSettingInteger(key.section, key.key, integer ^ 1) == integer);
            break;
        default:
            // Only the lowest bit counts: 6 writes false, 7 writes true. The read's default is the
            // opposite value, so here too a fallback is noticed.
            file.WriteSettingBool(key.section, key.key, integer & 1);
            FUZZ_CHECK(file.ReadSettingBool(key.section, key.key, !(integer & 1)) ==
                       bool(integer & 1));
            break;
    }
    for (size_t i = 0; i < kProgramKeys.size(); ++i) {
        const SettingsKey& k = kProgramKeys[i];
        // The written key is skipped by its position in kProgramKeys, not by its name, so the
        // check relies on the list not naming one key twice.
        if (i == which)
            continue;
        FUZZ_CHECK(file.ReadSettingText(k.section, k.key, "(absent)") == before[qsizetype(i)]);
    }
}

// Compares a batch of writes with the same writes made singly. It works on byte arrays alone and
// touches no file. Keys are drawn with repetition, so one batch may hold several values for one
// key, and their order then matters.
void WriteManyKeys(FuzzedDataProvider& provider) {
    // Keys of the program, and the same keys in another case.
    std::vector<QByteArray> values;
    std::vector<storage::SettingsEntry> entries;
    const size_t count = provider.ConsumeIntegralInRange<size_t>(1, 16);
    for (size_t i = 0; i < count; ++i) {
        const SettingsKey& key =
            kProgramKeys[provider.ConsumeIntegralInRange<size_t>(0, kProgramKeys.size() - 1)];
        const bool lower = provider.ConsumeBool();
        // When lower is set, the key drawn above is not used: the entry gets this fixed section
        // and "left" instead. Several such entries in a batch therefore meet on one key.
        entries.push_back({lower ? QByteArrayView("\xCC\xAB\xB0\xD1") : QByteArrayView(key.section),
                           lower ? QByteArrayView("left") : QByteArrayView(key.key),
                           TextValue(provider, 40)});
    }
    const QByteArray file = QByteArray::fromStdString(provider.ConsumeRemainingBytesAsString());
    QByteArray oneByOne = file;
    // Each result is the input of the next write, in the order of the entries; {&entry, 1} passes
    // a list of just one.
    for (const storage::SettingsEntry& entry : entries)
        oneByOne = storage::WithSettingTexts(oneByOne, {&entry, 1});
    FUZZ_CHECK(storage::WithSettingTexts(file, entries) == oneByOne);
}

// Saves random settings over a file of random bytes and loads them again. The expected values are
// not always the saved ones: the font name, the font style and the last item are changed by the
// rules checked below.
void SaveAndLoad(FuzzedDataProvider& provider, const QString& base, const QString& path) {
    storage::Settings saved;
    // The elements of a braced list are evaluated from left to right, so the four draws have a
    // fixed order and an input always gives the same frame.
    saved.frame = {provider.ConsumeIntegral<int>(), provider.ConsumeIntegral<int>(),
                   provider.ConsumeIntegral<int>(), provider.ConsumeIntegral<int>()};
    // Up to 40 bytes, more than the 31 a font name keeps when read, so that the cut is exercised
    // as well.
    saved.memo.fontName = TextValue(provider, 40);
    saved.memo.fontSize = provider.ConsumeIntegral<int>();
    saved.memo.fontStyle = provider.ConsumeIntegral<int>();
    saved.memo.fontColor = provider.ConsumeIntegral<qint32>();
    saved.memo.backColor = provider.ConsumeIntegral<qint32>();
    saved.locked = provider.ConsumeBool();
    saved.lastItem = TextValue(provider, 60);
    WriteWhole(path, QByteArray::fromStdString(provider.ConsumeRemainingBytesAsString()));
    storage::SaveSettings(base, saved);

    storage::Settings current;
    // A recognisable name to fall back on: an empty saved font name must leave this one in place.
    current.memo.fontName = "current";
    const storage::LoadedSettings loaded = storage::LoadSettings(base, current);
    // The colours were just written by SaveSettings, so whatever the file held before, the load
    // must not stop at a colour it cannot read.
    FUZZ_CHECK(loaded.fileFound && !loaded.error);
    const storage::Settings& read = loaded.settings;
    FUZZ_CHECK(read.frame == saved.frame);
    FUZZ_CHECK(read.memo.fontName ==
               (saved.memo.fontName.isEmpty()
                    ? current.memo.fontName
                    : storage::CutBetweenCharacters(saved.memo.fontName, 31)));
    FUZZ_CHECK(read.memo.fontSize == saved.memo.fontSize);
    // Only the low byte of the style survives: 0x1FF comes back as 0xFF, and -1 as 255.
    FUZZ_CHECK(read.memo.fontStyle == (saved.memo.fontStyle & 0xFF));
    FUZZ_CHECK(read.memo.fontColor == saved.memo.fontColor);
    FUZZ_CHECK(read.memo.backColor == saved.memo.backColor);
    FUZZ_CHECK(read.locked == saved.locked);
    // A last item with a forbidden character is read as no name at all, not as a shortened one.
    FUZZ_CHECK(read.lastItem ==
               (storage::NameHasForbiddenChar(saved.lastItem) ? QByteArray() : saved.lastItem));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString& base = FuzzFolder();
    const QString path = storage::SettingsFilePath(base);
    FuzzedDataProvider provider(data, size);
    // The first draw picks one of the three checks, and each of them uses up the rest of the
    // input. WriteManyKeys needs no path because it stays in memory.
    switch (provider.ConsumeIntegralInRange<int>(0, 2)) {
        case 0:
            WriteOneKey(provider, path);
            break;
        case 1:
            WriteManyKeys(provider);
            break;
        default:
            SaveAndLoad(provider, base, path);
            break;
    }
    return 0;
}
