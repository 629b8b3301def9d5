#include "platform/Clock.h"

namespace platform {
namespace {

class SystemClock : public Clock {
public:
    QDate today() const override { return QDate::currentDate(); }
};

std::unique_ptr<Clock>& current() {
    static std::unique_ptr<Clock> clock = std::make_unique<SystemClock>();
    return clock;
}

}  // namespace

Clock& Clock::instance() {
    return *current();
}

void Clock::setInstance(std::unique_ptr<Clock> clock) {
    current() = clock ? std::move(clock) : std::make_unique<SystemClock>();
}

}  // namespace platform
