// The settings file writer: a value written into an existing file of any bytes reads back equal,
// and every other key of the program reads as before.
#include <fuzzer/FuzzedDataProvider.h>

#include "FuzzSupport.h"
#include "SettingsKeys.h"
#include "storage/Settings.h"
#include "storage/SettingsFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString& base = FuzzFolder();
    FuzzedDataProvider provider(data, size);
    const size_t which = provider.ConsumeIntegralInRange<size_t>(0, kProgramKeys.size() - 1);
    const int kind = provider.ConsumeIntegralInRange<int>(0, 2);
    const qint32 integer = provider.ConsumeIntegral<qint32>();
    // A text value as the program may write one: no line break or zero byte, within the limit.
    QByteArray value = QByteArray::fromStdString(provider.ConsumeRandomLengthString(1023));
    value.replace('\r', ' ').replace('\n', ' ').replace('\0', ' ');
    const QByteArray existing = QByteArray::fromStdString(provider.ConsumeRemainingBytesAsString());

    const QString path = storage::SettingsFilePath(base);
    WriteWhole(path, existing);
    const storage::SettingsFile file(path);
    const SettingsKey& key = kProgramKeys[which];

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
            FUZZ_CHECK(file.ReadSettingInteger(key.section, key.key, integer ^ 1) == integer);
            break;
        default:
            file.WriteSettingBool(key.section, key.key, integer & 1);
            FUZZ_CHECK(file.ReadSettingBool(key.section, key.key, !(integer & 1)) ==
                       bool(integer & 1));
            break;
    }
    for (size_t i = 0; i < kProgramKeys.size(); ++i) {
        const SettingsKey& k = kProgramKeys[i];
        if (i == which)
            continue;
        FUZZ_CHECK(file.ReadSettingText(k.section, k.key, "(absent)") == before[qsizetype(i)]);
    }
    return 0;
}
