#include "storage/Cp932.h"

#include <algorithm>

#include "storage/Cp932Tables.h"
#include "storage/JisForms.h"

namespace cp932 {

namespace {

using tables::kNone;
using tables::Tables;

constexpr char kReplacement = '?';

const Tables& TheTables() {
    return tables::Compiled();
}

// Walks the text one character at a time: each UTF-16 unit, or a surrogate pair as one
// character, which code page 932 never holds (visited as kNone).
template <typename Visit>
void ForEachCharacter(QStringView text, Visit visit) {
    const qsizetype n = text.size();
    const char16_t* units = text.utf16();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = units[i];
        if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(units[i + 1])) {
            ++i;
            visit(kNone);
        } else {
            visit(c);
        }
    }
}

// True when the character has an exact code page 932 form (escape characters have none).
bool HasExactForm(const Tables& t, char16_t c) {
    return c != kNone && !IsEscape(c) && t.encode(c) != kNone;
}

// The bytes of one character for the lossy Encode: its code (that of its folded form for the
// characters Folded changes), or "?" without one.
char16_t LossyCode(const Tables& t, char16_t c) {
    if (c == kNone)
        return char16_t(kReplacement);
    char16_t code = t.encode(c);
    if (code == kNone) {
        const char16_t folded = Folded(c);
        code = folded == c ? kNone : t.encode(folded);
    }
    return code == kNone ? char16_t(kReplacement) : code;
}

// The character the code page holds at the code LossyCode gives.
char16_t CharacterOfCode(const Tables& t, char16_t code) {
    return code > 0xFF ? t.pair(code) : t.single[code];
}

}  // namespace

void BuildConversionTables() {
    tables::BuildFromPlatform();
}

QString Decode(QByteArrayView bytes) {
    const Tables& t = TheTables();
    const auto* in = reinterpret_cast<const uchar*>(bytes.data());
    const qsizetype n = bytes.size();
    QString text(n, Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(text.data());
    qsizetype written = 0;
    qsizetype i = 0;
    // One step per character, whichever its length: the bit table tells a pair from a single
    // byte, and the position moves on by one or two.
    for (; i + 1 < n; ++written) {
        const unsigned code = in[i] << 8 | in[i + 1];
        const bool isPair = (t.isPair[code / 64] >> (code % 64)) & 1;
        out[written] = isPair ? t.pair(in[i], in[i + 1]) : t.single[in[i]];
        i += 1 + qsizetype(isPair);
    }
    if (i < n)
        out[written++] = t.single[in[i]];
    text.truncate(written);
    return text;
}

std::optional<QString> DecodeStrict(QByteArrayView bytes) {
    QString text = Decode(bytes);
    if (std::any_of(text.cbegin(), text.cend(), [](QChar c) { return IsEscape(c.unicode()); }))
        return std::nullopt;
    return text;
}

QByteArray Encode(QStringView text) {
    const Tables& t = TheTables();
    // Room for two bytes per unit, and one more as the second byte is always stored.
    QByteArray bytes(2 * text.size() + 1, Qt::Uninitialized);
    char* out = bytes.data();
    qsizetype written = 0;
    ForEachCharacter(text, [&](char16_t c) {
        const char16_t code = LossyCode(t, c);
        const bool isPair = code > 0xFF;
        out[written] = char(isPair ? code >> 8 : code);
        out[written + 1] = char(code & 0xFF);
        written += 1 + qsizetype(isPair);
    });
    bytes.truncate(written);
    return bytes;
}

std::optional<QByteArray> EncodeStrict(QStringView text) {
    const Tables& t = TheTables();
    bool exact = true;
    ForEachCharacter(text, [&](char16_t c) { exact = exact && HasExactForm(t, c); });
    if (!exact)
        return std::nullopt;
    return Encode(text);
}

char16_t Folded(char16_t c) {
    for (const JisForm& form : kJisForms) {
        if (c == form.jis)
            return form.codePage;
    }
    return c;
}

QString Folded(QStringView text) {
    QString result = text.toString();
    for (QChar& c : result)
        c = QChar(Folded(c.unicode()));
    return result;
}

QString Representable(QStringView text) {
    const Tables& t = TheTables();
    QString result;
    result.reserve(text.size());
    ForEachCharacter(text, [&](char16_t c) {
        if (HasExactForm(t, c))
            result.append(QChar(c));
        else if (IsEscape(c))
            result.append(QChar(u'?'));
        else
            result.append(QChar(CharacterOfCode(t, LossyCode(t, c))));
    });
    return result;
}

bool HasStrictForm(QStringView text) {
    const Tables& t = TheTables();
    bool exact = true;
    ForEachCharacter(text, [&](char16_t c) { exact = exact && HasExactForm(t, c); });
    return exact;
}

qsizetype EncodedLength(QStringView text) {
    const Tables& t = TheTables();
    qsizetype length = 0;
    ForEachCharacter(text, [&](char16_t c) { length += LossyCode(t, c) > 0xFF ? 2 : 1; });
    return length;
}

}  // namespace cp932
