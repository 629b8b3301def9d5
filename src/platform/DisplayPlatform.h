#pragma once

#include <QByteArray>

namespace platform {

// The window's stored position and the stay-in-front state need X11: under a Wayland session
// the program asks Qt for its X11 platform (XWayland), with Wayland itself as the fallback
// when no X server answers. A platform the user chose with QT_QPA_PLATFORM stays as it is.

// The value for QT_QPA_PLATFORM given the session's variables; empty to leave it as it is.
QByteArray PlatformChoice(const QByteArray& qpaPlatform, bool qpaPlatformSet,
                          const QByteArray& sessionType, const QByteArray& waylandDisplay);

// Sets QT_QPA_PLATFORM from PlatformChoice; call before the application object is made.
void PreferX11UnderWayland();

}  // namespace platform
