#include "platform/WindowSystem.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QThread>

#include "platform/Replaceable.h"

namespace platform {
namespace {

// How long an expected event may come after the window system's answer.
constexpr qint64 kLateEventMs = 30;

class DesktopWindowSystem : public WindowSystem {
public:
    void catchUp(const std::function<bool()>& expected) override {
        QGuiApplication::sync();
        // Only the X11 toolkit reads events on a thread of its own.
        const bool lateEventsPossible = QGuiApplication::platformName() == QLatin1String("xcb");
        QElapsedTimer waited;
        waited.start();
        for (;;) {
            QCoreApplication::processEvents();
            if (!lateEventsPossible || expected() || waited.hasExpired(kLateEventMs))
                return;
            QThread::msleep(1);
        }
    }
};

}  // namespace

WindowSystem& WindowSystem::instance() {
    return Replaceable<WindowSystem, DesktopWindowSystem>::get();
}

void WindowSystem::setInstance(std::unique_ptr<WindowSystem> windowSystem) {
    Replaceable<WindowSystem, DesktopWindowSystem>::replace(std::move(windowSystem));
}

}  // namespace platform
