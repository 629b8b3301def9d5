#pragma once

#include <QDate>
#include <memory>

namespace platform {

// Today's local date. setInstance() lets tests fix the day.
class Clock {
public:
    virtual ~Clock() = default;

    virtual QDate today() const = 0;

    static Clock& instance();
    // Puts a clock in place of the system's; nullptr brings the system's clock back.
    static void setInstance(std::unique_ptr<Clock> clock);
};

}  // namespace platform
