#pragma once

#include <functional>

namespace platform {

// Calls the handler when the desktop session ends (log-off, shut-down) or when the process is
// asked to end by SIGTERM or SIGHUP. The handler runs on the user-interface thread. Install it
// once the application object exists; a later install replaces the handler.
class SessionEnd {
public:
    static void install(std::function<void()> onEnding);
};

}  // namespace platform
