#include "platform/WindowSystem.h"

#include <QGuiApplication>
#include <optional>

#ifdef PENOKA_HAVE_XCB_XKB
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>
// The C header names a field "explicit", a word of C++.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit
#include <cstdlib>
#endif

#include "platform/Replaceable.h"

namespace platform {
namespace {

#ifdef PENOKA_HAVE_XCB_XKB
// Asks the X server for detectable auto-repeat on the toolkit's own connection: while a key is
// held, the server then sends its repeated presses without the releases between them. Returns
// whether the server set the flag.
bool AskForDetectableAutoRepeat() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return false;
    const xcb_query_extension_reply_t* xkb = xcb_get_extension_data(connection, &xcb_xkb_id);
    if (!xkb || !xkb->present)
        return false;
    xcb_xkb_use_extension_reply_t* used = xcb_xkb_use_extension_reply(
        connection, xcb_xkb_use_extension(connection, XCB_XKB_MAJOR_VERSION, XCB_XKB_MINOR_VERSION),
        nullptr);
    const bool supported = used && used->supported;
    std::free(used);
    if (!supported)
        return false;
    const uint32_t flag = XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT;
    xcb_xkb_per_client_flags_reply_t* reply = xcb_xkb_per_client_flags_reply(
        connection,
        xcb_xkb_per_client_flags(connection, XCB_XKB_ID_USE_CORE_KBD, flag, flag, 0, 0, 0),
        nullptr);
    const bool set = reply && (reply->value & flag);
    std::free(reply);
    return set;
}
#endif

}  // namespace

bool WindowSystem::keepsWindowsInFront() {
    return QGuiApplication::platformName() != QLatin1String("wayland");
}

bool WindowSystem::placesWindows() {
    return QGuiApplication::platformName() != QLatin1String("wayland");
}

namespace {

class DesktopWindowSystem : public WindowSystem {
public:
    bool releasesHeldKeysOnce() override {
        if (!answer_)
            answer_ = ask();
        return *answer_;
    }

private:
    static bool ask() {
#ifdef Q_OS_WIN
        return true;
#else
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            return false;
#ifdef PENOKA_HAVE_XCB_XKB
        return AskForDetectableAutoRepeat();
#else
        return false;
#endif
#endif
    }

    std::optional<bool> answer_;
};

}  // namespace

WindowSystem& WindowSystem::instance() {
    return Replaceable<WindowSystem, DesktopWindowSystem>::get();
}

void WindowSystem::setInstance(std::unique_ptr<WindowSystem> windowSystem) {
    Replaceable<WindowSystem, DesktopWindowSystem>::replace(std::move(windowSystem));
}

}  // namespace platform
