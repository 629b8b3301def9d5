#include "storage/Settings.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <climits>
#include <functional>
#include <optional>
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

// The main window as the settings steps see it: it starts in the designed state of the first
// run and records which setters ran, in order.
class FakeWindow : public storage::SettingsTarget {
public:
    int left = 201;
    int top = 169;
    int width = 210;
    int height = 201;
    ColorValue backColor = kColorNone;
    ColorValue fontColor = 0;  // clBlack
    QByteArray fontName = Sjis("ＭＳ Ｐゴシック");
    int fontSize = 9;
    int fontStyle = 0;
    bool addEnabled = true;
    bool deleteEnabled = true;
    std::optional<bool> inFront;  // never set until LoadSettings sets it
    QByteArray currentItem = Sjis("メモ1");

    std::vector<std::string> calls;
    std::function<void()> onReadLeft;  // runs when SaveSettings asks for the left edge
    std::function<void()> onSetLeft;   // runs when LoadSettings has set the left edge

    int windowLeft() const override {
        if (onReadLeft)
            onReadLeft();
        return left;
    }
    int windowTop() const override { return top; }
    int windowWidth() const override { return width; }
    int windowHeight() const override { return height; }
    void setWindowLeft(int v) override {
        record("left", left, v);
        if (onSetLeft)
            onSetLeft();
    }
    void setWindowTop(int v) override { record("top", top, v); }
    void setWindowWidth(int v) override { record("width", width, v); }
    void setWindowHeight(int v) override { record("height", height, v); }

    ColorValue memoBackColor() const override { return backColor; }
    void setMemoBackColor(ColorValue v) override { record("backColor", backColor, v); }
    ColorValue memoFontColor() const override { return fontColor; }
    void setMemoFontColor(ColorValue v) override { record("fontColor", fontColor, v); }
    QByteArray memoFontName() const override { return fontName; }
    void setMemoFontName(const QByteArray& v) override { record("fontName", fontName, v); }
    int memoFontSize() const override { return fontSize; }
    void setMemoFontSize(int v) override { record("fontSize", fontSize, v); }
    int memoFontStyle() const override { return fontStyle; }
    void setMemoFontStyle(int v) override { record("fontStyle", fontStyle, v); }

    bool addButtonEnabled() const override { return addEnabled; }
    void setAddButtonEnabled(bool v) override { record("addEnabled", addEnabled, v); }
    void setDeleteButtonEnabled(bool v) override { record("deleteEnabled", deleteEnabled, v); }
    void setStayInFront(bool v) override {
        calls.push_back("inFront");
        inFront = v;
    }

    QByteArray currentItemName() const override { return currentItem; }

    // A numeric field by the name the call log uses; -1 for a stay-in-front state never set.
    qint64 field(const std::string& name) const {
        if (name == "left")
            return left;
        if (name == "top")
            return top;
        if (name == "width")
            return width;
        if (name == "height")
            return height;
        if (name == "backColor")
            return backColor;
        if (name == "fontColor")
            return fontColor;
        if (name == "fontSize")
            return fontSize;
        if (name == "fontStyle")
            return fontStyle;
        if (name == "addEnabled")
            return addEnabled;
        if (name == "deleteEnabled")
            return deleteEnabled;
        if (name == "inFront")
            return inFront ? qint64(*inFront) : -1;
        ADD_FAILURE() << "no field " << name;
        return 0;
    }

private:
    template <typename T>
    void record(const char* name, T& field, const T& value) {
        calls.push_back(name);
        field = value;
    }
};

const std::vector<std::string> kAllSetters = {
    "left",     "top",      "width",     "height",     "backColor",     "fontColor",
    "fontName", "fontSize", "fontStyle", "addEnabled", "deleteEnabled", "inFront"};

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

    // The message of the error that saving the window's settings meets, or "(no error)".
    std::string saveError() const {
        return ErrorOf([&] { storage::SaveSettings(folder.base(), window); }).toStdString();
    }

    // The value the file now holds for the key (read in the case the file is written in).
    std::string storedValue(const char* section, const char* key) const {
        return Bytes(SettingsFile(folder.settingsPath())
                         .ReadSettingText(Sjis(section), Sjis(key), "(absent)"));
    }

    TempFolder folder;
    FakeWindow window;
};

TEST_F(SettingsTest, FirstCloseWritesTheFileByteForByte) {
    storage::SaveSettings(folder.base(), window);
    EXPECT_EQ(Bytes(settingsBytes()), Bytes(Sjis(kFirstRunFile)));
}

