/*
 * Decides Qt's platform from the environment and writes it back there, where Qt reads it when the
 * application object is made.
 */
#include "platform/DisplayPlatform.h"

#include <QtGlobal>

namespace platform {

QByteArray PlatformChoice(const QByteArray& qpaPlatform, bool qpaPlatformSet,
                          const QByteArray& sessionType, const QByteArray& waylandDisplay) {
    // A variable that is set but empty counts as no choice.
    if (qpaPlatformSet && !qpaPlatform.isEmpty())
        return {};
    // Either sign of Wayland is enough.
    const bool wayland = sessionType == "wayland" || !waylandDisplay.isEmpty();
    return wayland ? QByteArrayLiteral("xcb;wayland") : QByteArray();
}

void PreferX11UnderWayland() {
    const QByteArray choice =
        PlatformChoice(qgetenv("QT_QPA_PLATFORM"), qEnvironmentVariableIsSet("QT_QPA_PLATFORM"),
                       qgetenv("XDG_SESSION_TYPE"), qgetenv("WAYLAND_DISPLAY"));
    if (!choice.isEmpty())
        qputenv("QT_QPA_PLATFORM", choice);
}

}  // namespace platform
