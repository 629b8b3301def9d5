// A shortcut's release until the window has handled it, under an X server (run it under
// xvfb-run): the release is sent to the window through the X server, and the time runs until the
// command's effect is there. Against the floor: a bare QWidget that handles the same shortcut on
// its release, in the same run.
//  - BM_StepOnRelease: Ctrl+Down steps to the next of two small items, the X server asked for
//    detectable auto-repeat (the program's way under X11);
//  - BM_StepOnReleaseByTimeStamps: the same where the window system repeats held keys as pairs
//    of a release and a press (the release waits for the event loop's next round);
//  - BM_ReleaseFloor: a bare memo pad of Qt's widgets doing the same step.
// Ctrl+Down and Ctrl+Up go by turns, so that every release steps.

#include <benchmark/benchmark.h>

#include <QtGui/qguiapplication_platform.h>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <xcb/xcb.h>
#include <cstdlib>
#include <memory>

#include "forms/MainWindow.h"
#include "platform/WindowSystem.h"
#include "storage/Cp932.h"

namespace {

constexpr xcb_keysym_t kDownKeysym = 0xff54;
constexpr xcb_keysym_t kUpKeysym = 0xff52;
constexpr uint16_t kControlMask = XCB_MOD_MASK_CONTROL;

xcb_connection_t* Connection() {
    return qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
}

// The key code of the keysym in the server's keyboard mapping.
xcb_keycode_t KeyCodeOf(xcb_keysym_t keysym) {
    xcb_connection_t* c = Connection();
    const xcb_setup_t* setup = xcb_get_setup(c);
    const int count = setup->max_keycode - setup->min_keycode + 1;
    xcb_get_keyboard_mapping_reply_t* mapping = xcb_get_keyboard_mapping_reply(
        c, xcb_get_keyboard_mapping(c, setup->min_keycode, count), nullptr);
    xcb_keycode_t found = 0;
    if (mapping) {
        const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(mapping);
        for (int i = 0; i < count * mapping->keysyms_per_keycode && !found; ++i) {
            if (syms[i] == keysym)
                found = xcb_keycode_t(setup->min_keycode + i / mapping->keysyms_per_keycode);
        }
        std::free(mapping);
    }
    return found;
}

// Sends the release of Ctrl and the key to the window through the X server.
void SendCtrlRelease(QWidget& window, xcb_keycode_t key, xcb_timestamp_t time) {
    xcb_connection_t* c = Connection();
    xcb_key_release_event_t event{};
    event.response_type = XCB_KEY_RELEASE;
    event.detail = key;
    event.time = time;
    event.root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    event.event = xcb_window_t(window.winId());
    event.child = XCB_NONE;
    event.same_screen = 1;
    event.state = kControlMask;
    xcb_send_event(c, 0, event.event, XCB_EVENT_MASK_KEY_RELEASE,
                   reinterpret_cast<const char*>(&event));
    xcb_flush(c);
}

// Sends releases of Ctrl+Down and Ctrl+Up by turns and measures each until `handled` changes.
template <typename Handled>
void MeasureReleases(benchmark::State& state, QWidget& window, const Handled& handled) {
    const xcb_keycode_t keys[] = {KeyCodeOf(kDownKeysym), KeyCodeOf(kUpKeysym)};
    if (!keys[0] || !keys[1]) {
        state.SkipWithError("no key code for Down or Up");
        return;
    }
    xcb_timestamp_t time = 1000;
    int turn = 0;
    for (auto _ : state) {
        const auto before = handled();
        SendCtrlRelease(window, keys[turn++ % 2], time += 50);
        while (handled() == before)
            QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}

// Two small items; the window shown and active, the focus in the memo.
struct Window {
    QTemporaryDir dir;
    std::unique_ptr<MainWindow> main;

    Window() {
        QDir().mkpath(dir.path() + QStringLiteral("/Penmemo"));
        for (const char* name : {"A", "B"}) {
            QFile file(dir.path() + QStringLiteral("/Penmemo/") + QLatin1String(name) +
                       QStringLiteral(".txt"));
            if (!file.open(QIODevice::WriteOnly) || file.write("text") != 4)
                qFatal("cannot write the items");
        }
        QFile settings(dir.path() + QStringLiteral("/ペノカ.ini"));
        const QByteArray text = cp932::Encode(
            QStringLiteral("[項目]\r\n項目名=A\r\n[ﾌｫﾝﾄ]\r\n種類=ＭＳ Ｐゴシック\r\nｻｲｽﾞ=9\r\n"
                           "色=clBlack\r\nStyle=0\r\n[ﾌｫｰﾑ]\r\nBack=clNone\r\nLeft=201\r\n"
                           "Top=169\r\nWidth=210\r\nHeight=201\r\n[ｵﾌﾟｼｮﾝ]\r\nLock=1\r\n"));
        if (!settings.open(QIODevice::WriteOnly) || settings.write(text) != text.size())
            qFatal("cannot write the settings");
        settings.close();
        main = std::make_unique<MainWindow>(dir.path());
        main->show();
        if (!QTest::qWaitForWindowActive(main.get()))
            qFatal("the window did not become active");
        main->findChild<QWidget*>(QStringLiteral("memo"))->setFocus();
        // The list selects the shown entry A, from where the steps go down and up.
        main->run(MainWindow::Command::NextItem);
    }
    // Ctrl+Down and Ctrl+Up by turns step between A and B.
    QByteArray shown() const { return main->currentItem(); }
};

void BM_StepOnRelease(benchmark::State& state) {
    platform::WindowSystem::setInstance(nullptr);
    Window window;
    if (!platform::WindowSystem::instance().releasesHeldKeysOnce()) {
        state.SkipWithError("the X server has no detectable auto-repeat");
        return;
    }
    MeasureReleases(state, *window.main, [&] { return window.shown(); });
}
BENCHMARK(BM_StepOnRelease)->Unit(benchmark::kMicrosecond)->MinTime(2);

class PairsWindowSystem : public platform::WindowSystem {
public:
    bool releasesHeldKeysOnce() override { return false; }
};

void BM_StepOnReleaseByTimeStamps(benchmark::State& state) {
    platform::WindowSystem::setInstance(std::make_unique<PairsWindowSystem>());
    Window window;
    MeasureReleases(state, *window.main, [&] { return window.shown(); });
    platform::WindowSystem::setInstance(nullptr);
}
BENCHMARK(BM_StepOnReleaseByTimeStamps)->Unit(benchmark::kMicrosecond)->MinTime(2);

// The floor: a bare memo pad of a combo box and a plain-text edit that steps between the same two
// items on the release of Ctrl+Down and Ctrl+Up: the entry chosen, the item's file read and
// shown.
class FloorWidget : public QWidget {
public:
    explicit FloorWidget(const QString& folder) : folder_(folder) {
        auto* layout = new QVBoxLayout(this);
        list_ = new QComboBox(this);
        list_->addItems({QStringLiteral("A"), QStringLiteral("B")});
        memo_ = new QPlainTextEdit(this);
        layout->addWidget(list_);
        layout->addWidget(memo_);
        memo_->installEventFilter(this);
    }

    int handled = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::KeyRelease)
            return false;
        const auto* release = static_cast<QKeyEvent*>(event);
        if ((release->key() == Qt::Key_Down || release->key() == Qt::Key_Up) &&
            release->modifiers() == Qt::ControlModifier && !release->isAutoRepeat()) {
            list_->setCurrentIndex(release->key() == Qt::Key_Down ? 1 : 0);
            QFile file(folder_ + QStringLiteral("/Penmemo/") + list_->currentText() +
                       QStringLiteral(".txt"));
            if (file.open(QIODevice::ReadOnly))
                memo_->setPlainText(QString::fromLocal8Bit(file.readAll()));
            ++handled;
        }
        return false;
    }

private:
    QString folder_;
    QComboBox* list_;
    QPlainTextEdit* memo_;
};

void BM_ReleaseFloor(benchmark::State& state) {
    Window items;  // the same two items
    items.main->hide();
    FloorWidget widget(items.dir.path());
    widget.resize(300, 200);
    widget.show();
    if (!QTest::qWaitForWindowActive(&widget))
        qFatal("the floor's window did not become active");
    widget.findChild<QPlainTextEdit*>()->setFocus();
    MeasureReleases(state, widget, [&] { return widget.handled; });
}
BENCHMARK(BM_ReleaseFloor)->Unit(benchmark::kMicrosecond)->MinTime(2);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
