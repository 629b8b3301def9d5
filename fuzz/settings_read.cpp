// The settings file reader: a file of any bytes, the start-up read of the program's value and
// every read of the program's keys.
#include "FuzzSupport.h"
#include "SettingsKeys.h"
#include "storage/Colors.h"
#include "storage/ItemFiles.h"
#include "storage/Settings.h"
#include "storage/SettingsFile.h"

#include <vector>

namespace {

// The window's state before the read: every field other than any value a file can give, so that
// what the read leaves alone shows.
storage::Settings Current() {
    storage::Settings settings;
    settings.frame = {-7, -7, -7, -7};
    settings.memo = {"current", 77, 0x1FF, 0x7777, 0x7777};
    settings.locked = true;
    settings.stayInFront = true;
    settings.lastItem = "current";
    return settings;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString& base = FuzzFolder();
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString path = storage::SettingsFilePath(base);
    WriteWhole(path, bytes);

    const storage::Settings current = Current();
    const storage::LoadedSettings loaded = storage::LoadSettings(base, current);
    const storage::Settings& read = loaded.settings;
    FUZZ_CHECK(loaded.fileFound);
    FUZZ_CHECK(!storage::NameHasForbiddenChar(read.lastItem));
    if (loaded.error) {
        // A colour that is no colour stops the reads: the values after it are the window's own.
        FUZZ_CHECK(read.memo.fontName == current.memo.fontName);
        FUZZ_CHECK(read.memo.fontSize == current.memo.fontSize);
        FUZZ_CHECK(read.memo.fontStyle == current.memo.fontStyle);
        FUZZ_CHECK(read.memo.fontColor == current.memo.fontColor);
        FUZZ_CHECK(read.locked == current.locked && read.stayInFront == current.stayInFront);
    } else {
        FUZZ_CHECK(read.memo.fontStyle >= 0 && read.memo.fontStyle <= 0xFF);
        FUZZ_CHECK(read.memo.fontName.size() <= 31);
        FUZZ_CHECK(!read.memo.fontName.isEmpty());
    }

    // Every key read at once gives what each gives when read alone.
    std::vector<storage::SettingsKey> keys;
    for (const SettingsKey& k : kProgramKeys)
        keys.push_back({k.section, k.key});
    const std::vector<std::optional<QByteArray>> all = storage::ReadSettingTexts(path, keys);
    const storage::SettingsFile file(path);
    for (size_t i = 0; i < kProgramKeys.size(); ++i) {
        const SettingsKey& k = kProgramKeys[i];
        const QByteArray text = file.ReadSettingText(k.section, k.key, "default");
        FUZZ_CHECK(text == all[i].value_or("default"));
        FUZZ_CHECK(text.size() <= 1023);
        FUZZ_CHECK(!text.contains('\n') && !text.contains('\r'));
        file.ReadSettingInteger(k.section, k.key, 7);
        file.ReadSettingBool(k.section, k.key, true);
    }
    // The frame is the file's, or 0 for a key that holds no integer.
    FUZZ_CHECK(
        read.frame.width ==
        storage::SettingInteger(file.ReadSettingText("\xCC\xAB\xB0\xD1", "width", "")).value_or(0));
    // Reading changes nothing.
    FUZZ_CHECK(ReadWhole(path) == bytes);
    return 0;
}
