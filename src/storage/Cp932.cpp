#include "storage/Cp932.h"

#include <algorithm>
#include <array>
#include <memory>

#ifdef Q_OS_WIN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <iconv.h>
#endif

namespace cp932 {

namespace {

// Marks "no entry" in both tables. It is neither a character of the code page nor a valid
// two-byte code (lead bytes end at 0xFC).
constexpr char16_t kNone = 0xFFFF;
constexpr char kReplacement = '?';

// ---------------------------------------------------------------------------------------------
// The platform's converter, asked once per code while the tables are built.

#ifdef Q_OS_WIN

// Windows' own table, without its best-fit mappings (U+00A5 to 0x5C and the like).
class PlatformConverter {
public:
    bool valid() const { return true; }

    // The one character the bytes decode to, or kNone.
    char16_t decode(const char* bytes, int length) {
        wchar_t out[4];
        const int n = MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, bytes, length, out, 4);
        return n == 1 ? char16_t(out[0]) : kNone;
    }

    // The bytes the character encodes to (at most two), or an empty array.
    QByteArray encode(char16_t c) {
        const wchar_t in = wchar_t(c);
        char out[4];
        BOOL usedDefault = FALSE;
        const int n =
            WideCharToMultiByte(932, WC_NO_BEST_FIT_CHARS, &in, 1, out, 4, nullptr, &usedDefault);
        return n > 0 && !usedDefault ? QByteArray(out, n) : QByteArray();
    }
};

#else

// glibc's "CP932" is Microsoft's own table (0x5C backslash, 0x7E tilde, the NEC and IBM
// extensions, the user-defined area), which plain "SHIFT_JIS" is not.
class PlatformConverter {
public:
    PlatformConverter()
        : decoder_(iconv_open("UTF-16LE", "CP932")), encoder_(iconv_open("CP932", "UTF-16LE")) {}
    ~PlatformConverter() {
        for (iconv_t cd : {decoder_, encoder_}) {
            if (cd != Invalid())
                iconv_close(cd);
        }
    }
    PlatformConverter(const PlatformConverter&) = delete;
    PlatformConverter& operator=(const PlatformConverter&) = delete;

    bool valid() const { return decoder_ != Invalid() && encoder_ != Invalid(); }

    // The one character the bytes decode to, or kNone.
    char16_t decode(const char* bytes, size_t length) {
        char out[8];
        const size_t outLength = convert(decoder_, bytes, length, out, sizeof out);
        return outLength == 2 ? char16_t(uchar(out[0]) | uchar(out[1]) << 8) : kNone;
    }

    // The bytes the character encodes to, or an empty array.
    QByteArray encode(char16_t c) {
        const char in[2] = {char(c & 0xFF), char(c >> 8)};
        char out[8];
        const size_t outLength = convert(encoder_, in, sizeof in, out, sizeof out);
        return outLength == size_t(-1) ? QByteArray() : QByteArray(out, qsizetype(outLength));
    }

private:
    static iconv_t Invalid() { return iconv_t(-1); }

    // Converts the whole input: the number of bytes written, or -1 when any of it fails.
    static size_t convert(iconv_t cd, const char* in, size_t inLength, char* out, size_t outSize) {
        iconv(cd, nullptr, nullptr, nullptr, nullptr);  // a fresh state for every question
        char* inPtr = const_cast<char*>(in);
        char* outPtr = out;
        size_t outLeft = outSize;
        if (iconv(cd, &inPtr, &inLength, &outPtr, &outLeft) == size_t(-1) || inLength != 0)
            return size_t(-1);
        if (iconv(cd, nullptr, nullptr, &outPtr, &outLeft) == size_t(-1))
            return size_t(-1);
        return outSize - outLeft;
    }

    iconv_t decoder_;
    iconv_t encoder_;
};

#endif

// ---------------------------------------------------------------------------------------------
// The tables: built once, then every conversion is a lookup.

struct Tables {
    // Every byte as the first byte of a sequence that is not a pair: its character when the byte
    // is a character of its own, else its escape character.
    std::array<char16_t, 256> single;
    // Two-byte codes (lead << 8 | trail): the character when the pair round-trips exactly, else
    // kNone (always for a first byte that is no lead byte).
    std::array<char16_t, 65536> pair;
    // One bit per two-byte code: set when `pair` holds a character. Small enough to stay in the
    // first-level cache, it decides where the next character starts.
    std::array<quint64, 65536 / 64> isPair;
    // Every UTF-16 unit: its bytes (one byte as the value < 0x100, two as lead << 8 | trail),
    // or kNone when the character has no exact form. Escape characters map to their byte.
    std::array<char16_t, 65536> encode;
};

bool IsTrailByte(unsigned b) {
    return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC);
}

