#include "storage/Settings.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <climits>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "storage/SettingsFile.h"
#include "storage/SettingsSupport.h"
#include "support/StorageErrors.h"
#include "support/TempFolder.h"

using storage::ColorValue;
using storage::kColorNone;
using storage::SettingsFile;

namespace {

// The main window's state of the first run, as it stands before the settings are applied and at
// the close of an untouched window.
storage::Settings Designed() {
    storage::Settings settings;
    settings.frame = {201, 169, 210, 201};
    settings.memo = {Sjis("ＭＳ Ｐゴシック"), 9, 0, 0 /* clBlack */, kColorNone};
    settings.locked = false;
    settings.stayInFront = false;
    settings.lastItem = Sjis("メモ1");
    return settings;
}

// A value field by the name the tables use.
qint64 Field(const storage::Settings& settings, const std::string& name) {
    if (name == "left")
        return settings.frame.left;
    if (name == "top")
        return settings.frame.top;
    if (name == "width")
        return settings.frame.width;
    if (name == "height")
        return settings.frame.height;
    if (name == "backColor")
        return settings.memo.backColor;
    if (name == "fontColor")
        return settings.memo.fontColor;
    if (name == "fontSize")
        return settings.memo.fontSize;
    if (name == "fontStyle")
        return settings.memo.fontStyle;
    if (name == "locked")
        return settings.locked;
    if (name == "inFront")
        return settings.stayInFront;
    ADD_FAILURE() << "no field " << name;
    return 0;
}

// The file of the first run, as the close of an untouched window leaves it.
const char* const kFirstRunFile =
    "[項目]\r\n"
    "項目名=メモ1\r\n"
    "[ﾌｫﾝﾄ]\r\n"
    "種類=ＭＳ Ｐゴシック\r\n"
    "ｻｲｽﾞ=9\r\n"
    "色=clBlack\r\n"
    "Style=0\r\n"
    "[ﾌｫｰﾑ]\r\n"
    "Back=clNone\r\n"
    "Left=201\r\n"
    "Top=169\r\n"
    "Width=210\r\n"
    "Height=201\r\n"
    "[ｵﾌﾟｼｮﾝ]\r\n"
    "Lock=1\r\n";

// What the close leaves of the hand-edited file below.
const char* const kHandEditedAfterClose =
    "; my settings\n"
    "stray=1\n"
    "[ﾌｫｰﾑ]\n"
    "  left =201\n"
    "TOP=169\n"
    "\n"
    "; window\n"
    "Back=clNone\n"
    "Width=210\r\n"
    "Height=201\r\n"
    "[other]\n"
    "a=b\r\n"
    "[ﾌｫﾝﾄ]\r"
    "種類 =ＭＳ Ｐゴシック\r\n"
    "ｻｲｽﾞ=9\r\n"
    "色=clBlack\r\n"
    "Style=0\r\n"
    "[ﾌｫｰﾑ]\r\n"
    "Width=7\r\n"
    "[項目]\n"
    "項目名=メモ1\r\n"
    "[ｵﾌﾟｼｮﾝ]\r\n"
    "Lock=1\r\n";

// A file that sets every key to a value other than its default, one line a key.
struct KeyLine {
    const char* section;
    const char* key;
    const char* value;
};
const std::vector<KeyLine> kFullFile = {
    {"ﾌｫｰﾑ", "Left", "10"},    {"ﾌｫｰﾑ", "Top", "20"},      {"ﾌｫｰﾑ", "Width", "300"},
    {"ﾌｫｰﾑ", "Height", "400"}, {"ﾌｫｰﾑ", "Back", "clAqua"}, {"ﾌｫｰﾑ", "前面", "1"},
    {"ﾌｫﾝﾄ", "色", "clRed"},   {"ﾌｫﾝﾄ", "種類", "Serif"},  {"ﾌｫﾝﾄ", "ｻｲｽﾞ", "12"},
    {"ﾌｫﾝﾄ", "Style", "3"},    {"ｵﾌﾟｼｮﾝ", "Lock", "0"},    {"項目", "項目名", "Note"},
};

const char* SectionOf(const char* key) {
    for (const KeyLine& line : kFullFile) {
        if (std::string(line.key) == key)
            return line.section;
    }
    ADD_FAILURE() << "no key " << key;
    return "";
}

class SettingsTest : public ::testing::Test {
protected:
    void writeSettings(const QByteArray& bytes) const {
        folder.writeFile(QStringLiteral("ペノカ.ini"), bytes);
    }
    QByteArray settingsBytes() const { return folder.readFile(QStringLiteral("ペノカ.ini")); }

