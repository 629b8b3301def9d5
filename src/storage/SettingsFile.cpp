#include "storage/SettingsFile.h"

#include <QFileInfo>
#include <vector>

#include "storage/Cp932.h"
#include "storage/FileSystem.h"
#include "storage/StorageError.h"

namespace storage {

namespace {

// Values come back through a buffer of 1024 bytes that also holds the terminating zero.
constexpr qsizetype kMaxValueBytes = 1023;

constexpr QByteArrayView kLineBreak = "\r\n";

// ---- Characters of code page 932 ----------------------------------------------------------------
//
// The file is read character by character: the second byte of a double-byte character may be
// 0x5B "[", 0x5C "\" or 0x5D "]", or an ASCII letter, and must never be taken for one.

bool IsTrailByte(unsigned char b) {
    return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC);
}

// Length in bytes of the character that starts at i. A lead byte without a trail byte after it
// (at the end of a line, say) stands alone, so a line break is never swallowed.
qsizetype CharLength(QByteArrayView text, qsizetype i) {
    const bool pair = cp932::IsLeadByte(static_cast<unsigned char>(text[i])) &&
                      i + 1 < text.size() && IsTrailByte(static_cast<unsigned char>(text[i + 1]));
    return pair ? 2 : 1;
}

// Position of the single-byte character c at or after from, or -1. `from` must start a character.
qsizetype FindChar(QByteArrayView text, char c, qsizetype from = 0) {
    for (qsizetype i = from; i < text.size(); i += CharLength(text, i)) {
        if (text[i] == c)
            return i;
    }
    return -1;
}

char AsciiLower(char c) {
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

// Section and key names compare without regard to case. Only single-byte characters have a case
// (kana and kanji have none), so a double-byte character must match exactly.
bool SameName(QByteArrayView a, QByteArrayView b) {
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size();) {
        const qsizetype length = CharLength(a, i);
        if (CharLength(b, i) != length)
            return false;
        if (length == 1 ? AsciiLower(a[i]) != AsciiLower(b[i]) : a.sliced(i, 2) != b.sliced(i, 2))
            return false;
        i += length;
    }
    return true;
}

// ---- Lines --------------------------------------------------------------------------------------
//
// Neither blanks nor quotation marks nor line-break bytes can be the second byte of a double-byte
// character, so trimming them byte by byte is safe.

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

QByteArrayView TrimBlanks(QByteArrayView text) {
    while (!text.isEmpty() && IsBlank(text.front()))
        text = text.sliced(1);
    while (!text.isEmpty() && IsBlank(text.back()))
        text.chop(1);
    return text;
}

// A hand-edited value may stand in one pair of matching quotation marks.
QByteArrayView Unquote(QByteArrayView value) {
    const bool quoted = value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
                        value.back() == value.front();
    return quoted ? value.sliced(1, value.size() - 2) : value;
}

enum class LineKind { Other, Section, Key };

struct IniLine {
    LineKind kind = LineKind::Other;
    qsizetype begin = 0;       // first byte of the line
    qsizetype contentEnd = 0;  // first byte of its line break, or the end of the file
    qsizetype end = 0;         // first byte of the next line
    QByteArrayView name;       // the section name or the key
    qsizetype valueBegin = 0;  // for a key: the byte after its "="

    bool hasLineBreak() const { return contentEnd != end; }
};

// Blank lines, comments (";" first) and lines without "=" stay LineKind::Other.
void Classify(QByteArrayView file, IniLine& line) {
    const QByteArrayView content = file.sliced(line.begin, line.contentEnd - line.begin);
    const QByteArrayView text = TrimBlanks(content);
    if (text.isEmpty() || text.front() == ';')
        return;
    const qsizetype indent = text.data() - content.data();
    if (text.front() == '[') {
        // The name ends at the first "]" (or the end of the line); what follows is ignored.
        const qsizetype close = FindChar(text, ']', 1);
        line.kind = LineKind::Section;
        line.name = TrimBlanks(text.sliced(1, (close < 0 ? text.size() : close) - 1));
        return;
    }
    const qsizetype equals = FindChar(text, '=');
    if (equals < 0)
        return;
    line.kind = LineKind::Key;
    line.name = TrimBlanks(text.first(equals));
    line.valueBegin = line.begin + indent + equals + 1;
}

// Lines end in CR LF, LF or CR.
std::vector<IniLine> SplitLines(QByteArrayView file) {
    std::vector<IniLine> lines;
    qsizetype begin = 0;
    while (begin < file.size()) {
        IniLine line;
        line.begin = begin;
        qsizetype i = begin;
        while (i < file.size() && file[i] != '\r' && file[i] != '\n')
            ++i;
        line.contentEnd = i;
        if (i < file.size())
            i += (file[i] == '\r' && i + 1 < file.size() && file[i + 1] == '\n') ? 2 : 1;
        line.end = i;
        Classify(file, line);
        lines.push_back(line);
        begin = i;
    }
    return lines;
}

}  // namespace