// 0x80, 0xA0 and 0xFD..0xFF are no characters of the code page, although Windows maps them to
// U+0080 and private-use characters; leaving them out keeps both platforms' tables alike.
bool IsSingleByteCharacter(unsigned b) {
    return b < 0x80 || (b >= 0xA1 && b <= 0xDF);
}

char16_t EscapeOf(unsigned byte) {
    return char16_t(kEscapeBase + byte);
}

// The character the bytes decode to when it encodes back to the very same bytes, else kNone.
char16_t ExactCharacter(PlatformConverter& converter, const char* bytes, int length) {
    const char16_t c = converter.decode(bytes, length);
    if (c == kNone || QChar::isSurrogate(c) || IsEscape(c))
        return kNone;
    // A second copy of a character (0xED40, 0x8790, ...) fails here: it encodes elsewhere.
    return converter.encode(c) == QByteArrayView(bytes, length) ? c : kNone;
}

std::unique_ptr<Tables> BuildTables(PlatformConverter& converter) {
    auto t = std::make_unique<Tables>();
    t->pair.fill(kNone);
    t->isPair.fill(0);
    t->encode.fill(kNone);
    for (unsigned b = 0; b < 256; ++b) {
        const char byte = char(b);
        const char16_t c = IsSingleByteCharacter(b) ? ExactCharacter(converter, &byte, 1) : kNone;
        t->single[b] = c == kNone ? EscapeOf(b) : c;
        if (c != kNone)
            t->encode[c] = char16_t(b);
        t->encode[EscapeOf(b)] = char16_t(b);
    }
    for (unsigned lead = 0x81; lead <= 0xFC; ++lead) {
        if (!IsLeadByte(uchar(lead)))
            continue;
        for (unsigned trail = 0x40; trail <= 0xFC; ++trail) {
            const char bytes[2] = {char(lead), char(trail)};
            const char16_t c = IsTrailByte(trail) ? ExactCharacter(converter, bytes, 2) : kNone;
            const unsigned code = lead << 8 | trail;
            if (c != kNone) {
                t->pair[code] = c;
                t->isPair[code / 64] |= quint64(1) << (code % 64);
                t->encode[c] = char16_t(code);
            }
        }
    }
    return t;
}

std::unique_ptr<Tables> BuildTablesWithPlatformConverter() {
    PlatformConverter converter;
    if (!converter.valid())
        qFatal("The converter for code page 932 is missing");
    return BuildTables(converter);
}

const Tables& TheTables() {
    // Built on first use; C++ makes the initialisation of a function-local static thread-safe.
    static const std::unique_ptr<Tables> tables = BuildTablesWithPlatformConverter();
    return *tables;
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
    return c != kNone && !IsEscape(c) && t.encode[c] != kNone;
}

// The bytes of one character for the lossy Encode: its code (that of its folded form for the
// characters Folded changes), or "?" without one.
char16_t LossyCode(const Tables& t, char16_t c) {
    if (c == kNone)
        return char16_t(kReplacement);
    char16_t code = t.encode[c];
    if (code == kNone) {
        const char16_t folded = Folded(c);
        code = folded == c ? kNone : t.encode[folded];
    }
    return code == kNone ? char16_t(kReplacement) : code;
}

// The character the code page holds at the code LossyCode gives.
char16_t CharacterOfCode(const Tables& t, char16_t code) {
    return code > 0xFF ? t.pair[code] : t.single[code];
}

}  // namespace

void BuildConversionTables() {
    BuildTablesWithPlatformConverter();
}

QString Decode(QByteArrayView bytes) {
    const Tables& t = TheTables();
    const auto* in = reinterpret_cast<const uchar*>(bytes.data());
    const qsizetype n = bytes.size();
    QString text(n, Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(text.data());
    qsizetype written = 0;
    qsizetype i = 0;
    // Kept free of branches on the data: mixed Japanese and ASCII text would defeat prediction.
    for (; i + 1 < n; ++written) {
        const unsigned code = in[i] << 8 | in[i + 1];
        const bool isPair = (t.isPair[code / 64] >> (code % 64)) & 1;
        out[written] = isPair ? t.pair[code] : t.single[in[i]];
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
    switch (c) {
        case 0x301C:
            return 0xFF5E;  // wave dash: fullwidth tilde (0x8160)
        case 0x2212:
            return 0xFF0D;  // minus sign: fullwidth hyphen-minus (0x817C)
        case 0x2014:
            return 0x2015;  // em dash: horizontal bar (0x815C)
        case 0x2016:
            return 0x2225;  // double vertical line: parallel to (0x8161)
        case 0x00A2:
            return 0xFFE0;  // cent sign: fullwidth cent sign (0x8191)
        case 0x00A3:
            return 0xFFE1;  // pound sign: fullwidth pound sign (0x8192)
        case 0x00AC:
            return 0xFFE2;  // not sign: fullwidth not sign (0x81CA)
        default:
            return c;
    }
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
