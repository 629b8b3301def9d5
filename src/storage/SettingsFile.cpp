#include "storage/SettingsFile.h"

#include <QFileInfo>
#include <algorithm>
#include <cstring>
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

qsizetype IndentOf(QByteArrayView text) {
    qsizetype indent = 0;
    while (indent < text.size() && IsBlank(text[indent]))
        ++indent;
    return indent;
}

// The name of a section line (its text without blanks at either end): it ends at the first "]",
// or at the end of the line; what follows is ignored.
QByteArrayView SectionName(QByteArrayView text) {
    const qsizetype close = FindChar(text, ']', 1);
    return TrimBlanks(text.sliced(1, (close < 0 ? text.size() : close) - 1));
}

// A hand-edited value may stand in one pair of matching quotation marks.
QByteArrayView Unquote(QByteArrayView value) {
    const bool quoted = value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
                        value.back() == value.front();
    return quoted ? value.sliced(1, value.size() - 2) : value;
}

// The first CR or LF at or after a position, with one search for each of the two bytes through
// the whole file: the next of each is kept until the lines have passed it.
class LineEnds {
public:
    explicit LineEnds(QByteArrayView file) : file_(file) {}

    qsizetype next(qsizetype from) {
        if (nextCr_ < from)
            nextCr_ = find('\r', from);
        if (nextLf_ < from)
            nextLf_ = find('\n', from);
        return std::min(nextCr_, nextLf_);
    }

private:
    qsizetype find(char c, qsizetype from) const {
        const void* hit = std::memchr(file_.data() + from, c, size_t(file_.size() - from));
        return hit ? static_cast<const char*>(hit) - file_.data() : file_.size();
    }

    QByteArrayView file_;
    qsizetype nextCr_ = -1;
    qsizetype nextLf_ = -1;
};

// The start of the first line at or after from (itself the start of a line) that is a section
// line, its first byte that is no blank a "["; or the file's size. One search for "[" through the
// file: a "[" that is the second byte of a double-byte character follows its first byte, no blank.
qsizetype NextSectionLine(QByteArrayView file, qsizetype from) {
    for (qsizetype search = from; search < file.size();) {
        const void* hit = std::memchr(file.data() + search, '[', size_t(file.size() - search));
        if (!hit)
            break;
        const qsizetype bracket = static_cast<const char*>(hit) - file.data();
        qsizetype lineStart = bracket;
        while (lineStart > from && IsBlank(file[lineStart - 1]))
            --lineStart;
        if (lineStart == from || file[lineStart - 1] == '\r' || file[lineStart - 1] == '\n')
            return lineStart;
        search = bracket + 1;
    }
    return file.size();
}

// Where a key stands: its value runs from valueBegin (the byte after its "=") to contentEnd (the
// end of its line's content).
struct KeyPlace {
    bool found = false;
    qsizetype valueBegin = 0;
    qsizetype contentEnd = 0;
};

// Where a section stands: a new key goes in at insertAt, the end of the section's last key line
// (of its own line when it has no key), after a line break when that line, the file's last, has
// none.
struct SectionPlace {
    QByteArrayView name;
    bool found = false;
    qsizetype insertAt = 0;
    bool insertNeedsBreak = false;
};

// The places of a set of keys in a file. The first of two equal sections, and the first of two
// equal keys in it, is the one that counts, for reading and for writing alike; keys before the
// first section belong to none.
struct KeyPlaces {
    std::vector<SectionPlace> sections;  // the keys' sections, each once, in the keys' order
    std::vector<size_t> sectionOf;       // for each key, its section's index
    std::vector<KeyPlace> keys;
};

