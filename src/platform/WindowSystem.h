#pragma once

#include <memory>

namespace platform {

// The connection to the window system. setInstance() lets tests play the window system.
class WindowSystem {
public:
    virtual ~WindowSystem() = default;

    // Whether a held key reaches the program as presses only, with one release when it is let
    // go. Where it does not, a held key may also repeat as pairs of a release and a press with
    // one time stamp, and only the toolkit's auto-repeat mark and the time stamps tell them from
    // the final release.
    //
    // The desktop's: X11 servers repeat as pairs unless a client asks for detectable
    // auto-repeat (XKB's per-client flag), which the first call does; Windows repeats presses
    // only; elsewhere (Wayland, the offscreen platform) false.
    virtual bool releasesHeldKeysOnce() = 0;

    // Whether the window system keeps a window in front of the others when asked. Wayland's
    // compositors do not let a program ask; there, asking only makes the toolkit's window anew.
    virtual bool keepsWindowsInFront();

    // Whether a program places its windows and learns where they are. Wayland's compositors
    // place them themselves and tell no program where.
    virtual bool placesWindows();

    static WindowSystem& instance();
    // Puts another in place of the desktop's; nullptr brings the desktop's back.
    static void setInstance(std::unique_ptr<WindowSystem> windowSystem);
};

}  // namespace platform
