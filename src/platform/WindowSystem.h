#pragma once

#include <memory>

namespace platform {

// The connection to the window system. setInstance() lets tests play the window system.
class WindowSystem {
public:
    virtual ~WindowSystem() = default;

    // Delivers, before it returns, every event that the window system has sent up to now
    // (under X11 a round trip to the server, then the events it sent before its answer).
    virtual void catchUp() = 0;

    static WindowSystem& instance();
    // Puts another in place of the desktop's; nullptr brings the desktop's back.
    static void setInstance(std::unique_ptr<WindowSystem> windowSystem);
};

}  // namespace platform