TEST_F(SettingsTest, FrontStateWrittenFirstOpensTheFormSection) {
    storage::SaveFrontState(folder.base(), storage::FrontState::InFront);
    EXPECT_EQ(Bytes(settingsBytes()), Bytes(Sjis("[ﾌｫｰﾑ]\r\n前面=1\r\n")));

    storage::SaveSettings(folder.base(), window);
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
    storage::SaveSettings(folder.base(), window);
    EXPECT_EQ(Bytes(settingsBytes()),
              Bytes(Sjis(expected).replace(Sjis("前面=1"), Sjis("前面=2"))));
}

TEST_F(SettingsTest, FrontStateAfterTheFirstCloseFollowsTheLastFormKey) {
    storage::SaveSettings(folder.base(), window);
    storage::SaveFrontState(folder.base(), storage::FrontState::Normal);
    EXPECT_EQ(
        Bytes(settingsBytes()),
        Bytes(Sjis(kFirstRunFile).replace("Height=201\r\n", Sjis("Height=201\r\n前面=2\r\n"))));
}

TEST_F(SettingsTest, LoadAppliesTheTwelveReadsInOrder) {
    writeFullFileWith("", nullptr);
    storage::LoadSettings(folder.base(), window);

    EXPECT_EQ(window.calls, kAllSetters);
    EXPECT_EQ(window.left, 10);
    EXPECT_EQ(window.top, 20);
    EXPECT_EQ(window.width, 300);
    EXPECT_EQ(window.height, 400);
    EXPECT_EQ(window.backColor, 0x00FFFF00);
    EXPECT_EQ(window.fontColor, 0x000000FF);
    EXPECT_EQ(Bytes(window.fontName), "Serif");
    EXPECT_EQ(window.fontSize, 12);
    EXPECT_EQ(window.fontStyle, 3);
    EXPECT_FALSE(window.addEnabled);
    EXPECT_FALSE(window.deleteEnabled);
    EXPECT_EQ(window.inFront, true);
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
        {"Lock", "0", {{"addEnabled", 0}, {"deleteEnabled", 0}}, "0"},
        {"Lock", "0x0", {{"addEnabled", 0}, {"deleteEnabled", 0}}, "0"},
        {"Lock", "1", {{"addEnabled", 1}, {"deleteEnabled", 1}}, "1"},
        {"Lock", "2", {{"addEnabled", 1}, {"deleteEnabled", 1}}, "1"},
        {"Lock", "-1", {{"addEnabled", 1}, {"deleteEnabled", 1}}, nullptr},
        {"Lock", "0x1", {{"addEnabled", 1}, {"deleteEnabled", 1}}, nullptr},
        {"Lock", "yes", {{"addEnabled", 1}, {"deleteEnabled", 1}}, "1"},
        {"Lock", nullptr, {{"addEnabled", 1}, {"deleteEnabled", 1}}, "1"},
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
        FakeWindow loaded;
        storage::LoadSettings(folder.base(), loaded);
        EXPECT_EQ(loaded.calls, kAllSetters) << what;
        for (const Expect& e : c.applied)
            EXPECT_EQ(loaded.field(e.field), e.value) << what << ": " << e.field;

        storage::SaveSettings(folder.base(), loaded);
        if (c.written) {
            EXPECT_EQ(storedValue(SectionOf(c.key), c.key), Bytes(Sjis(c.written))) << what;
        }
    }
}

TEST_F(SettingsTest, LockThatIsNoIntegerKeepsTheAddButtonAndTheDeleteButtonFollowsIt) {
    writeFullFileWith("Lock", "yes");
    window.addEnabled = false;
    window.deleteEnabled = true;
    storage::LoadSettings(folder.base(), window);
    EXPECT_FALSE(window.addEnabled);
    EXPECT_FALSE(window.deleteEnabled);
}

TEST_F(SettingsTest, FontNameIsCutToThirtyOneBytesBetweenCharacters) {
    const QByteArray designed = window.fontName;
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
        FakeWindow loaded;
        storage::LoadSettings(folder.base(), loaded);
        EXPECT_EQ(Bytes(loaded.fontName), Bytes(c.applied)) << c.stored.size() << " bytes stored";

        storage::SaveSettings(folder.base(), loaded);
        EXPECT_EQ(storedValue("ﾌｫﾝﾄ", "種類"), Bytes(c.applied));
    }
}

