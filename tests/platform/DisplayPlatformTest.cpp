/*
 * Runs a table of session settings through platform::PlatformChoice and compares each returned
 * platform list; either sign of Wayland is enough to get one.
 */
#include <gtest/gtest.h>

#include "platform/DisplayPlatform.h"

namespace {

TEST(DisplayPlatform, WaylandSessionAsksForX11UnlessTheUserChose) {
    const struct {
        const char* what;
        const char* qpa;
        bool qpaSet;
        const char* sessionType;
        const char* waylandDisplay;
        // Qt tries the names in order, so "xcb;wayland" falls back to wayland if xcb fails; empty
        // means no request.
        const char* expected;
    } cases[] = {
        {"Wayland session", "", false, "wayland", "wayland-0", "xcb;wayland"},
        {"Wayland display alone", "", false, "", "wayland-0", "xcb;wayland"},
        {"session type alone", "", false, "wayland", "", "xcb;wayland"},
        {"user's choice stays", "wayland", true, "wayland", "wayland-0", ""},
        {"empty choice counts as none", "", true, "wayland", "wayland-0", "xcb;wayland"},
        {"X11 session", "", false, "x11", "", ""},
        {"no session", "", false, "", "", ""},
    };
    for (const auto& c : cases) {
        // A mismatch doesn't stop the loop, so the label must tell which row failed.
        EXPECT_EQ(platform::PlatformChoice(c.qpa, c.qpaSet, c.sessionType, c.waylandDisplay),
                  QByteArray(c.expected))
            << c.what;
    }
}

}  // namespace
