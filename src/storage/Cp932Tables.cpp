#include "storage/Cp932Tables.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QChar>

#include <algorithm>

#include "storage/Cp932.h"

#ifdef Q_OS_WIN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <iconv.h>
#endif

namespace cp932::tables {

namespace {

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
// The tables, from one question to the converter per code.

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

std::unique_ptr<FlatTables> BuildTables(PlatformConverter& converter) {
    auto t = std::make_unique<FlatTables>();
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

// Adds the entries from[high << 8 .. high << 8 | 0xFF] as the next page unless all are kNone:
// where the page for `high` starts (0, the page of kNone, for none).
quint16 AddPage(Tables& t, const std::array<char16_t, 65536>& from, unsigned high) {
    const auto first = from.begin() + high * kPageSize;
    const auto last = first + kPageSize;
    if (std::all_of(first, last, [](char16_t c) { return c == kNone; }))
        return 0;
    if (t.pageCount == kPageCapacity)
        qFatal("The code page 932 tables need more than %d pages", kPageCapacity);
    std::copy(first, last, t.pages.begin() + t.pageCount * kPageSize);
    return quint16(t.pageCount++ * kPageSize);
}

}  // namespace

std::unique_ptr<FlatTables> FlatFromPlatform() {
    PlatformConverter converter;
    if (!converter.valid())
        qFatal("The converter for code page 932 is missing");
    return BuildTables(converter);
}

std::unique_ptr<Tables> Compact(const FlatTables& flat) {
    auto t = std::make_unique<Tables>();
    t->single = flat.single;
    t->isPair = flat.isPair;
    t->pages.fill(0);
    std::fill_n(t->pages.begin(), kPageSize, kNone);  // page 0
    t->pageCount = 1;
    for (unsigned high = 0; high < 256; ++high)
        t->pairStart[high] = AddPage(*t, flat.pair, high);
    for (unsigned high = 0; high < 256; ++high)
        t->encodeStart[high] = AddPage(*t, flat.encode, high);
    return t;
}

std::unique_ptr<Tables> BuildFromPlatform() {
    return Compact(*FlatFromPlatform());
}

}  // namespace cp932::tables
