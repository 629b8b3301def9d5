#pragma once

#include <functional>
#include <memory>

namespace platform {

// The connection to the window system. setInstance() lets tests play the window system.
class WindowSystem {
public:
    virtual ~WindowSystem() = default;

    // Delivers, before it returns, the events that the window system has sent up to now (under
    // X11 a round trip to the server, then the events it sent before its answer). The toolkit
    // reads events on a thread of its own, so one may come a moment late: while `expected` is
    // false, events go on being delivered for a short while (a few hundredths of a second).
    virtual void catchUp(const std::function<bool()>& expected) = 0;

    static WindowSystem& instance();
    // Puts another in place of the desktop's; nullptr brings the desktop's back.
    static void setInstance(std::unique_ptr<WindowSystem> windowSystem);
};

}  // namespace platform
