// The integer and colour text rules.
#include <cctype>

#include "FuzzSupport.h"
#include "storage/Colors.h"
#include "storage/SettingsFile.h"
#include "storage/StorageError.h"

namespace {

// The integer rule written out: leading spaces, then "$" and 1 to 8 hexadecimal digits (leading
// zeros aside), or a sign and decimal digits within the signed 32-bit range, to the end.
std::optional<qint32> Reference(const QByteArray& text) {
    qsizetype i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    if (i < text.size() && text[i] == '$') {
        ++i;
        if (i == text.size())
            return std::nullopt;
        quint64 value = 0;
        for (; i < text.size(); ++i) {
            if (!std::isxdigit(uchar(text[i])))
                return std::nullopt;
            value = value * 16 + QByteArray(1, text[i]).toUInt(nullptr, 16);
            if (value > 0xFFFFFFFFull)
                return std::nullopt;
        }
        return qint32(quint32(value));
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    if (i == text.size())
        return std::nullopt;
    qint64 value = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9')
            return std::nullopt;
        value = value * 10 + (text[i] - '0');
        if (value > 0x80000000ll)
            return std::nullopt;
    }
    if (negative)
        value = -value;
    if (value > 0x7FFFFFFF || value < -0x80000000ll)
        return std::nullopt;
    return qint32(value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzFolder();
    const QByteArray text(reinterpret_cast<const char*>(data), qsizetype(size));

    const std::optional<qint32> integer = storage::ParseIntegerText(text);
    FUZZ_CHECK(integer == Reference(text));
    if (integer)
        FUZZ_CHECK(storage::ParseIntegerText(QByteArray::number(*integer)) == integer);

    try {
        const storage::ColorValue color = storage::TextToColor(text);
        FUZZ_CHECK(storage::TextToColor(storage::ColorToText(color)) == color);
        // An integer text is taken as that integer.
        if (integer)
            FUZZ_CHECK(color == *integer);
    } catch (const storage::StorageError&) {
        FUZZ_CHECK(!integer);  // every integer text is a colour
    }

    // Every value's text reads back as the value.
    if (size >= 4) {
        qint32 value;
        std::memcpy(&value, data, 4);
        FUZZ_CHECK(storage::TextToColor(storage::ColorToText(value)) == value);
    }
    return 0;
}
