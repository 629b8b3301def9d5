#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <optional>
#include <span>
#include <vector>

// The INI-style settings file "ペノカ.ini" beside the program file.
//
// A SettingsFile holds nothing but the file's path; every read and every write goes to the
// file itself. ReadSettingTexts and WriteSettingTexts read or write many keys with one reading
// of the file and, for a write, one atomic write of it. Section names, keys and values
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

// A key of the settings file: its section and its name, in code page 932.
struct SettingsKey {
    QByteArrayView section;
    QByteArrayView key;
};

// A value to write under a key.
struct SettingsEntry {
    QByteArrayView section;
    QByteArrayView key;
    QByteArray value;
};

// The values of the keys, in their order (std::nullopt for a key that is absent), found in one
// pass over the file's bytes. Each value is cut to 1023 bytes as a read through SettingsFile is.
std::vector<std::optional<QByteArray>> SettingTextsIn(QByteArrayView file,
                                                      std::span<const SettingsKey> keys);

// The file's bytes with the entries written, the same bytes that writing them one after another
// would give, made in one pass over the file. Sections and keys are names the file can hold as
// such (no line break, "=", "[" or "]"). Values must hold no line break.
QByteArray WithSettingTexts(QByteArrayView file, std::span<const SettingsEntry> entries);

// SettingTextsIn on the file at path: one reading of the file. A file that is missing or cannot
// be read has no keys.
std::vector<std::optional<QByteArray>> ReadSettingTexts(const QString& path,
                                                        std::span<const SettingsKey> keys);

// Writes the entries to the file at path with one reading of the file and one atomic write: the
// file holds all of them, or, on failure, stays as it was. Throws the write error when a value
// holds a line break (nothing is written then) or the file cannot be written (something that
// exists there could not be read, it is read-only, the folder cannot take it, the disk is full).
void WriteSettingTexts(const QString& path, std::span<const SettingsEntry> entries);

// A stored text as an integer: the integer text rule, with "0x" or "0X" at the start of a text
// longer than 2 bytes taken as the "$" prefix; std::nullopt for a text that is no integer.
std::optional<qint32> SettingInteger(QByteArrayView text);

// The integer text rule: leading spaces, then "$" and hexadecimal digits (up to 32 bits), or an
// optional sign and decimal digits within the signed 32-bit range, reaching the end of the text.
std::optional<qint32> ParseIntegerText(QByteArrayView text);

// The longest start of the code page 932 text that fits in maxBytes without splitting a
// double-byte character (a lone lead byte at the cut would be a corrupt character).
QByteArray CutBetweenCharacters(QByteArrayView text, qsizetype maxBytes);

}  // namespace storage
