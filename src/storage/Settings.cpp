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

SettingsFile OpenSettings(const QString& dataFolder) {
    return SettingsFile(SettingsFilePath(dataFolder));
}

}  // namespace

QString SettingsFilePath(const QString& dataFolder) {
    return fs::ResolvePath(QDir::cleanPath(dataFolder), QStringLiteral("ペノカ.ini"));
}

bool SettingsFileExists(const QString& dataFolder) {
    return QFileInfo(SettingsFilePath(dataFolder)).isFile();
}

void LoadSettings(const QString& dataFolder, SettingsTarget& target) {
    // The file is read and parsed once; the twelve reads look at that copy.
    const SettingsCopy settings(SettingsFilePath(dataFolder));
    target.setWindowLeft(settings.ReadSettingInteger(kSectionForm, kReadLeft, 0));
    target.setWindowTop(settings.ReadSettingInteger(kSectionForm, kReadTop, 0));
    target.setWindowWidth(settings.ReadSettingInteger(kSectionForm, kReadWidth, 0));
    target.setWindowHeight(settings.ReadSettingInteger(kSectionForm, kReadHeight, 0));

    // A missing or malformed colour throws here and leaves the later settings unapplied.
    target.setMemoBackColor(TextToColor(settings.ReadSettingText(kSectionForm, kKeyBack, {})));
    target.setMemoFontColor(TextToColor(settings.ReadSettingText(kSectionFont, kKeyFontColor, {})));

    const QByteArray fontName = settings.ReadSettingText(kSectionFont, kKeyFontName, {});
    if (!fontName.isEmpty())
        target.setMemoFontName(CutBetweenCharacters(fontName, kMaxFontNameBytes));
    target.setMemoFontSize(settings.ReadSettingInteger(kSectionFont, kKeyFontSize, 0));
    target.setMemoFontStyle(settings.ReadSettingInteger(kSectionFont, kKeyFontStyle, 0) &
                            kStyleBits);

    // "Lock" holds the add button's enabled state. It is read twice, the second time with the
    // add button's new state as default, so the delete button always ends in the same state.
    target.setAddButtonEnabled(
        settings.ReadSettingBool(kSectionOption, kKeyLock, target.addButtonEnabled()));
    target.setDeleteButtonEnabled(
        settings.ReadSettingBool(kSectionOption, kKeyLock, target.addButtonEnabled()));

    target.setStayInFront(settings.ReadSettingInteger(kSectionForm, kKeyFront, 0) ==
                          static_cast<int>(FrontState::InFront));
}

QByteArray LoadLastItemName(const QString& dataFolder) {
    QByteArray name = OpenSettings(dataFolder).ReadSettingText(kSectionItem, kKeyItemName, {});
    // The name comes from a file anyone may edit and becomes part of an item file's path.
    if (NameHasForbiddenChar(name))
        return {};
    return name;
}

void SaveSettings(const QString& dataFolder, const SettingsTarget& source) {
    // The eleven writes change one copy of the file, which then replaces the file at once: the
    // file holds all of them or, when the replace fails, none.
    SettingsCopy settings(SettingsFilePath(dataFolder));
    settings.WriteSettingText(kSectionItem, kKeyItemName, source.currentItemName());
    settings.WriteSettingText(kSectionFont, kKeyFontName, source.memoFontName());
    settings.WriteSettingInteger(kSectionFont, kKeyFontSize, source.memoFontSize());
    settings.WriteSettingText(kSectionFont, kKeyFontColor, ColorToText(source.memoFontColor()));
    settings.WriteSettingText(kSectionForm, kKeyBack, ColorToText(source.memoBackColor()));
    settings.WriteSettingInteger(kSectionForm, kWriteLeft, source.windowLeft());
    settings.WriteSettingInteger(kSectionForm, kWriteTop, source.windowTop());
    settings.WriteSettingInteger(kSectionForm, kWriteWidth, source.windowWidth());
    settings.WriteSettingInteger(kSectionForm, kWriteHeight, source.windowHeight());
    settings.WriteSettingInteger(kSectionFont, kKeyFontStyle, source.memoFontStyle() & kStyleBits);
    settings.WriteSettingBool(kSectionOption, kKeyLock, source.addButtonEnabled());
    settings.Save();
}

void SaveFrontState(const QString& dataFolder, FrontState state) {
    OpenSettings(dataFolder).WriteSettingInteger(kSectionForm, kKeyFront, static_cast<int>(state));
}

}  // namespace storage