// Finds the keys in one pass over the file. Outside the keys' sections only the next section line
// is looked for; the lines of the keys' sections are read one by one.
KeyPlaces FindKeys(QByteArrayView file, std::span<const SettingsKey> keys) {
    KeyPlaces places;
    places.keys.resize(keys.size());
    for (const SettingsKey& key : keys) {
        size_t s = 0;
        while (s < places.sections.size() && !SameName(places.sections[s].name, key.section))
            ++s;
        if (s == places.sections.size())
            places.sections.push_back({key.section});
        places.sectionOf.push_back(s);
    }

    LineEnds lineEnds(file);
    constexpr size_t kNone = size_t(-1);
    size_t current = kNone;  // the section whose first occurrence the lines are in
    for (qsizetype begin = 0; begin < file.size();) {
        if (current == kNone) {
            begin = NextSectionLine(file, begin);
            if (begin == file.size())
                break;
        }
        const qsizetype contentEnd = lineEnds.next(begin);
        qsizetype end = contentEnd;
        if (end < file.size())
            end += (file[end] == '\r' && end + 1 < file.size() && file[end + 1] == '\n') ? 2 : 1;
        const QByteArrayView content = file.sliced(begin, contentEnd - begin);
        const qsizetype indent = IndentOf(content);
        const QByteArrayView text = content.sliced(indent);
        begin = end;
        // Blank lines, comments (";" first) and lines without "=" are neither sections nor keys.
        if (text.isEmpty() || text.front() == ';')
            continue;
        if (text.front() == '[') {
            const QByteArrayView name = SectionName(TrimBlanks(text));
            current = kNone;
            for (size_t s = 0; s < places.sections.size(); ++s) {
                SectionPlace& section = places.sections[s];
                if (!SameName(section.name, name))
                    continue;
                if (!section.found) {
                    section.found = true;
                    section.insertAt = end;
                    section.insertNeedsBreak = end == contentEnd;
                    current = s;
                }
                break;
            }
            continue;
        }
        if (current == kNone)
            continue;
        // No byte of a double-byte character is "=", so the first "=" byte is the first "=".
        const qsizetype equals = text.indexOf('=');
        if (equals < 0)
            continue;
        places.sections[current].insertAt = end;
        places.sections[current].insertNeedsBreak = end == contentEnd;
        const QByteArrayView name = TrimBlanks(text.first(equals));
        for (size_t k = 0; k < keys.size(); ++k) {
            KeyPlace& key = places.keys[k];
            if (places.sectionOf[k] == current && !key.found && SameName(keys[k].key, name)) {
                key.found = true;
                key.valueBegin = (text.data() - file.data()) + equals + 1;
                key.contentEnd = contentEnd;
            }
        }
    }
    return places;
}

// The value of a found key as it reads: blanks around it and one pair of outer quotation marks
// do not count.
QByteArrayView ValueAt(QByteArrayView file, const KeyPlace& key) {
    return Unquote(TrimBlanks(file.sliced(key.valueBegin, key.contentEnd - key.valueBegin)));
}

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

void AppendKeyLine(QByteArray& bytes, QByteArrayView key, QByteArrayView storedValue) {
    bytes.append(key).append('=').append(storedValue).append(kLineBreak);
}