    // kFullFile with the one key's value replaced (nullptr: the key left out).
    void writeFullFileWith(const char* key, const char* value) const {
        std::string text;
        const char* section = "";
        for (const KeyLine& line : kFullFile) {
            if (std::string(section) != line.section) {
                section = line.section;
                text += std::string("[") + section + "]\r\n";
            }
            const bool replaced = std::string(line.key) == key;
            if (replaced && !value)
                continue;
            text += std::string(line.key) + "=" + (replaced ? value : line.value) + "\r\n";
        }
        writeSettings(Sjis(text.c_str()));
    }

    // The message of the error that saving the settings meets, or "(no error)".
    std::string saveError() const {
        return ErrorOf([&] { storage::SaveSettings(folder.base(), settings); }).toStdString();
    }

    // What the start-up read gives with the designed state as the present one.
    storage::LoadedSettings load() const {
        return storage::LoadSettings(folder.base(), Designed());
    }
    QByteArray lastItem() const { return load().settings.lastItem; }

    // The value the file now holds for the key (read in the case the file is written in).
    std::string storedValue(const char* section, const char* key) const {
        return Bytes(SettingsFile(folder.settingsPath())
                         .ReadSettingText(Sjis(section), Sjis(key), "(absent)"));
    }

    TempFolder folder;
    storage::Settings settings = Designed();
};

}  // namespace

namespace storage {

// Failing comparisons print the values readably.
void PrintTo(const Settings& s, std::ostream* out) {
    *out << "{frame " << s.frame.left << "," << s.frame.top << " " << s.frame.width << "x"
         << s.frame.height << ", font '" << s.memo.fontName.toStdString() << "' " << s.memo.fontSize
         << "pt style " << s.memo.fontStyle << " colour " << s.memo.fontColor << ", back "
         << s.memo.backColor << ", locked " << s.locked << ", in front " << s.stayInFront
         << ", last item '" << s.lastItem.toStdString() << "'}";
}

}  // namespace storage

