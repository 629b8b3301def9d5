// The settings file reader: a file of any bytes, every read of the program's keys.
#include "FuzzSupport.h"
#include "SettingsKeys.h"
#include "storage/ItemFiles.h"
#include "storage/Settings.h"
#include "storage/SettingsFile.h"
#include "storage/StorageError.h"

namespace {

// Takes every value the start applies.
class Target : public storage::SettingsTarget {
public:
    int windowLeft() const override { return left; }
    int windowTop() const override { return top; }
    int windowWidth() const override { return width; }
    int windowHeight() const override { return height; }
    void setWindowLeft(int v) override { left = v; }
    void setWindowTop(int v) override { top = v; }
    void setWindowWidth(int v) override { width = v; }
    void setWindowHeight(int v) override { height = v; }
    storage::ColorValue memoBackColor() const override { return back; }
    void setMemoBackColor(storage::ColorValue v) override { back = v; }
    storage::ColorValue memoFontColor() const override { return fore; }
    void setMemoFontColor(storage::ColorValue v) override { fore = v; }
    QByteArray memoFontName() const override { return font; }
    void setMemoFontName(const QByteArray& v) override { font = v; }
    int memoFontSize() const override { return size; }
    void setMemoFontSize(int v) override { size = v; }
    int memoFontStyle() const override { return style; }
    void setMemoFontStyle(int v) override { style = v; }
    bool addButtonEnabled() const override { return add; }
    void setAddButtonEnabled(bool v) override { add = v; }
    void setDeleteButtonEnabled(bool v) override { remove = v; }
    void setStayInFront(bool v) override { front = v; }
    QByteArray currentItemName() const override { return {}; }

    int left = 0, top = 0, width = 0, height = 0, size = 0, style = 0;
    storage::ColorValue back = 0, fore = 0;
    QByteArray font;
    bool add = true, remove = true, front = false;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString& base = FuzzFolder();
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString path = storage::SettingsFilePath(base);
    WriteWhole(path, bytes);

    Target target;
    try {
        storage::LoadSettings(base, target);
    } catch (const storage::StorageError&) {
        // A colour that is no colour: reported, and the reads after it are not made.
    }
    FUZZ_CHECK(target.style >= 0 && target.style <= 0xFF);
    FUZZ_CHECK(target.font.size() <= 31);
    FUZZ_CHECK(target.add == target.remove);
    const QByteArray last = storage::LoadLastItemName(base);
    FUZZ_CHECK(!storage::NameHasForbiddenChar(last));

    const storage::SettingsFile file(path);
    for (const SettingsKey& k : kProgramKeys) {
        const QByteArray text = file.ReadSettingText(k.section, k.key, "default");
        FUZZ_CHECK(text.size() <= 1023);
        FUZZ_CHECK(!text.contains('\n') && !text.contains('\r'));
        file.ReadSettingInteger(k.section, k.key, 7);
        file.ReadSettingBool(k.section, k.key, true);
    }
    // Reading changes nothing.
    FUZZ_CHECK(ReadWhole(path) == bytes);
    return 0;
}
