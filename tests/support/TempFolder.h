#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

// A fresh program folder for one test: the place of the program file, with the memo folder and
// the settings file beside it as the program keeps them.
class TempFolder {
public:
    TempFolder();

    // The folder, ending in "/".
    QString base() const;
    QString memoFolder() const;    // base() + "Penmemo"
    QString settingsPath() const;  // base() + "ペノカ.ini"

    // Writes a file below base() (folders made as needed) and returns its full path.
    QString writeFile(const QString& relativePath, const QByteArray& bytes) const;
    // The bytes of a file below base(); an empty array when it cannot be read.
    QByteArray readFile(const QString& relativePath) const;
    bool exists(const QString& relativePath) const;

    // An item file in the memo folder: the name is UTF-8 text, ".txt" is appended.
    QString writeItem(const QString& name, const QByteArray& bytes) const;
    QByteArray readItem(const QString& name) const;

    // Clears every write bit of the file, so that it counts as read-only (for root as well).
    static void makeReadOnly(const QString& path);

private:
    QTemporaryDir dir_;
};

// Code page 932 bytes of a UTF-8 text, for readable tests.
QByteArray Sjis(const char* utf8);