// The parsed file. The first of two equal sections, and the first of two equal keys in it, is
// the one that counts, for reading and for writing alike; keys before the first section belong
// to none.
class IniText {
public:
    explicit IniText(QByteArray bytes) : bytes_(std::move(bytes)), lines_(SplitLines(bytes_)) {}

    const QByteArray& bytes() const { return bytes_; }

    // Index of the section's line, or -1.
    qsizetype findSection(QByteArrayView section) const {
        for (size_t i = 0; i < lines_.size(); ++i) {
            if (lines_[i].kind == LineKind::Section && SameName(lines_[i].name, section))
                return qsizetype(i);
        }
        return -1;
    }

    // Index of the key's line in the section that starts at line sectionIndex, or -1.
    qsizetype findKey(qsizetype sectionIndex, QByteArrayView key) const {
        for (qsizetype i = sectionIndex + 1; i < sectionEnd(sectionIndex); ++i) {
            if (lines_[i].kind == LineKind::Key && SameName(lines_[i].name, key))
                return i;
        }
        return -1;
    }

    // The last key line of the section, or the section's own line when it has no key.
    const IniLine& lastKeyLineOrHeader(qsizetype sectionIndex) const {
        qsizetype last = sectionIndex;
        for (qsizetype i = sectionIndex + 1; i < sectionEnd(sectionIndex); ++i) {
            if (lines_[i].kind == LineKind::Key)
                last = i;
        }
        return lines_[last];
    }

    const IniLine& line(qsizetype index) const { return lines_[index]; }

    QByteArrayView valueOf(const IniLine& keyLine) const {
        const QByteArrayView raw = QByteArrayView(bytes_).sliced(
            keyLine.valueBegin, keyLine.contentEnd - keyLine.valueBegin);
        return Unquote(TrimBlanks(raw));
    }

private:
    qsizetype sectionEnd(qsizetype sectionIndex) const {
        qsizetype i = sectionIndex + 1;
        while (i < qsizetype(lines_.size()) && lines_[i].kind != LineKind::Section)
            ++i;
        return i;
    }

    QByteArray bytes_;
    std::vector<IniLine> lines_;
};

namespace {

// The value as it goes into the file. A value that reading would change (blanks at its ends, or
// one pair of outer quotation marks) is put in quotation marks, so that it reads back whole.
QByteArray StoredValue(QByteArrayView value) {
    const bool changedByReading =
        !value.isEmpty() &&
        (IsBlank(value.front()) || IsBlank(value.back()) || Unquote(value).size() != value.size());
    if (!changedByReading)
        return value.toByteArray();
    return '"' + value.toByteArray() + '"';
}

QByteArray KeyLine(QByteArrayView key, QByteArrayView storedValue) {
    return key.toByteArray() + '=' + storedValue.toByteArray() + kLineBreak.toByteArray();
}

// The file's bytes with the key set to the value; every other byte stays as it was.
QByteArray WithValue(const IniText& ini, QByteArrayView section, QByteArrayView key,
                     QByteArrayView value) {
    QByteArray bytes = ini.bytes();
    const QByteArray stored = StoredValue(value);
    const qsizetype sectionIndex = ini.findSection(section);
    if (sectionIndex < 0) {
        if (!bytes.isEmpty() && !bytes.endsWith('\r') && !bytes.endsWith('\n'))
            bytes += kLineBreak.toByteArray();
        return bytes + '[' + section.toByteArray() + ']' + kLineBreak.toByteArray() +
               KeyLine(key, stored);
    }
    const qsizetype keyIndex = ini.findKey(sectionIndex, key);
    if (keyIndex >= 0) {
        // The key keeps its spelling and its place; only the value changes.
        const IniLine& line = ini.line(keyIndex);
        return bytes.replace(line.valueBegin, line.contentEnd - line.valueBegin, stored);
    }
    // A new key goes right after the section's last key, so that a comment or a blank line that
    // closes the section stays below the keys.
    const IniLine& after = ini.lastKeyLineOrHeader(sectionIndex);
    const QByteArray breakFirst = after.hasLineBreak() ? QByteArray() : kLineBreak.toByteArray();
    return bytes.insert(after.end, breakFirst + KeyLine(key, stored));
}

std::optional<qint32> ParseHexDigits(QByteArrayView digits) {
    if (digits.isEmpty())
        return std::nullopt;
    quint64 value = 0;
    for (const char c : digits) {
        const int digit = (c >= '0' && c <= '9')   ? c - '0'
                          : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                          : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                                                   : -1;
        if (digit < 0)
            return std::nullopt;
        value = value * 16 + digit;
        if (value > 0xFFFFFFFFu)
            return std::nullopt;
    }
    // All 32 bits may be used: $FFFFFFFF is -1.
    return static_cast<qint32>(static_cast<quint32>(value));
}

std::optional<qint32> ParseDecimal(QByteArrayView text) {
    bool negative = false;
    if (!text.isEmpty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text = text.sliced(1);
    }
    if (text.isEmpty())
        return std::nullopt;
    constexpr qint64 kLimit = qint64(1) << 31;  // the magnitude of the lowest value
    qint64 magnitude = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        magnitude = magnitude * 10 + (c - '0');
        if (magnitude > kLimit)
            return std::nullopt;
    }
    if (!negative && magnitude == kLimit)
        return std::nullopt;
    return static_cast<qint32>(negative ? -magnitude : magnitude);
}

}  // namespace

