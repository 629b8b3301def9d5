#include "storage/SettingsFile.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <climits>
#include <optional>

#include "storage/SettingsSupport.h"
#include "storage/StorageError.h"
#include "support/StorageErrors.h"
#include "support/TempFolder.h"

using storage::ParseIntegerText;
using storage::SettingsFile;
using storage::StorageError;

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <iterator>
#include <vector>

namespace {

class SettingsFileTest : public ::testing::Test {
protected:
    // Writes the settings file from UTF-8 text (code page 932 on disk).
    void writeSettings(const char* utf8) const {
        folder.writeFile(QStringLiteral("ペノカ.ini"), Sjis(utf8));
    }
    QByteArray settingsBytes() const { return folder.readFile(QStringLiteral("ペノカ.ini")); }

    TempFolder folder;
    SettingsFile file{folder.settingsPath()};
};

TEST(IntegerTextRule, AcceptsDecimalAndDollarHexTextsOnly) {
    const struct {
        const char* text;
        std::optional<qint32> value;
    } cases[] = {
        {"0", 0},
        {"201", 201},
        {"-4", -4},
        {"+7", 7},
        {"00012", 12},
        {"  -20", -20},
        {" $10", 16},
        {"2147483647", INT_MAX},
        {"-2147483648", INT_MIN},
        {"$64", 100},
        {"$ff", 255},
        {"$FFFFFFFF", -1},
        {"$80000005", qint32(0x80000005u)},
        {"$0000000000000001", 1},  // leading zeros do not count against the 32 bits
        {"2147483648", std::nullopt},
        {"-2147483649", std::nullopt},
        {"99999999999999999999", std::nullopt},
        {"$100000000", std::nullopt},
        {"", std::nullopt},
        {" ", std::nullopt},
        {"-", std::nullopt},
        {"+", std::nullopt},
        {"$", std::nullopt},
        {"-$5", std::nullopt},
        {"$-5", std::nullopt},
        {"$1G", std::nullopt},
        {"\t5", std::nullopt},  // only the space is skipped
        {"5 ", std::nullopt},
        {"20px", std::nullopt},
        {"1.5", std::nullopt},
        {"0x10", std::nullopt},  // "0x" belongs to the integer read, not to the rule
        {"- 5", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseIntegerText(c.text), c.value) << "text: '" << c.text << "'";
}

TEST_F(SettingsFileTest, IntegerReadTakesZeroXAsHexPrefixAndFallsBackToTheDefault) {
    const struct {
        const char* stored;  // nullptr: the key is absent
        qint32 expected;
    } cases[] = {
        {"0x64", 100}, {"0X64", 100}, {"0x0", 0},   {"0xFFFFFFFF", -1}, {"0x", 7},
        {"0xg", 7},    {"00x5", 7},   {"0x-5", 7},  {"$x5", 7},         {"yes", 7},
        {"", 7},       {"12", 12},    {nullptr, 7},
    };
    for (const auto& c : cases) {
        writeSettings(c.stored ? (std::string("[S]\r\nk=") + c.stored + "\r\n").c_str()
                               : "[S]\r\n");
        EXPECT_EQ(file.ReadSettingInteger("S", "k", 7), c.expected)
            << "stored: " << (c.stored ? c.stored : "(absent)");
    }
}

TEST_F(SettingsFileTest, BoolReadIsAnyIntegerOtherThanZeroAndTheDefaultForNoInteger) {
    const struct {
        const char* stored;
        bool defaultValue;
        bool expected;
    } cases[] = {
        {"0", true, false}, {"0x0", true, false}, {"1", false, true},    {"-1", false, true},
        {"2", false, true}, {"yes", true, true},  {"yes", false, false},
    };
    for (const auto& c : cases) {
        writeSettings((std::string("[S]\r\nk=") + c.stored).c_str());
        EXPECT_EQ(file.ReadSettingBool("S", "k", c.defaultValue), c.expected)
            << "stored: " << c.stored << ", default " << c.defaultValue;
    }
}

TEST_F(SettingsFileTest, MissingFileSectionOrKeyGivesTheDefault) {
    EXPECT_EQ(Bytes(file.ReadSettingText("S", "k", "def")), "def");
    writeSettings("[Other]\r\nk=v\r\n");
    EXPECT_EQ(Bytes(file.ReadSettingText("S", "k", "def")), "def");
    writeSettings("[S]\r\nj=v\r\n");
    EXPECT_EQ(Bytes(file.ReadSettingText("S", "k", "def")), "def");
}

// How a file edited by hand is read.
TEST_F(SettingsFileTest, ReadsHandEditedFiles) {
    const struct {
        const char* what;
        const char* fileText;  // UTF-8; code page 932 on disk
        const char* section;
        const char* key;
        const char* expected;  // nullptr: the default
    } cases[] = {
        {"blank lines and comments", "\r\n[S]\r\n\r\n; k=no\r\nk=v\r\n", "S", "k", "v"},
        {"indented comment", "[S]\r\n \t;k=no\r\nk=v\r\n", "S", "k", "v"},
        {"'#' is no comment", "[S]\r\n#k=x\r\n", "S", "#k", "x"},
        {"';' inside a value is text", "[S]\r\nk=a ; b\r\n", "S", "k", "a ; b"},
        {"blanks around key, '=' and value", "[S]\r\n \t k \t= \t v w \t\r\n", "S", "k", "v w"},
        {"double quotes dropped", "[S]\r\nk=\" v \"\r\n", "S", "k", " v "},
        {"single quotes dropped", "[S]\r\nk='v'\r\n", "S", "k", "v"},
        {"quotes inside blanks", "[S]\r\nk = 'v' \r\n", "S", "k", "v"},
        {"only one pair dropped", "[S]\r\nk=\"\"v\"\"\r\n", "S", "k", "\"v\""},
        {"quotes that do not match stay", "[S]\r\nk=\"v'\r\n", "S", "k", "\"v'"},
        {"a lone quote stays", "[S]\r\nk=\"\r\n", "S", "k", "\""},
        {"value holds '='", "[S]\r\nk=a=b\r\n", "S", "k", "a=b"},
        {"empty value", "[S]\r\nk=\r\n", "S", "k", ""},
        {"first of two keys", "[S]\r\nk=1\r\nK=2\r\n", "S", "k", "1"},
        {"first of two sections", "[S]\r\nk=1\r\n[s]\r\nk=2\r\n", "S", "k", "1"},
        {"second equal section is not looked at", "[S]\r\nk=1\r\n[s]\r\nj=2\r\n", "S", "j",
         nullptr},
        {"line without '=' is no key", "[S]\r\nk\r\nk=v\r\n", "S", "k", "v"},
        {"line without '=' alone", "[S]\r\nk\r\n", "S", "k", nullptr},
        {"key before every section", "k=v\r\n[S]\r\n", "S", "k", nullptr},
        {"key of another section", "[S]\r\n[T]\r\nk=v\r\n", "S", "k", nullptr},
        {"section name ends at first ']'", "[S]x]\r\nk=v\r\n", "S", "k", "v"},
        {"blanks inside the brackets", "  [ \tS\t ]  \r\nk=v\r\n", "S", "k", "v"},
        {"names ignore ASCII case", "[s]\r\nLEFT=5\r\n", "S", "left", "5"},
        {"LF line ends", "[S]\nj=1\nk=v\n", "S", "k", "v"},
        {"CR line ends", "[S]\rj=1\rk=v\r", "S", "k", "v"},
        {"no line end at the end", "[S]\r\nk=v", "S", "k", "v"},
        {"half-width kana names", "[ﾌｫｰﾑ]\r\nｻｲｽﾞ=9\r\n", "ﾌｫｰﾑ", "ｻｲｽﾞ", "9"},
        {"kanji names", "[項目]\r\n項目名=メモ1\r\n", "項目", "項目名", "メモ1"},
        // ゾ is 83 5D: its second byte is no "]".
        {"trail byte 0x5D in a section name", "[ゾ]\r\nk=v\r\n", "ゾ", "k", "v"},
        // ゼ is 83 5B: its second byte is no "[".
        {"trail byte 0x5B in a section name", "[ゼ]\r\nk=v\r\n", "ゼ", "k", "v"},
        // ア is 83 41 and ヂ is 83 61: the second bytes are "A" and "a", yet they differ.
        {"trail bytes have no case", "[S]\r\nヂ=1\r\n", "S", "ア", nullptr},
        {"kana key found exactly", "[S]\r\nヂ=1\r\nア=2\r\n", "S", "ア", "2"},
        {"'[' inside a line starts no section", "x[[S]\r\nk=v\r\n", "S", "k", nullptr},
        {"'[' in a comment starts no section", "; [S]\r\nk=v\r\n", "S", "k", nullptr},
        {"blanks before '['", "[T]\r\nk=w\r\n \t[S]\r\nk=v", "S", "k", "v"},
        // ゼ is 83 5B: a line that starts with it is no section line.
        {"trail byte 0x5B at the start of a line", "ゼS]\r\nk=v\r\n", "S", "k", nullptr},
        {"section after a '[' in a value", "[T]\r\nk=[x]\r\n[S]\r\nk=v\r\n", "S", "k", "v"},
    };
    for (const auto& c : cases) {
        writeSettings(c.fileText);
        const QByteArray value = file.ReadSettingText(Sjis(c.section), Sjis(c.key), "(default)");
        EXPECT_EQ(Bytes(value), Bytes(c.expected ? Sjis(c.expected) : "(default)")) << c.what;
    }
}

TEST_F(SettingsFileTest, ValueIsReadUpTo1023Bytes) {
    folder.writeFile(QStringLiteral("ペノカ.ini"), "[S]\r\nk=" + QByteArray(1500, 'a') + "\r\n");
    EXPECT_EQ(Bytes(file.ReadSettingText("S", "k", {})), Bytes(QByteArray(1023, 'a')));

    // 1023 bytes would end inside a double-byte character: the cut comes before it.
    folder.writeFile(QStringLiteral("ペノカ.ini"), "[S]\r\nk=" + Sjis("あ").repeated(750) + "\r\n");
    EXPECT_EQ(Bytes(file.ReadSettingText("S", "k", {})), Bytes(Sjis("あ").repeated(511)));
}

TEST(CutBetweenCharacters, NeverSplitsADoubleByteCharacter) {
    const QByteArray mixed = "ab" + Sjis("あい") + "c";  // a b [82 A0] [82 A2] c
    EXPECT_EQ(Bytes(storage::CutBetweenCharacters(mixed, 3)), Bytes("ab"));
    EXPECT_EQ(Bytes(storage::CutBetweenCharacters(mixed, 4)), Bytes("ab" + Sjis("あ")));
    EXPECT_EQ(Bytes(storage::CutBetweenCharacters(mixed, 100)), Bytes(mixed));
    // Half-width kana are single bytes.
    EXPECT_EQ(Bytes(storage::CutBetweenCharacters(Sjis("ﾌｫﾝﾄ"), 3)), Bytes(Sjis("ﾌｫﾝ")));
}

// Files of every shape the writes meet: empty, no line break at the end, CR or LF line ends, keys
// before the first section, a section twice, keys in other cases, an empty value at the very end,
// blanks and quotation marks, comments that close a section.
const char* const kFileShapes[] = {
    "",
    "[S]",
    "[S]\r\n",
    "[S]\r\nk=",
    "[S]\r\nk=1",
    "[S]\rk=1\r",
    "[S]\nk=1\n[T]\na=2",
    "stray=1",
    "k=0\r\n[s]\r\nK=2\r\n[S]\r\nj=3\r\n[T]\r\n",
    "[T]\r\n; only a comment",
    "[S]x]\r\n  K = 'v' \r\n\r\n; end of S\r\n[U]\r\nn=1\r\n",
    "; top\r\n\r\n[ S ]\r\nk\r\n=x\r\nk=1\r\n",
    "[U]\r\n[T]\r\n[S]\r\nj=1\r\n[T]\r\na=2\r\n",
    "\r\n\r\n",
    "[ゾ]\r\nア=1\r\n[S]\r\nヂ=2",
    "x[[S]\r\nk=1\r\n; [T]\r\nゼS]\r\n  [S]\r\nj=2",
};

// Several values written at once give the same bytes as the same writes one after another, each
// on the file the one before it left.
TEST(SettingTexts, WritingManyAtOnceGivesTheBytesOfWritingThemOneAfterAnother) {
    using Entries = std::vector<storage::SettingsEntry>;
    const QByteArray zo = Sjis("ゾ"), a = Sjis("ア"), di = Sjis("ヂ");  // kept alive for the views
    const Entries entryLists[] = {
        {{"S", "k", "v1"}, {"T", "a", "x"}, {"S", "j", " sp"}, {"U", "n", ""}, {"s", "K", "last"}},
        {{"T", "a", "1"}, {"S", "k", "2"}},
        {{"S", "k", ""}, {"S", "new", "n"}, {"V", "w", "'q'"}},
        {{"S", "j", "1"}, {"S", "J", "2"}, {"T", "b", "3"}, {"S", "k", "4"}},
        {{zo, a, "x"}, {"S", a, "y"}, {"S", di, "z"}},
    };
    for (const char* shape : kFileShapes) {
        const QByteArray file = Sjis(shape);
        for (const Entries& entries : entryLists) {
            QByteArray oneByOne = file;
            for (const storage::SettingsEntry& entry : entries)
                oneByOne = storage::WithSettingTexts(oneByOne, {&entry, 1});
            EXPECT_EQ(Bytes(storage::WithSettingTexts(file, entries)), Bytes(oneByOne))
                << "file: " << Bytes(file) << "; first key "
                << entries.front().key.toByteArray().toStdString();
        }
    }
}

// Several keys read at once give what each gives when read alone.
TEST(SettingTexts, ReadingManyAtOnceGivesWhatEachGivesAlone) {
    const QByteArray zo = Sjis("ゾ"), a = Sjis("ア"), di = Sjis("ヂ");  // kept alive for the views
    const storage::SettingsKey keys[] = {{"S", "k"}, {"T", "a"}, {"s", "j"}, {"U", "n"}, {"S", "K"},
                                         {"T", "b"}, {"V", "x"}, {"S", ""},  {zo, a},    {"S", di}};
    for (const char* shape : kFileShapes) {
        const QByteArray file = Sjis(shape);
        const std::vector<std::optional<QByteArray>> all = storage::SettingTextsIn(file, keys);
        ASSERT_EQ(all.size(), std::size(keys));
        for (size_t i = 0; i < std::size(keys); ++i) {
            EXPECT_EQ(all[i], storage::SettingTextsIn(file, {&keys[i], 1}).front())
                << "file: " << Bytes(file) << "; key " << keys[i].key.toByteArray().toStdString();
        }
    }
}

TEST_F(SettingsFileTest, WritesCreateTheFileAndAddSectionsAndKeysInWriteOrder) {
    file.WriteSettingText("A", "x", "1");
    file.WriteSettingInteger("B", "n", -4);
    file.WriteSettingText("A", "y", "");
    file.WriteSettingBool("B", "t", true);
    file.WriteSettingBool("B", "f", false);
    file.WriteSettingInteger("A", "x", INT_MIN);
    EXPECT_EQ(Bytes(settingsBytes()),
              "[A]\r\nx=-2147483648\r\ny=\r\n[B]\r\nn=-4\r\nt=1\r\nf=0\r\n");
}

TEST_F(SettingsFileTest, WriteChangesOnlyTheBytesOfItsKey) {
    // Comments, blank lines, LF and CR line ends, bytes before the first section, a lower-case
    // key and a last line without a line end.
    const char* handMade =
        "; written by hand\r\n"
        "stray=1\n"
        "[ﾌｫｰﾑ]\r\n"
        "  left = 100 \r"
        "Top=5\n"
        "; end of the form keys\r\n"
        "\r\n"
        "[項目]\r\n"
        "項目名=メモ1";
    writeSettings(handMade);

    file.WriteSettingInteger(Sjis("ﾌｫｰﾑ"), "Left", 201);
    file.WriteSettingInteger(Sjis("ﾌｫｰﾑ"), "Width", 210);
    file.WriteSettingText(Sjis("項目"), Sjis("項目名"), Sjis("メモ2"));
    file.WriteSettingText(Sjis("項目"), "Extra", "x");
    file.WriteSettingBool(Sjis("ｵﾌﾟｼｮﾝ"), "Lock", true);

    const char* expected =
        "; written by hand\r\n"
        "stray=1\n"
        "[ﾌｫｰﾑ]\r\n"
        "  left =201\r"
        "Top=5\n"
        "Width=210\r\n"
        "; end of the form keys\r\n"
        "\r\n"
        "[項目]\r\n"
        "項目名=メモ2\r\n"
        "Extra=x\r\n"
        "[ｵﾌﾟｼｮﾝ]\r\n"
        "Lock=1\r\n";
    EXPECT_EQ(Bytes(settingsBytes()), Bytes(Sjis(expected)));
}

TEST_F(SettingsFileTest, WriteGoesToTheFirstOfEqualSectionsAndKeys) {
    writeSettings("[S]\r\nk=1\r\nk=2\r\n[s]\r\nk=3\r\n");
    file.WriteSettingText("S", "K", "9");
    file.WriteSettingText("s", "new", "n");
    EXPECT_EQ(Bytes(settingsBytes()), "[S]\r\nk=9\r\nk=2\r\nnew=n\r\n[s]\r\nk=3\r\n");
}

TEST_F(SettingsFileTest, KeyOfAnEmptySectionFollowsTheSectionLine) {
    writeSettings("[S]");
    file.WriteSettingText("S", "k", "v");
    EXPECT_EQ(Bytes(settingsBytes()), "[S]\r\nk=v\r\n");

    writeSettings("[S]\r\n; only a comment\r\n[T]\r\n");
    file.WriteSettingText("S", "k", "v");
    EXPECT_EQ(Bytes(settingsBytes()), "[S]\r\nk=v\r\n; only a comment\r\n[T]\r\n");
}

TEST_F(SettingsFileTest, ValuesAreReadBackWhole) {
    const char* values[] = {"a=b=c", "x;y", " lead", "trail\t", "'quoted'",
                            "\"a\"", "\"",  "'a\"",  "",        "メモ1"};
    for (const char* value : values) {
        file.WriteSettingText("S", "k", Sjis(value));
        EXPECT_EQ(Bytes(file.ReadSettingText("S", "k", "(default)")), Bytes(Sjis(value)))
            << "value: '" << value << "'";
    }
    // A value that reading leaves alone is stored as it is.
    file.WriteSettingText("S", "k", "a=b=c");
    EXPECT_EQ(Bytes(settingsBytes()), "[S]\r\nk=a=b=c\r\n");
}

TEST_F(SettingsFileTest, ReadOnlyFileIsNotWrittenEvenByRoot) {
    writeSettings("[S]\r\nk=1\r\n");
    TempFolder::makeReadOnly(folder.settingsPath());
    const QByteArray before = settingsBytes();

    EXPECT_EQ(ErrorOf([&] { file.WriteSettingText("S", "k", "2"); }).toStdString(),
              WriteError(folder.settingsPath()));
    EXPECT_THROW(file.WriteSettingInteger("T", "n", 3), StorageError);
    EXPECT_EQ(Bytes(settingsBytes()), Bytes(before));
    EXPECT_EQ(file.ReadSettingInteger("S", "k", 0), 1);
}

TEST_F(SettingsFileTest, FolderThatCannotTakeTheFileGivesTheWriteError) {
    const QString missingFolderPath = folder.base() + QStringLiteral("missing/ペノカ.ini");
    EXPECT_EQ(ErrorOf([&] {
                  SettingsFile(missingFolderPath).WriteSettingText("S", "k", "v");
              }).toStdString(),
              WriteError(missingFolderPath));

    // A folder in the file's place stays a folder.
    ASSERT_TRUE(QDir().mkpath(folder.settingsPath()));
    EXPECT_THROW(file.WriteSettingText("S", "k", "v"), StorageError);
    EXPECT_TRUE(QFileInfo(folder.settingsPath()).isDir());
    EXPECT_EQ(Bytes(file.ReadSettingText("S", "k", "def")), "def");
}

TEST_F(SettingsFileTest, FullDiskGivesTheWriteErrorAndKeepsTheOldFileWhole) {
    writeSettings("[S]\r\nk=old\r\n");
    // 8 KiB stay in the write buffer until the file is flushed; 1 MiB fails in the write itself.
    for (const qsizetype size : {8 * 1024, 1024 * 1024}) {
        SCOPED_TRACE(size);
        const QString message =
            ErrorOnFullDisk([&] { file.WriteSettingText("S", "k", QByteArray(size, 'x')); });
        EXPECT_EQ(message.toStdString(), WriteError(folder.settingsPath()));
        EXPECT_EQ(Bytes(settingsBytes()), "[S]\r\nk=old\r\n");
        EXPECT_EQ(QDir(folder.base()).entryList(QDir::Files | QDir::Hidden),
                  QStringList{QStringLiteral("ペノカ.ini")})
            << "no temporary file is left";
    }
}

// A line break in a value would end the key's line and start another, even a new section: such a
// value is refused as a write error and the file stays as it was.
TEST_F(SettingsFileTest, ValueWithALineBreakIsAWriteError) {
    writeSettings("[S]\r\nk=old\r\n");
    for (const char* value : {"a\nb", "a\rb", "a\r\n[S2]\r\nx=1", "\n", "end\r"}) {
        EXPECT_EQ(ErrorOf([&] { file.WriteSettingText("S", "k", value); }).toStdString(),
                  WriteError(folder.settingsPath()))
            << Bytes(value);
        EXPECT_EQ(Bytes(settingsBytes()), "[S]\r\nk=old\r\n");
    }
}

// Something at the settings file's path that is not a regular file is a file that cannot be
// opened: it reads as absent, is never opened (a FIFO would block, a device never end) and is
// never replaced.
TEST_F(SettingsFileTest, SettingsPathThatIsNoRegularFileIsNeitherReadNorWritten) {
    const struct {
        const char* what;
        std::function<bool(const QString&)> make;
    } cases[] = {
        {"FIFO",
         [](const QString& path) {
             return ::mkfifo(QFile::encodeName(path).constData(), 0644) == 0;
         }},
        {"link to /dev/zero",
         [](const QString& path) { return QFile::link(QStringLiteral("/dev/zero"), path); }},
        // A file of settings elsewhere: neither read nor written through the link.
        {"link to a file",
         [&](const QString& path) {
             return QFile::link(folder.writeFile("elsewhere.ini", "[S]\r\nk=secret\r\nn=3\r\n"),
                                path);
         }},
        {"socket",
         [](const QString& path) {
             const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
             sockaddr_un address = {};
             address.sun_family = AF_UNIX;
             const QByteArray name = QFile::encodeName(path);
             if (fd < 0 || name.size() >= qsizetype(sizeof address.sun_path))
                 return false;
             std::memcpy(address.sun_path, name.constData(), name.size());
             const bool bound =
                 ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
             ::close(fd);
             return bound;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(folder.settingsPath());
        ASSERT_TRUE(c.make(folder.settingsPath()));
        EXPECT_EQ(Bytes(file.ReadSettingText("S", "k", "def")), "def");
        EXPECT_EQ(file.ReadSettingInteger("S", "n", 7), 7);
        EXPECT_EQ(ErrorOf([&] { file.WriteSettingText("S", "k", "v"); }).toStdString(),
                  WriteError(folder.settingsPath()));
        EXPECT_FALSE(QFileInfo(folder.settingsPath()).isFile() &&
                     !QFileInfo(folder.settingsPath()).isSymLink())
            << "replaced by a regular file";
    }
    EXPECT_EQ(folder.readFile("elsewhere.ini"), "[S]\r\nk=secret\r\nn=3\r\n");
}

}  // namespace
