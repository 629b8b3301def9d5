#pragma once

// What the tests of the settings file and of the settings steps compare.

#include <QByteArray>
#include <QString>

#include <string>

// Byte strings as std::string, so that a failing comparison prints them readably.
inline std::string Bytes(const QByteArray& bytes) {
    return bytes.toStdString();
}

// The message of a write to the settings file at path that failed.
inline std::string WriteError(const QString& path) {
    return (path + QStringLiteral(" に書き込めません")).toStdString();
}
