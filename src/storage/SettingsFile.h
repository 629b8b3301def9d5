#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <memory>
#include <optional>

// The INI-style settings file "ペノカ.ini" beside the program file.
//
// A SettingsFile holds nothing but the file's path; every read and every write goes to the
// file itself. A SettingsCopy reads and parses the file once; its reads and writes go to that
// copy, and Save() replaces the file with it in one atomic write. Section names, keys and values
// are code page 932 byte strings. The file is read and written the way the desktop's profile
// functions do it: sections and keys compare without regard to case, a missing key gives the
// caller's default, a write replaces a value in its line or adds the key after the last key of its
// section (the section after the last line of the file), and every other byte of the file stays as
// it was. Each write replaces the file atomically, so a failed write leaves the old file whole.
//
// Hand-edited files: blank lines and ";" comment lines are skipped, blanks around keys, "=" and
// values do not count, and one pair of outer quotation marks is dropped from a value. A value
// that this would change is therefore written in quotation marks, so every value reads back whole.
namespace storage {

class SettingsFile {
public:
    explicit SettingsFile(QString path) : path_(std::move(path)) {}

    const QString& path() const { return path_; }

    // At most 1023 bytes of the value come back.
    QByteArray ReadSettingText(QByteArrayView section, QByteArrayView key,
                               QByteArrayView defaultValue) const;
    qint32 ReadSettingInteger(QByteArrayView section, QByteArrayView key,
                              qint32 defaultValue) const;
    bool ReadSettingBool(QByteArrayView section, QByteArrayView key, bool defaultValue) const;

    // Throw StorageError "<path> に書き込めません" when the file cannot be written (it is
    // read-only, the folder cannot take it, the disk is full, or the value holds a line break,
    // which would end its line and start another).
    void WriteSettingText(QByteArrayView section, QByteArrayView key, QByteArrayView value) const;
    void WriteSettingInteger(QByteArrayView section, QByteArrayView key, qint32 value) const;
    void WriteSettingBool(QByteArrayView section, QByteArrayView key, bool value) const;

private:
    QString path_;
};

class IniText;

class SettingsCopy {
public:
    // Reads the file; a file that is missing or cannot be read gives an empty copy.
    explicit SettingsCopy(QString path);
    ~SettingsCopy();
    SettingsCopy(const SettingsCopy&) = delete;
    SettingsCopy& operator=(const SettingsCopy&) = delete;

    const QString& path() const { return path_; }

    QByteArray ReadSettingText(QByteArrayView section, QByteArrayView key,
                               QByteArrayView defaultValue) const;
    qint32 ReadSettingInteger(QByteArrayView section, QByteArrayView key,
                              qint32 defaultValue) const;
    bool ReadSettingBool(QByteArrayView section, QByteArrayView key, bool defaultValue) const;

    // Change the copy only. A value holding a line break throws the write error and leaves the
    // copy as it was.
    void WriteSettingText(QByteArrayView section, QByteArrayView key, QByteArrayView value);
    void WriteSettingInteger(QByteArrayView section, QByteArrayView key, qint32 value);
    void WriteSettingBool(QByteArrayView section, QByteArrayView key, bool value);

    // Replaces the file with the copy in one atomic write. Throws the write error when the file
    // cannot be written (something that exists there could not be read, it is read-only, the
    // folder cannot take it, the disk is full); the old file then stays whole.
    void Save() const;

private:
    QString path_;
    bool unreadable_ = false;  // something exists at the path but could not be read
    std::unique_ptr<IniText> ini_;
};

// The integer text rule: leading spaces, then "$" and hexadecimal digits (up to 32 bits), or an
// optional sign and decimal digits within the signed 32-bit range, reaching the end of the text.
std::optional<qint32> ParseIntegerText(QByteArrayView text);

// The longest start of the code page 932 text that fits in maxBytes without splitting a
// double-byte character (a lone lead byte at the cut would be a corrupt character).
QByteArray CutBetweenCharacters(QByteArrayView text, qsizetype maxBytes);

}  // namespace storage