// A bad colour stops the load: what came before it stays applied, nothing after it is applied.
TEST_F(SettingsTest, ConversionErrorLeavesEarlierValuesAppliedAndLaterOnesNot) {
    const std::vector<std::string> beforeBack = {"left", "top", "width", "height"};
    const std::vector<std::string> beforeFontColor = {"left", "top", "width", "height",
                                                      "backColor"};
    const struct {
        const char* key;
        const char* stored;
        QString message;
        std::vector<std::string> applied;
    } cases[] = {
        {"Back", "0xFF", QStringLiteral("'0xFF' は整数ではありません"), beforeBack},
        {"Back", nullptr, QStringLiteral("'' は整数ではありません"), beforeBack},
        {"Back", "", QStringLiteral("'' は整数ではありません"), beforeBack},
        {"色", "赤", QStringLiteral("'赤' は整数ではありません"), beforeFontColor},
        {"色", nullptr, QStringLiteral("'' は整数ではありません"), beforeFontColor},
    };
    for (const auto& c : cases) {
        const std::string what = std::string(c.key) + " = " + (c.stored ? c.stored : "(absent)");
        writeFullFileWith(c.key, c.stored);
        FakeWindow loaded;
        const FakeWindow designed;
        EXPECT_EQ(ErrorOf([&] { storage::LoadSettings(folder.base(), loaded); }).toStdString(),
                  c.message.toStdString())
            << what;
        EXPECT_EQ(loaded.calls, c.applied) << what;
        EXPECT_EQ(loaded.left, 10) << what;
        EXPECT_EQ(Bytes(loaded.fontName), Bytes(designed.fontName)) << what;
        EXPECT_EQ(loaded.fontStyle, designed.fontStyle) << what;
        EXPECT_TRUE(loaded.addEnabled) << what;
        EXPECT_FALSE(loaded.inFront.has_value()) << what;
    }
}

TEST_F(SettingsTest, KeyReadInLowerCaseIsWrittenBackIntoItsOwnLine) {
    writeSettings(Sjis("[ﾌｫｰﾑ]\r\nleft=100\r\nBack=clNone\r\n[ﾌｫﾝﾄ]\r\n色=clBlack\r\n"));
    storage::LoadSettings(folder.base(), window);
    EXPECT_EQ(window.left, 100);

    window.left = 5;
    storage::SaveSettings(folder.base(), window);
    const QByteArray bytes = settingsBytes();
    EXPECT_TRUE(bytes.startsWith(Sjis("[ﾌｫｰﾑ]\r\nleft=5\r\nBack=clNone\r\nTop=0\r\n")))
        << Bytes(bytes);
    EXPECT_FALSE(bytes.contains("Left=")) << Bytes(bytes);
}

TEST_F(SettingsTest, LastItemNameIsReadBackWhole) {
    const char* names[] = {"メモ1", "a=b=c", "'quoted'", "ソフト", ""};
    for (const char* name : names) {
        window.currentItem = Sjis(name);
        storage::SaveSettings(folder.base(), window);
        EXPECT_EQ(Bytes(storage::LoadLastItemName(folder.base())), Bytes(Sjis(name)))
            << "name: " << name;
    }
}

TEST_F(SettingsTest, LastItemNameThatCouldLeaveTheMemoFolderIsTakenAsEmpty) {
    const char* names[] = {
        "..", "..\\..\\secret", "../x", "/etc/passwd", "a.txt", "c:x", "a,b", "a;b", "*",
        "a?", "a\"b",           "<a>",  "a|b"};
    for (const char* name : names) {
        writeSettings(Sjis("[項目]\r\n項目名=") + name + "\r\n");
        EXPECT_EQ(Bytes(storage::LoadLastItemName(folder.base())), "") << "name: " << name;
    }
    // Separators after half-width katakana and after double-byte characters of every kind.
    for (const char* name : {"ｱ/x", "ｱ\\x", "ﾒﾓ/..", "メ/x", "あ/x"}) {
        writeSettings(Sjis("[項目]\r\n項目名=") + Sjis(name) + "\r\n");
        EXPECT_EQ(Bytes(storage::LoadLastItemName(folder.base())), "") << "name: " << name;
    }
}

