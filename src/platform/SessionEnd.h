#pragma once

#include <functional>

namespace platform {

// Calls the handler when the desktop session ends (log-off, shut-down) or when the process is
// asked to end by SIGTERM or SIGHUP. The handler runs on the user-interface thread. Install it
// once the application object exists; a later install replaces the handler.
class SessionEnd {
public:
    // The first thing the program does: from now until install(), SIGTERM and SIGHUP end the
    // program at once with exit code 0, before anything of the close runs or is written. The two
    // signals are taken even when the starting process had blocked them.
    static void endAtOnceUntilInstalled();

    // onSaveRequest runs when the desktop asks, before ending the session, that the work be
    // saved; the session may still be cancelled after it, so the program keeps running.
    static void install(std::function<void()> onEnding, std::function<void()> onSaveRequest = {});

    // The desktop's request to save before the session ends (its commit-data query).
    static void saveRequested();
};

}  // namespace platform