bool EndsLine(QByteArrayView bytes) {
    return bytes.isEmpty() || bytes.back() == '\r' || bytes.back() == '\n';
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

std::vector<std::optional<QByteArray>> SettingTextsIn(QByteArrayView file,
                                                      std::span<const SettingsKey> keys) {
    const KeyPlaces places = FindKeys(file, keys);
    std::vector<std::optional<QByteArray>> values;
    values.reserve(keys.size());
    for (const KeyPlace& key : places.keys) {
        if (key.found)
            values.push_back(CutBetweenCharacters(ValueAt(file, key), kMaxValueBytes));
        else
            values.push_back(std::nullopt);
    }
    return values;
}

namespace {

// The file with entries written, as the pieces that follow one another: stretches of the file and
// the new texts between them, so that a large file is neither copied nor joined before the write.
struct EditedFile {
    std::vector<QByteArray> texts;  // the new texts; the pieces point into them
    std::vector<QByteArrayView> pieces;

    void add(QByteArrayView piece) {
        if (!piece.isEmpty())
            pieces.push_back(piece);
    }
    void add(QByteArray text) {
        if (text.isEmpty())
            return;
        texts.push_back(std::move(text));
        // Moving a QByteArray keeps its bytes where they are, so earlier pieces stay valid.
        pieces.push_back(texts.back());
    }
    bool endsLine() const { return pieces.empty() || EndsLine(pieces.back()); }
};

EditedFile WithEntries(QByteArrayView file, std::span<const SettingsEntry> entries) {
    // Each key once, at the place of its first write, with the value of its last: a second write
    // of a key finds it where the first one put it.
    std::vector<SettingsKey> keys;
    std::vector<QByteArray> values;
    for (const SettingsEntry& entry : entries) {
        size_t k = 0;
        while (k < keys.size() &&
               !(SameName(keys[k].section, entry.section) && SameName(keys[k].key, entry.key)))
            ++k;
        if (k == keys.size()) {
            keys.push_back({entry.section, entry.key});
            values.emplace_back();
        }
        values[k] = StoredValue(entry.value);
    }
    const KeyPlaces places = FindKeys(file, keys);

    // A key that is there gets its value in its line; the new keys of a section that is there go
    // after its last key, in the order of their writes.
    struct Edit {
        qsizetype begin;
        qsizetype end;
        QByteArray text;
    };
    std::vector<Edit> edits;
    for (size_t k = 0; k < keys.size(); ++k) {
        const KeyPlace& key = places.keys[k];
        if (key.found)
            edits.push_back({key.valueBegin, key.contentEnd, values[k]});
    }
    for (size_t s = 0; s < places.sections.size(); ++s) {
        const SectionPlace& section = places.sections[s];
        if (!section.found)
            continue;
        QByteArray lines;
        for (size_t k = 0; k < keys.size(); ++k) {
            if (places.sectionOf[k] == s && !places.keys[k].found)
                AppendKeyLine(lines, keys[k].key, values[k]);
        }
        if (lines.isEmpty())
            continue;
        if (section.insertNeedsBreak)
            lines.prepend(kLineBreak);
        edits.push_back({section.insertAt, section.insertAt, std::move(lines)});
    }
    // In the stable order the replacements stay ahead of the insertions at the same place: an
    // empty value at the end of a last line without a line break is replaced before a key is
    // added after that line.
    std::stable_sort(edits.begin(), edits.end(),
                     [](const Edit& a, const Edit& b) { return a.begin < b.begin; });

    EditedFile edited;
    edited.texts.reserve(edits.size() + places.sections.size());
    qsizetype done = 0;
    for (Edit& edit : edits) {
        edited.add(file.sliced(done, edit.begin - done));
        edited.add(std::move(edit.text));
        done = edit.end;
    }
    edited.add(file.sliced(done));

    // The sections that are not there follow the last line, in the order of their first writes.
    for (size_t s = 0; s < places.sections.size(); ++s) {
        const SectionPlace& section = places.sections[s];
        if (section.found)
            continue;
        QByteArray lines;
        if (!edited.endsLine())
            lines.append(kLineBreak);
        lines.append('[').append(section.name).append(']').append(kLineBreak);
        for (size_t k = 0; k < keys.size(); ++k) {
            if (places.sectionOf[k] == s)
                AppendKeyLine(lines, keys[k].key, values[k]);
        }
        edited.add(std::move(lines));
    }
    return edited;
}

}  // namespace

QByteArray WithSettingTexts(QByteArrayView file, std::span<const SettingsEntry> entries) {
    const EditedFile edited = WithEntries(file, entries);
    qsizetype size = 0;
    for (const QByteArrayView piece : edited.pieces)
        size += piece.size();
    QByteArray bytes;
    bytes.reserve(size);
    for (const QByteArrayView piece : edited.pieces)
        bytes.append(piece);
    return bytes;
}

std::vector<std::optional<QByteArray>> ReadSettingTexts(const QString& path,
                                                        std::span<const SettingsKey> keys) {
    return SettingTextsIn(fs::ReadWhole(path).value_or(QByteArray()), keys);
}

void WriteSettingTexts(const QString& path, std::span<const SettingsEntry> entries) {
    for (const SettingsEntry& entry : entries) {
        // A line break would end the key's line and start another, even a new section.
        if (entry.value.contains('\r') || entry.value.contains('\n'))
            throw WriteError(path);
    }
    if (fs::IsReadOnly(path))
        throw WriteError(path);
    const std::optional<QByteArray> bytes = fs::ReadWhole(path);
    // Something that exists but cannot be read (a folder, a device, say) must not be replaced by
    // a file holding only the keys written.
    if (!bytes && QFileInfo(path).exists())
        throw WriteError(path);
    const EditedFile edited = WithEntries(bytes.value_or(QByteArray()), entries);
    if (fs::WriteAtomically(path, edited.pieces) != fs::WriteResult::Ok)
        throw WriteError(path);
}

std::optional<qint32> SettingInteger(QByteArrayView text) {
    // "0x" is taken as a hexadecimal prefix here, though the integer text rule itself knows only
    // "$".
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        return ParseIntegerText(QByteArray("$").append(text.sliced(2)));
    return ParseIntegerText(text);
}

QByteArray SettingsFile::ReadSettingText(QByteArrayView section, QByteArrayView key,
                                         QByteArrayView defaultValue) const {
    const SettingsKey keys[] = {{section, key}};
    return ReadSettingTexts(path_, keys).front().value_or(defaultValue.toByteArray());
}

qint32 SettingsFile::ReadSettingInteger(QByteArrayView section, QByteArrayView key,
                                        qint32 defaultValue) const {
    return SettingInteger(ReadSettingText(section, key, {})).value_or(defaultValue);
}

bool SettingsFile::ReadSettingBool(QByteArrayView section, QByteArrayView key,
                                   bool defaultValue) const {
    return ReadSettingInteger(section, key, defaultValue ? 1 : 0) != 0;
}

void SettingsFile::WriteSettingText(QByteArrayView section, QByteArrayView key,
                                    QByteArrayView value) const {
    const SettingsEntry entries[] = {{section, key, value.toByteArray()}};
    WriteSettingTexts(path_, entries);
}

void SettingsFile::WriteSettingInteger(QByteArrayView section, QByteArrayView key,
                                       qint32 value) const {
    WriteSettingText(section, key, QByteArray::number(value));
}

void SettingsFile::WriteSettingBool(QByteArrayView section, QByteArrayView key, bool value) const {
    WriteSettingText(section, key, value ? "1" : "0");
}

}  // namespace storage