TEST_F(SettingsTest, LastItemNameWithoutFileOrKeyIsEmpty) {
    EXPECT_EQ(Bytes(storage::LoadLastItemName(folder.base())), "");
    storage::SaveFrontState(folder.base(), storage::FrontState::InFront);
    EXPECT_EQ(Bytes(storage::LoadLastItemName(folder.base())), "");
}

TEST_F(SettingsTest, ReadOnlyFileShowsTheWriteErrorAndStaysUnchanged) {
    storage::SaveSettings(folder.base(), window);
    TempFolder::makeReadOnly(folder.settingsPath());
    const QByteArray before = settingsBytes();

    window.currentItem = Sjis("メモ2");
    EXPECT_EQ(saveError(), WriteError(folder.settingsPath()));
    EXPECT_EQ(ErrorOf([&] {
                  storage::SaveFrontState(folder.base(), storage::FrontState::InFront);
              }).toStdString(),
              WriteError(folder.settingsPath()));
    EXPECT_EQ(Bytes(settingsBytes()), Bytes(before));
}

// The twelve reads come from one reading of the file, and the eleven writes reach the file
// together at the end: a change of the file between two reads is not seen, and the file is
// untouched while the close gathers the values.
TEST_F(SettingsTest, LoadReadsTheFileOnceAndSaveReplacesItOnce) {
    writeFullFileWith("", nullptr);
    window.onSetLeft = [this] { writeFullFileWith("Width", "999"); };
    storage::LoadSettings(folder.base(), window);
    EXPECT_EQ(window.width, 300);
    EXPECT_EQ(Bytes(window.fontName), "Serif");

    const QByteArray before = settingsBytes();
    QByteArray duringSave;
    window.currentItem = Sjis("メモ2");
    window.onReadLeft = [&] { duringSave = settingsBytes(); };
    storage::SaveSettings(folder.base(), window);
    EXPECT_EQ(Bytes(duringSave), Bytes(before));
    EXPECT_EQ(storedValue("項目", "項目名"), Bytes(Sjis("メモ2")));
}

// The eleven writes replace the file once: a replace that fails leaves the old file whole, even
// when the file turned read-only while the values were being gathered.
TEST_F(SettingsTest, FailedReplaceLeavesTheOldFileWhole) {
    storage::SaveSettings(folder.base(), window);
    const QByteArray before = settingsBytes();

    window.currentItem = Sjis("メモ2");
    window.backColor = 0x00FFFFFF;
    window.left = 5;
    window.onReadLeft = [this] { TempFolder::makeReadOnly(folder.settingsPath()); };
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
    storage::SaveSettings(folder.base(), window);
    EXPECT_EQ(Bytes(settingsBytes()), Bytes(Sjis(kHandEditedAfterClose)));
}

TEST_F(SettingsTest, FileNameInAnotherCaseIsTheSettingsFile) {
    const QString upper = folder.writeFile(QStringLiteral("ペノカ.INI"), Sjis(kFirstRunFile));
    EXPECT_EQ(storage::SettingsFilePath(folder.base()), upper);
    EXPECT_TRUE(storage::SettingsFileExists(folder.base()));
    EXPECT_EQ(Bytes(storage::LoadLastItemName(folder.base())), Bytes(Sjis("メモ1")));

    window.currentItem = Sjis("メモ3");
    storage::SaveSettings(folder.base(), window);
    EXPECT_FALSE(folder.exists(QStringLiteral("ペノカ.ini")));
    EXPECT_EQ(Bytes(storage::LoadLastItemName(folder.base())), Bytes(Sjis("メモ3")));
}

TEST_F(SettingsTest, FolderNamedLikeTheSettingsFileIsNoSettingsFile) {
    EXPECT_EQ(storage::SettingsFilePath(folder.base()), folder.settingsPath());
    EXPECT_FALSE(storage::SettingsFileExists(folder.base()));

    ASSERT_TRUE(QDir().mkpath(folder.settingsPath()));
    EXPECT_FALSE(storage::SettingsFileExists(folder.base()));
    EXPECT_EQ(Bytes(storage::LoadLastItemName(folder.base())), "");
    EXPECT_EQ(saveError(), WriteError(folder.settingsPath()));
    EXPECT_TRUE(QFileInfo(folder.settingsPath()).isDir());

    ASSERT_TRUE(QDir(folder.settingsPath()).removeRecursively());
    writeSettings("");
    EXPECT_TRUE(storage::SettingsFileExists(folder.base())) << "an empty file is a settings file";
}

}  // namespace
