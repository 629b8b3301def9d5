#include "storage/Settings.h"

#include <QDir>
#include <QFileInfo>

#include "storage/FileSystem.h"
#include "storage/ItemFiles.h"
#include "storage/SettingsFile.h"

namespace storage {

namespace {

// Section and key names as the file holds them, in code page 932.
constexpr QByteArrayView kSectionItem = "\x8D\x80\x96\xDA";            // 項目
constexpr QByteArrayView kSectionFont = "\xCC\xAB\xDD\xC4";            // ﾌｫﾝﾄ
constexpr QByteArrayView kSectionForm = "\xCC\xAB\xB0\xD1";            // ﾌｫｰﾑ
constexpr QByteArrayView kSectionOption = "\xB5\xCC\xDF\xBC\xAE\xDD";  // ｵﾌﾟｼｮﾝ

constexpr QByteArrayView kKeyItemName = "\x8D\x80\x96\xDA\x96\xBC";  // 項目名
constexpr QByteArrayView kKeyFontName = "\x8E\xED\x97\xDE";          // 種類
constexpr QByteArrayView kKeyFontSize = "\xBB\xB2\xBD\xDE";          // ｻｲｽﾞ
constexpr QByteArrayView kKeyFontColor = "\x90\x46";                 // 色
constexpr QByteArrayView kKeyFontStyle = "Style";
constexpr QByteArrayView kKeyBack = "Back";
constexpr QByteArrayView kKeyLock = "Lock";
constexpr QByteArrayView kKeyFront = "\x91\x4F\x96\xCA";  // 前面

// The position keys are read in lower case and written capitalised; names compare without
// regard to case, so both reach the same line.
constexpr QByteArrayView kReadLeft = "left";
constexpr QByteArrayView kReadTop = "top";
constexpr QByteArrayView kReadWidth = "width";
constexpr QByteArrayView kReadHeight = "height";
constexpr QByteArrayView kWriteLeft = "Left";
constexpr QByteArrayView kWriteTop = "Top";
constexpr QByteArrayView kWriteWidth = "Width";
constexpr QByteArrayView kWriteHeight = "Height";

constexpr int kStyleBits = 0xFF;

// The platform's limit for a font face name. The value is first cut to 255 bytes; the cut to
// 31 bytes keeps less, so it alone decides.
constexpr qsizetype kMaxFontNameBytes = 31;

}  // namespace

QString SettingsFilePath(const QString& dataFolder) {
    return fs::ResolvePath(QDir::cleanPath(dataFolder), QStringLiteral("ペノカ.ini"));
}

LoadedSettings LoadSettings(const QString& dataFolder, const Settings& current) {
    LoadedSettings loaded;
    loaded.settings = current;
    loaded.settings.lastItem.clear();
    const QString path = SettingsFilePath(dataFolder);
    loaded.fileFound = QFileInfo(path).isFile();
    if (!loaded.fileFound)
        return loaded;

    enum Key {
        Left,
        Top,
        Width,
        Height,
        Back,
        FontColor,
        FontName,
        FontSize,
        Style,
        Lock,
        Front,
        ItemName,
        KeyCount
    };
    const SettingsKey keys[KeyCount] = {
        {kSectionForm, kReadLeft},    {kSectionForm, kReadTop},     {kSectionForm, kReadWidth},
        {kSectionForm, kReadHeight},  {kSectionForm, kKeyBack},     {kSectionFont, kKeyFontColor},
        {kSectionFont, kKeyFontName}, {kSectionFont, kKeyFontSize}, {kSectionFont, kKeyFontStyle},
        {kSectionOption, kKeyLock},   {kSectionForm, kKeyFront},    {kSectionItem, kKeyItemName},
    };
    const std::vector<std::optional<QByteArray>> texts = ReadSettingTexts(path, keys);
    const auto text = [&](Key key) { return texts[key].value_or(QByteArray()); };
    const auto integer = [&](Key key) { return SettingInteger(text(key)); };

    Settings& settings = loaded.settings;
    // The name comes from a file anyone may edit and becomes part of an item file's path.
    if (!NameHasForbiddenChar(text(ItemName)))
        settings.lastItem = text(ItemName);

    settings.frame = {integer(Left).value_or(0), integer(Top).value_or(0),
                      integer(Width).value_or(0), integer(Height).value_or(0)};
    try {
        settings.memo.backColor = TextToColor(text(Back));
        settings.memo.fontColor = TextToColor(text(FontColor));
    } catch (const StorageError& error) {
        loaded.error = error;
        return loaded;
    }
    if (const QByteArray fontName = text(FontName); !fontName.isEmpty())
        settings.memo.fontName = CutBetweenCharacters(fontName, kMaxFontNameBytes);
    settings.memo.fontSize = integer(FontSize).value_or(0);
    settings.memo.fontStyle = integer(Style).value_or(0) & kStyleBits;
    // "Lock" holds the add button's enabled state; a text that is no integer leaves the lock.
    if (const std::optional<qint32> unlocked = integer(Lock))
        settings.locked = *unlocked == 0;
    settings.stayInFront = integer(Front).value_or(0) == static_cast<int>(FrontState::InFront);
    return loaded;
}

void SaveSettings(const QString& dataFolder, const Settings& settings) {
    const MemoLook& memo = settings.memo;
    const WindowFrame& frame = settings.frame;
    const SettingsEntry entries[] = {
        {kSectionItem, kKeyItemName, settings.lastItem},
        {kSectionFont, kKeyFontName, memo.fontName},
        {kSectionFont, kKeyFontSize, QByteArray::number(memo.fontSize)},
        {kSectionFont, kKeyFontColor, ColorToText(memo.fontColor)},
        {kSectionForm, kKeyBack, ColorToText(memo.backColor)},
        {kSectionForm, kWriteLeft, QByteArray::number(frame.left)},
        {kSectionForm, kWriteTop, QByteArray::number(frame.top)},
        {kSectionForm, kWriteWidth, QByteArray::number(frame.width)},
        {kSectionForm, kWriteHeight, QByteArray::number(frame.height)},
        {kSectionFont, kKeyFontStyle, QByteArray::number(memo.fontStyle & kStyleBits)},
        {kSectionOption, kKeyLock, settings.locked ? "0" : "1"},
    };
    WriteSettingTexts(SettingsFilePath(dataFolder), entries);
}

void SaveFrontState(const QString& dataFolder, FrontState state) {
    SettingsFile(SettingsFilePath(dataFolder))
        .WriteSettingInteger(kSectionForm, kKeyFront, static_cast<int>(state));
}

}  // namespace storage
