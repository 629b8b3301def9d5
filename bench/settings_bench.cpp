// Speed of the settings file at start-up and at close with a settings file of 1 MB (a file that
// holds, besides the program's keys, a large section of someone else's).
#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>

#include "storage/Cp932.h"
#include "storage/Settings.h"

namespace {

constexpr qsizetype kFileBytes = 1024 * 1024;

// The main window as the settings steps see it, in the designed state of the first run.
class Window : public storage::SettingsTarget {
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
    storage::ColorValue memoFontColor() const override { return font; }
    void setMemoFontColor(storage::ColorValue v) override { font = v; }
    QByteArray memoFontName() const override { return fontName; }
    void setMemoFontName(const QByteArray& v) override { fontName = v; }
    int memoFontSize() const override { return fontSize; }
    void setMemoFontSize(int v) override { fontSize = v; }
    int memoFontStyle() const override { return style; }
    void setMemoFontStyle(int v) override { style = v; }
    bool addButtonEnabled() const override { return add; }
    void setAddButtonEnabled(bool v) override { add = v; }
    void setDeleteButtonEnabled(bool) override {}
    void setStayInFront(bool) override {}
    QByteArray currentItemName() const override { return item; }

    int left = 201, top = 169, width = 210, height = 201;
    storage::ColorValue back = storage::kColorNone, font = 0;
    QByteArray fontName = cp932::Encode(QStringLiteral("ＭＳ Ｐゴシック"));
    int fontSize = 9, style = 0;
    bool add = true;
    QByteArray item = cp932::Encode(QStringLiteral("メモ1"));
};

// A program folder whose settings file holds the program's keys after a section of 1 MB.
const QString& LargeSettingsFolder() {
    static QTemporaryDir dir;
    static const QString base = [] {
        QByteArray bytes = "[Other]\r\n";
        for (int i = 0; bytes.size() < kFileBytes; ++i)
            bytes += "Key" + QByteArray::number(i) + "=" + QByteArray(40, 'x') + "\r\n";
        QFile file(dir.path() + QStringLiteral("/ペノカ.ini"));
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            qFatal("cannot create the settings file");
        file.close();
        Window window;
        storage::SaveSettings(dir.path() + QLatin1Char('/'), window);
        return dir.path() + QLatin1Char('/');
    }();
    return base;
}

// What the main window's creation does with the settings file.
void BM_LoadSettings(benchmark::State& state) {
    const QString& base = LargeSettingsFolder();
    for (auto _ : state) {
        Window window;
        if (storage::SettingsFileExists(base))
            storage::LoadSettings(base, window);
        benchmark::DoNotOptimize(storage::LoadLastItemName(base));
        if (window.width != 210)
            state.SkipWithError("settings not read");
    }
}
BENCHMARK(BM_LoadSettings)->Unit(benchmark::kMillisecond);

// What the main window's close does with the settings file.
void BM_SaveSettings(benchmark::State& state) {
    const QString& base = LargeSettingsFolder();
    Window window;
    for (auto _ : state) {
        ++window.left;
        storage::SaveSettings(base, window);
    }
}
BENCHMARK(BM_SaveSettings)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