namespace {

TEST_F(SettingsTest, FirstCloseWritesTheFileByteForByte) {
    storage::SaveSettings(folder.base(), settings);
    EXPECT_EQ(Bytes(settingsBytes()), Bytes(Sjis(kFirstRunFile)));
}

TEST_F(SettingsTest, FrontStateWrittenFirstOpensTheFormSection) {
    storage::SaveFrontState(folder.base(), storage::FrontState::InFront);
    EXPECT_EQ(Bytes(settingsBytes()), Bytes(Sjis("[ﾌｫｰﾑ]\r\n前面=1\r\n")));

    storage::SaveSettings(folder.base(), settings);
    const char* expected =
        "[ﾌｫｰﾑ]\r\n"
        "前面=1\r\n"
        "Back=clNone\r\n"
        "Left=201\r\n"
        "Top=169\r\n"
        "Width=210\r\n"
        "Height=201\r\n"
        "[項目]\r\n"
        "項目名=メモ1\r\n"
        "[ﾌｫﾝﾄ]\r\n"
        "種類=ＭＳ Ｐゴシック\r\n"
        "ｻｲｽﾞ=9\r\n"
        "色=clBlack\r\n"
        "Style=0\r\n"
        "[ｵﾌﾟｼｮﾝ]\r\n"
        "Lock=1\r\n";
    EXPECT_EQ(Bytes(settingsBytes()), Bytes(Sjis(expected)));

    // The key keeps its place when it changes; the close never touches it.
    storage::SaveFrontState(folder.base(), storage::FrontState::Normal);
    storage::SaveSettings(folder.base(), settings);
    EXPECT_EQ(Bytes(settingsBytes()),
              Bytes(Sjis(expected).replace(Sjis("前面=1"), Sjis("前面=2"))));
}

TEST_F(SettingsTest, FrontStateAfterTheFirstCloseFollowsTheLastFormKey) {
    storage::SaveSettings(folder.base(), settings);
    storage::SaveFrontState(folder.base(), storage::FrontState::Normal);
    EXPECT_EQ(
        Bytes(settingsBytes()),
        Bytes(Sjis(kFirstRunFile).replace("Height=201\r\n", Sjis("Height=201\r\n前面=2\r\n"))));
}

TEST_F(SettingsTest, LoadGivesEveryValueOfAFullFile) {
    writeFullFileWith("", nullptr);
    const storage::LoadedSettings loaded = load();

    EXPECT_TRUE(loaded.fileFound);
    EXPECT_FALSE(loaded.error.has_value());
    storage::Settings expected;
    expected.frame = {10, 20, 300, 400};
    expected.memo = {"Serif", 12, 3, 0x000000FF, 0x00FFFF00};
    expected.locked = true;
    expected.stayInFront = true;
    expected.lastItem = "Note";
    EXPECT_EQ(loaded.settings, expected);
}

// The start-up read of whole files: which values come from the file, which stay those of the
// window (the designed state here), and the error that stops the reads.
TEST_F(SettingsTest, LoadOfWholeFiles) {
    const std::string noError = "(no error)";
    const struct {
        const char* what;
        std::optional<std::string> file;  // UTF-8; std::nullopt: no settings file
        bool fileFound;
        std::function<void(storage::Settings&)> fromFile;  // what changes from Designed()
        std::string error;
    } cases[] = {
        {"no settings file", std::nullopt, false, [](storage::Settings& s) { s.lastItem.clear(); },
         noError},
        {"the first run's file", kFirstRunFile, true, [](storage::Settings&) {}, noError},
        {"an empty file", "", true,
         [](storage::Settings& s) {
             s.frame = {};
             s.lastItem.clear();
         },
         "'' は整数ではありません"},
        {"only what the options dialog writes before the first close", "[ﾌｫｰﾑ]\r\n前面=1\r\n", true,
         [](storage::Settings& s) {
             s.frame = {};
             s.lastItem.clear();
         },
         "'' は整数ではありません"},
        {"the frame and the colours only",
         "[ﾌｫｰﾑ]\r\nLeft=5\r\nTop=6\r\nBack=clWhite\r\n[ﾌｫﾝﾄ]\r\n色=clRed\r\n", true,
         [](storage::Settings& s) {
             s.frame = {5, 6, 0, 0};
             s.memo.backColor = 0x00FFFFFF;
             s.memo.fontColor = 0x000000FF;
             s.memo.fontSize = 0;  // absent: 0; the absent name leaves the designed one
             s.lastItem.clear();
         },
         noError},
        {"a bad font colour after a good background colour",
         "[項目]\r\n項目名=メモ7\r\n[ﾌｫｰﾑ]\r\nLeft=5\r\nBack=clWhite\r\nLock=0\r\n前面=1\r\n"
         "[ﾌｫﾝﾄ]\r\n色=赤\r\n種類=Serif\r\nｻｲｽﾞ=20\r\nStyle=1\r\n[ｵﾌﾟｼｮﾝ]\r\nLock=0\r\n",
         true,
         [](storage::Settings& s) {
             s.frame = {5, 0, 0, 0};
             s.memo.backColor = 0x00FFFFFF;
             s.lastItem = Sjis("メモ7");  // read whatever else fails
         },
         "'赤' は整数ではありません"},
        {"a bad background colour",
         "[ﾌｫｰﾑ]\r\nWidth=300\r\nBack=white\r\n[ﾌｫﾝﾄ]\r\n色=clRed\r\n種類=Serif\r\n", true,
         [](storage::Settings& s) {
             s.frame = {0, 0, 300, 0};
             s.lastItem.clear();
         },
         "'white' は整数ではありません"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(folder.settingsPath());
        if (c.file)
            writeSettings(Sjis(c.file->c_str()));
        const storage::LoadedSettings loaded = load();
        storage::Settings expected = Designed();
        c.fromFile(expected);
        EXPECT_EQ(loaded.fileFound, c.fileFound);
        EXPECT_EQ(loaded.settings, expected);
        EXPECT_EQ(loaded.error ? loaded.error->message().toStdString() : noError, c.error);
    }
}

// Each row changes one key of a complete file, loads it, checks what was applied and then checks
// what the close writes back.
TEST_F(SettingsTest, LoadedValuesAndWhatTheCloseWritesBack) {
    struct Expect {
        const char* field;
        qint64 value;
    };
    const struct {
        const char* key;
        const char* stored;  // nullptr: the key is absent
        std::vector<Expect> applied;
        const char* written;  // what the close writes; nullptr: not checked
    } cases[] = {
        {"Left", "0x64", {{"left", 100}}, "100"},
        {"Left", "0X64", {{"left", 100}}, nullptr},
        {"Left", "$64", {{"left", 100}}, nullptr},
        {"Left", "0x", {{"left", 0}}, "0"},
        {"Left", "  -20", {{"left", -20}}, "-20"},
        {"Left", "20px", {{"left", 0}}, nullptr},
        {"Left", "2147483648", {{"left", 0}}, nullptr},
        {"Left", "-2147483648", {{"left", INT_MIN}}, "-2147483648"},
        {"Left", "$FFFFFFFF", {{"left", -1}}, "-1"},
        {"Left", nullptr, {{"left", 0}}, nullptr},
        {"Height", "0x10", {{"height", 16}}, "16"},
        {"Lock", "0", {{"locked", 1}}, "0"},
        {"Lock", "0x0", {{"locked", 1}}, "0"},
        {"Lock", "1", {{"locked", 0}}, "1"},
        {"Lock", "2", {{"locked", 0}}, "1"},
        {"Lock", "-1", {{"locked", 0}}, nullptr},
        {"Lock", "0x1", {{"locked", 0}}, nullptr},
        {"Lock", "yes", {{"locked", 0}}, "1"},
        {"Lock", nullptr, {{"locked", 0}}, "1"},
        {"前面", "1", {{"inFront", 1}}, "1"},
        {"前面", "01", {{"inFront", 1}}, "01"},  // the close leaves it alone
        {"前面", "2", {{"inFront", 0}}, nullptr},
        {"前面", "0", {{"inFront", 0}}, nullptr},
        {"前面", "x", {{"inFront", 0}}, nullptr},
        {"前面", nullptr, {{"inFront", 0}}, "(absent)"},
        {"Back", "clwhite", {{"backColor", 0x00FFFFFF}}, "clWhite"},
        {"Back", "CLWHITE", {{"backColor", 0x00FFFFFF}}, "clWhite"},
        {"Back", "$00FFFFFF", {{"backColor", 0x00FFFFFF}}, "clWhite"},
        {"Back", "16777215", {{"backColor", 0x00FFFFFF}}, "clWhite"},
        {"Back", "8454143", {{"backColor", 8454143}}, "$0080FFFF"},
        {"Back", "$1FFFFFFF", {{"backColor", kColorNone}}, "clNone"},
        {"色", "clWindow", {{"fontColor", qint32(0x80000005u)}}, "clWindow"},
        {"Style", "5", {{"fontStyle", 5}}, "5"},
        {"Style", "16", {{"fontStyle", 16}}, "16"},
        {"Style", "261", {{"fontStyle", 5}}, "5"},
        {"Style", "-1", {{"fontStyle", 255}}, "255"},
        {"ｻｲｽﾞ", "0", {{"fontSize", 0}}, "0"},
    };
    for (const auto& c : cases) {
        const std::string what = std::string(c.key) + " = " + (c.stored ? c.stored : "(absent)");
        writeFullFileWith(c.key, c.stored);
        const storage::LoadedSettings loaded = load();
        EXPECT_FALSE(loaded.error.has_value()) << what;
        for (const Expect& e : c.applied)
            EXPECT_EQ(Field(loaded.settings, e.field), e.value) << what << ": " << e.field;

        storage::SaveSettings(folder.base(), loaded.settings);
        if (c.written) {
            EXPECT_EQ(storedValue(SectionOf(c.key), c.key), Bytes(Sjis(c.written))) << what;
        }
    }
}

// "Lock" is read with the present state as default: a text that is no integer keeps the lock as
// it is, on or off.
TEST_F(SettingsTest, LockThatIsNoIntegerKeepsThePresentLock) {
    writeFullFileWith("Lock", "yes");
    for (const bool locked : {false, true}) {
        storage::Settings current = Designed();
        current.locked = locked;
        EXPECT_EQ(storage::LoadSettings(folder.base(), current).settings.locked, locked);
    }
}

TEST_F(SettingsTest, FontNameIsCutToThirtyOneBytesBetweenCharacters) {
    const QByteArray designed = Designed().memo.fontName;
    const struct {
        QByteArray stored;
        QByteArray applied;
    } cases[] = {
        {QByteArray(40, 'F'), QByteArray(31, 'F')},
        {QByteArray(300, 'F'), QByteArray(31, 'F')},
        {QByteArray(31, 'F'), QByteArray(31, 'F')},
        // 30 bytes and a double-byte character: the character does not fit whole.
        {QByteArray(30, 'F') + Sjis("明朝"), QByteArray(30, 'F')},
        {QByteArray(29, 'F') + Sjis("明朝"), QByteArray(29, 'F') + Sjis("明")},
        {Sjis("ＭＳ 明朝"), Sjis("ＭＳ 明朝")},
        {"", designed},  // an empty name leaves the font's name unchanged
    };
    for (const auto& c : cases) {
        writeFullFileWith("種類", "placeholder");
        SettingsFile(folder.settingsPath()).WriteSettingText(Sjis("ﾌｫﾝﾄ"), Sjis("種類"), c.stored);
        const storage::Settings loaded = load().settings;
        EXPECT_EQ(Bytes(loaded.memo.fontName), Bytes(c.applied))
            << c.stored.size() << " bytes stored";

        storage::SaveSettings(folder.base(), loaded);
        EXPECT_EQ(storedValue("ﾌｫﾝﾄ", "種類"), Bytes(c.applied));
    }
}

// A bad colour stops the load: what came before it comes from the file, everything after it stays
// as it was.
TEST_F(SettingsTest, ConversionErrorLeavesEarlierValuesReadAndLaterOnesAsTheyWere) {
    const struct {
        const char* key;
        const char* stored;
        QString message;
        bool backColorRead;
    } cases[] = {
        {"Back", "0xFF", QStringLiteral("'0xFF' は整数ではありません"), false},
        {"Back", nullptr, QStringLiteral("'' は整数ではありません"), false},
        {"Back", "", QStringLiteral("'' は整数ではありません"), false},
        {"色", "赤", QStringLiteral("'赤' は整数ではありません"), true},
        {"色", nullptr, QStringLiteral("'' は整数ではありません"), true},
    };
    for (const auto& c : cases) {
        const std::string what = std::string(c.key) + " = " + (c.stored ? c.stored : "(absent)");
        writeFullFileWith(c.key, c.stored);
        const storage::LoadedSettings loaded = load();
        ASSERT_TRUE(loaded.error.has_value()) << what;
        EXPECT_EQ(loaded.error->message().toStdString(), c.message.toStdString()) << what;

        storage::Settings expected = Designed();
        expected.frame = {10, 20, 300, 400};
        if (c.backColorRead)
            expected.memo.backColor = 0x00FFFF00;
        expected.lastItem = "Note";
        EXPECT_EQ(loaded.settings, expected) << what;
    }
}

TEST_F(SettingsTest, KeyReadInLowerCaseIsWrittenBackIntoItsOwnLine) {
    writeSettings(Sjis("[ﾌｫｰﾑ]\r\nleft=100\r\nBack=clNone\r\n[ﾌｫﾝﾄ]\r\n色=clBlack\r\n"));
    settings = load().settings;
    EXPECT_EQ(settings.frame.left, 100);

    settings.frame.left = 5;
    storage::SaveSettings(folder.base(), settings);
    const QByteArray bytes = settingsBytes();
    EXPECT_TRUE(bytes.startsWith(Sjis("[ﾌｫｰﾑ]\r\nleft=5\r\nBack=clNone\r\nTop=0\r\n")))
        << Bytes(bytes);
    EXPECT_FALSE(bytes.contains("Left=")) << Bytes(bytes);
}

TEST_F(SettingsTest, LastItemNameIsReadBackWhole) {
    const char* names[] = {"メモ1", "a=b=c", "'quoted'", "ソフト", ""};
    for (const char* name : names) {
        settings.lastItem = Sjis(name);
        storage::SaveSettings(folder.base(), settings);
        EXPECT_EQ(Bytes(lastItem()), Bytes(Sjis(name))) << "name: " << name;
    }
}

TEST_F(SettingsTest, LastItemNameThatCouldLeaveTheMemoFolderIsTakenAsEmpty) {
    const char* names[] = {
        "..", "..\\..\\secret", "../x", "/etc/passwd", "a.txt", "c:x", "a,b", "a;b", "*",
        "a?", "a\"b",           "<a>",  "a|b"};
    for (const char* name : names) {
        writeSettings(Sjis("[項目]\r\n項目名=") + name + "\r\n");
        EXPECT_EQ(Bytes(lastItem()), "") << "name: " << name;
    }
    // Separators after half-width katakana and after double-byte characters of every kind.
    for (const char* name : {"ｱ/x", "ｱ\\x", "ﾒﾓ/..", "メ/x", "あ/x"}) {
        writeSettings(Sjis("[項目]\r\n項目名=") + Sjis(name) + "\r\n");
        EXPECT_EQ(Bytes(lastItem()), "") << "name: " << name;
    }
}

TEST_F(SettingsTest, LastItemNameWithoutFileOrKeyIsEmpty) {
    EXPECT_EQ(Bytes(lastItem()), "");
    storage::SaveFrontState(folder.base(), storage::FrontState::InFront);
    EXPECT_EQ(Bytes(lastItem()), "");
}

TEST_F(SettingsTest, ReadOnlyFileShowsTheWriteErrorAndStaysUnchanged) {
    storage::SaveSettings(folder.base(), settings);
    TempFolder::makeReadOnly(folder.settingsPath());
    const QByteArray before = settingsBytes();

    settings.lastItem = Sjis("メモ2");
    EXPECT_EQ(saveError(), WriteError(folder.settingsPath()));
    EXPECT_EQ(ErrorOf([&] {
                  storage::SaveFrontState(folder.base(), storage::FrontState::InFront);
              }).toStdString(),
              WriteError(folder.settingsPath()));
    EXPECT_EQ(Bytes(settingsBytes()), Bytes(before));
}

// The close's values reach the file together, in one replace of the file: the old file is never
// written in place, so whoever holds it open (or a second link to it) keeps its old bytes whole.
TEST_F(SettingsTest, SaveReplacesTheFileOnceWithAllItsValues) {
    writeFullFileWith("", nullptr);
    const QByteArray before = settingsBytes();
    const QString oldFile = folder.base() + QStringLiteral("old.ini");
    ASSERT_EQ(::link(QFile::encodeName(folder.settingsPath()).constData(),
                     QFile::encodeName(oldFile).constData()),
              0);

    settings.lastItem = Sjis("メモ2");
    settings.frame.left = 5;
    settings.memo.backColor = 0x00FFFFFF;
    storage::SaveSettings(folder.base(), settings);
    EXPECT_EQ(Bytes(folder.readFile(QStringLiteral("old.ini"))), Bytes(before));
    EXPECT_EQ(storedValue("項目", "項目名"), Bytes(Sjis("メモ2")));
    EXPECT_EQ(storedValue("ﾌｫｰﾑ", "Left"), "5");
    EXPECT_EQ(storedValue("ﾌｫｰﾑ", "Back"), "clWhite");
}

// A replace that fails leaves the old file whole, whatever the value changes.
TEST_F(SettingsTest, FailedReplaceLeavesTheOldFileWhole) {
    storage::SaveSettings(folder.base(), settings);
    const QByteArray before = settingsBytes();

    settings.lastItem = Sjis("メモ2");
    settings.memo.backColor = 0x00FFFFFF;
    settings.frame.left = 5;
    TempFolder::makeReadOnly(folder.settingsPath());
    EXPECT_EQ(saveError(), WriteError(folder.settingsPath()));
    EXPECT_EQ(Bytes(settingsBytes()), Bytes(before));
}

// A file someone edited by hand: comments, blank lines, keys in other cases, blanks and quotation
// marks around values, LF and CR line breaks, a key before the first section, a section twice and
// no line break at the end. The close changes the values and adds the missing keys, and nothing
// else; these are the bytes the program has always written for it.
TEST_F(SettingsTest, CloseOnAHandEditedFileWritesTheSameBytesAsEver) {
    writeSettings(
        Sjis("; my settings\n"
             "stray=1\n"
             "[ﾌｫｰﾑ]\n"
             "  left = 5 \n"
             "TOP=6\n"
             "\n"
             "; window\n"
             "Back=\"clNone\"\n"
             "[other]\n"
             "a=b\r\n"
             "[ﾌｫﾝﾄ]\r"
             "種類 = 'ＭＳ 明朝'\r\n"
             "[ﾌｫｰﾑ]\r\n"
             "Width=7\r\n"
             "[項目]\n"
             "項目名=A"));
    storage::SaveSettings(folder.base(), settings);
    EXPECT_EQ(Bytes(settingsBytes()), Bytes(Sjis(kHandEditedAfterClose)));
}

TEST_F(SettingsTest, FileNameInAnotherCaseIsTheSettingsFile) {
    const QString upper = folder.writeFile(QStringLiteral("ペノカ.INI"), Sjis(kFirstRunFile));
    EXPECT_EQ(storage::SettingsFilePath(folder.base()), upper);
    EXPECT_TRUE(load().fileFound);
    EXPECT_EQ(Bytes(lastItem()), Bytes(Sjis("メモ1")));

    settings.lastItem = Sjis("メモ3");
    storage::SaveSettings(folder.base(), settings);
    EXPECT_FALSE(folder.exists(QStringLiteral("ペノカ.ini")));
    EXPECT_EQ(Bytes(lastItem()), Bytes(Sjis("メモ3")));
}

TEST_F(SettingsTest, FolderNamedLikeTheSettingsFileIsNoSettingsFile) {
    EXPECT_EQ(storage::SettingsFilePath(folder.base()), folder.settingsPath());
    EXPECT_FALSE(load().fileFound);

    ASSERT_TRUE(QDir().mkpath(folder.settingsPath()));
    EXPECT_FALSE(load().fileFound);
    EXPECT_EQ(Bytes(lastItem()), "");
    EXPECT_EQ(saveError(), WriteError(folder.settingsPath()));
    EXPECT_TRUE(QFileInfo(folder.settingsPath()).isDir());

    ASSERT_TRUE(QDir(folder.settingsPath()).removeRecursively());
    writeSettings("");
    EXPECT_TRUE(load().fileFound) << "an empty file is a settings file";
}

}  // namespace
