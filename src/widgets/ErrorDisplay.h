#pragma once

#include <QWidget>

#include <new>

#include "platform/MessageBox.h"
#include "storage/StorageError.h"

// Runs a handler's steps. An error of a file, settings or conversion operation ends them at the
// step where it arose and is shown by the error display, and so does a lack of memory; the
// steps before it stay done.
// Returns whether the steps ran to their end.
template <typename Steps>
bool ShowingErrors(QWidget* window, Steps&& steps) {
    try {
        steps();
        return true;
    } catch (const storage::StorageError& error) {
        platform::MessageBox::error(window, error.message());
        return false;
    } catch (const std::bad_alloc&) {
        // A file or a text too large for the memory left is reported, not a crash.
        platform::MessageBox::error(window, QStringLiteral("メモリが不足しています"));
        return false;
    }
}
