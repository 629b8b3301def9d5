#include "platform/WindowSystem.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include "platform/Replaceable.h"

namespace platform {
namespace {

class DesktopWindowSystem : public WindowSystem {
public:
    void catchUp() override {
        QGuiApplication::sync();
        QCoreApplication::processEvents();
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
