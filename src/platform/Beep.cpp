/*
 * Sounds the desktop's beep and counts each call in one process-wide counter until that is reset.
 */
#include "platform/Beep.h"

#include <QApplication>

namespace platform {
namespace {

int soundedCount = 0;

}  // namespace

void Beep::exclamation() {
    QApplication::beep();
    ++soundedCount;
}

int Beep::count() {
    return soundedCount;
}

void Beep::resetCount() {
    soundedCount = 0;
}

}  // namespace platform
