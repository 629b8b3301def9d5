#pragma once

#include <QString>
#include <exception>
#include <string>

namespace storage {

// The one error that the file, settings and conversion operations raise. It carries the
// message the user is shown, without the closing "." that the error display appends.
class StorageError : public std::exception {
public:
    explicit StorageError(QString message)
        : message_(std::move(message)), what_(message_.toStdString()) {}

    const QString& message() const noexcept { return message_; }
    const char* what() const noexcept override { return what_.c_str(); }

private:
    QString message_;
    std::string what_;
};

}  // namespace storage
