/*
 * Both functions go through the same Replaceable instantiation, so the clock that setInstance()
 * puts in is the one instance() then returns.
 */
#include "platform/Clock.h"
#include "platform/Replaceable.h"

namespace platform {
namespace {

class SystemClock : public Clock {
public:
    QDate today() const override { return QDate::currentDate(); }
};

}  // namespace

Clock& Clock::instance() {
    return Replaceable<Clock, SystemClock>::get();
}

void Clock::setInstance(std::unique_ptr<Clock> clock) {
    Replaceable<Clock, SystemClock>::replace(std::move(clock));
}

}  // namespace platform
