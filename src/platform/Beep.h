#pragma once

namespace platform {

// The desktop's exclamation beep. count() tells tests how many were sounded.
class Beep {
public:
    static void exclamation();
    static int count();
    static void resetCount();
};

}  // namespace platform
