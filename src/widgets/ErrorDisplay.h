#pragma once

#include <QWidget>

#include "platform/MessageBox.h"
#include "storage/StorageError.h"

// Runs a handler's steps. An error of a file, settings or conversion operation ends them at the
// step where it arose and is shown by the error display; the steps before it stay done.
// Returns whether the steps ran to their end.
template <typename Steps>
bool ShowingErrors(QWidget* window, Steps&& steps) {
    try {
        steps();
        return true;
    } catch (const storage::StorageError& error) {
        platform::MessageBox::error(window, error.message());
        return false;
    }
}