std::optional<qint32> ParseIntegerText(QByteArrayView text) {
    // Only the space is skipped, not the tab; nothing may follow the digits.
    while (!text.isEmpty() && text.front() == ' ')
        text = text.sliced(1);
    if (!text.isEmpty() && text.front() == '$')
        return ParseHexDigits(text.sliced(1));
    return ParseDecimal(text);
}

QByteArray CutBetweenCharacters(QByteArrayView text, qsizetype maxBytes) {
    qsizetype end = 0;
    while (end < text.size() && end + CharLength(text, end) <= maxBytes)
        end += CharLength(text, end);
    return text.first(end).toByteArray();
}

namespace {

StorageError WriteError(const QString& path) {
    return StorageError(
        QStringLiteral("%1 に書き込めません").arg(QFileInfo(path).absoluteFilePath()));
}

}  // namespace

SettingsCopy::SettingsCopy(QString path) : path_(std::move(path)) {
    std::optional<QByteArray> bytes = fs::ReadWhole(path_);
    // Something that exists but cannot be read (a folder, a device, say) must not be replaced by
    // a file holding only the keys written.
    unreadable_ = !bytes && QFileInfo(path_).exists();
    ini_ = std::make_unique<IniText>(bytes.value_or(QByteArray()));
}

SettingsCopy::~SettingsCopy() = default;

QByteArray SettingsCopy::ReadSettingText(QByteArrayView section, QByteArrayView key,
                                         QByteArrayView defaultValue) const {
    const qsizetype sectionIndex = ini_->findSection(section);
    const qsizetype keyIndex = sectionIndex < 0 ? -1 : ini_->findKey(sectionIndex, key);
    if (keyIndex < 0)
        return defaultValue.toByteArray();
    return CutBetweenCharacters(ini_->valueOf(ini_->line(keyIndex)), kMaxValueBytes);
}

qint32 SettingsCopy::ReadSettingInteger(QByteArrayView section, QByteArrayView key,
                                        qint32 defaultValue) const {
    QByteArray text = ReadSettingText(section, key, {});
    // "0x" is taken as a hexadecimal prefix here, though the integer text rule itself knows only
    // "$".
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        text.replace(0, 2, "$");
    return ParseIntegerText(text).value_or(defaultValue);
}

bool SettingsCopy::ReadSettingBool(QByteArrayView section, QByteArrayView key,
                                   bool defaultValue) const {
    return ReadSettingInteger(section, key, defaultValue ? 1 : 0) != 0;
}

void SettingsCopy::WriteSettingText(QByteArrayView section, QByteArrayView key,
                                    QByteArrayView value) {
    if (value.contains('\r') || value.contains('\n'))
        throw WriteError(path_);
    ini_ = std::make_unique<IniText>(WithValue(*ini_, section, key, value));
}

void SettingsCopy::WriteSettingInteger(QByteArrayView section, QByteArrayView key, qint32 value) {
    WriteSettingText(section, key, QByteArray::number(value));
}

void SettingsCopy::WriteSettingBool(QByteArrayView section, QByteArrayView key, bool value) {
    WriteSettingText(section, key, value ? "1" : "0");
}

void SettingsCopy::Save() const {
    if (unreadable_ || fs::IsReadOnly(path_) ||
        fs::WriteAtomically(path_, ini_->bytes()) != fs::WriteResult::Ok)
        throw WriteError(path_);
}

QByteArray SettingsFile::ReadSettingText(QByteArrayView section, QByteArrayView key,
                                         QByteArrayView defaultValue) const {
    return SettingsCopy(path_).ReadSettingText(section, key, defaultValue);
}

qint32 SettingsFile::ReadSettingInteger(QByteArrayView section, QByteArrayView key,
                                        qint32 defaultValue) const {
    return SettingsCopy(path_).ReadSettingInteger(section, key, defaultValue);
}

bool SettingsFile::ReadSettingBool(QByteArrayView section, QByteArrayView key,
                                   bool defaultValue) const {
    return SettingsCopy(path_).ReadSettingBool(section, key, defaultValue);
}

void SettingsFile::WriteSettingText(QByteArrayView section, QByteArrayView key,
                                    QByteArrayView value) const {
    SettingsCopy copy(path_);
    copy.WriteSettingText(section, key, value);
    copy.Save();
}

void SettingsFile::WriteSettingInteger(QByteArrayView section, QByteArrayView key,
                                       qint32 value) const {
    WriteSettingText(section, key, QByteArray::number(value));
}

void SettingsFile::WriteSettingBool(QByteArrayView section, QByteArrayView key, bool value) const {
    WriteSettingText(section, key, value ? "1" : "0");
}

}  // namespace storage
