/*
 * Checks how items named in code page 932 are kept as .txt files in the memo folder: finding,
 * listing, reading, saving, renaming and deleting them. A fixture test lays out files in a
 * temporary folder through TempFolder, calls the storage functions with base(), and then looks at
 * the entries and bytes on disk directly, so that storage is not judged by its own answers alone.
 * Names go in as code page 932 bytes while paths are compared as Unicode text. Refused reads and
 * saves are compared by their message, which holds the path. Several tests work in steps on one
 * folder, so their calls depend on the order they stand in.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <sys/stat.h>

#include <QDateTime>

#include "storage/Cp932.h"
#include "storage/FileSystem.h"
#include "storage/ItemFiles.h"
#include "storage/StorageError.h"
#include "support/StorageErrors.h"
#include "support/TempFolder.h"

using storage::ItemName;
using storage::ItemText;
using ::testing::UnorderedElementsAre;
using ::testing::UnorderedElementsAreArray;

namespace {

// An item name in code page 932, written as UTF-8 text.
ItemName Name(const char* utf8) {
    // Plain ASCII names are passed as literals without this helper, because their bytes are the
    // same in UTF-8 and code page 932.
    return Sjis(utf8);
}

// Builds byte sequences that no UTF-8 literal could give through Name(), such as a lone lead byte
// 0x82. The values are ints because 0x82 in a braced list of char would be a narrowing error where
// char is signed.
QByteArray Bytes(std::initializer_list<int> values) {
    QByteArray bytes;
    for (int v : values)
        bytes.append(char(v));
    return bytes;
}

// GoogleTest makes a new fixture object for each test, so no test sees another's files. The memo
// folder is not created here: a test that needs an empty one makes it itself, and others rely on
// its absence.
class ItemFilesTest : public ::testing::Test {
protected:
    // Ends with a slash, so that relative paths can be appended directly.
    QString base() const { return folder.base(); }
    QString memo() const { return folder.memoFolder(); }
    QString itemPath(const QString& fileName) const { return memo() + "/" + fileName; }
    // Hidden entries are included so that a temporary file left behind by a save would show up,
    // and sorting by name allows comparison with a plain list. Without QDir::System, Qt leaves out
    // FIFOs, devices and broken links, so tests with those look at the path itself.
    QStringList memoEntries() const {
        return QDir(memo()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                                      QDir::Name);
    }
    // mkpath makes the missing parents too, so makeFolder("Penmemo/dir.txt") also creates the memo
    // folder.
    void makeFolder(const QString& relativePath) const { QDir().mkpath(base() + relativePath); }

    ItemText read(const ItemName& name) const { return storage::ReadItemText(base(), name); }
    // The tail is what follows the text in the file, beginning with the zero byte that ended the
    // text. Most tests have none and leave it empty.
    void write(const ItemName& name, const QByteArray& text, const QByteArray& tail = {}) const {
        storage::WriteItemText(base(), name, {text, tail});
    }

    TempFolder folder;
};

}  // namespace

// ----- paths and names ------------------------------------------------------------------------

TEST_F(ItemFilesTest, MemoFolderIsPenmemoInTheDataFolderFoundWithoutRegardToCase) {
    // With no folder there yet, the answer is the default spelling, the path where the folder
    // would be created.
    EXPECT_EQ(storage::MemoFolderPath(base()), base() + "Penmemo");
    // A data folder given without its final slash leads to the same path.
    EXPECT_EQ(storage::MemoFolderPath(base().chopped(1)), base() + "Penmemo");
    makeFolder("PenMemo");
    // Once a folder of another case exists, its own spelling is returned. On a case-sensitive file
    // system the default spelling would name a folder that is not there.
    EXPECT_EQ(storage::MemoFolderPath(base()), base() + "PenMemo");
    folder.writeFile("PenMemo/a.txt", "from PenMemo");
    EXPECT_EQ(read("a").text, "from PenMemo");
}

TEST_F(ItemFilesTest, ItemFilePathIsTheExistingFileOrTheNameAsGivenWithTxt) {
    // No such file exists yet, so the path is built from the name as given plus a lower-case
    // ".txt".
    EXPECT_EQ(storage::ItemFilePath(base(), Name("メモ1")), base() + "Penmemo/メモ1.txt");
    folder.writeItem("MEMO", "x");
    // An existing file wins over the spelling asked for, in its name as here and in its extension
    // as with Other.TXT below.
    EXPECT_EQ(storage::ItemFilePath(base(), "memo"), itemPath("MEMO.txt"));
    folder.writeFile("Penmemo/Other.TXT", "x");
    EXPECT_EQ(storage::ItemFilePath(base(), "other"), itemPath("Other.TXT"));
    // The empty name is a name like others: its file is ".txt", which the listing gives back as an
    // empty name.
    EXPECT_EQ(storage::ItemFilePath(base(), ""), itemPath(".txt"));
}

TEST(ItemNames, SameItemNameComparesAsWindowsComparesFileNames) {
    struct Case {
        ItemName a;
        ItemName b;
        bool same;
    };
    // Letter case is ignored for full-width and Greek letters too, but width is not: half-width ｱ
    // and full-width ア are two items. Lone lead bytes, which are no valid characters, equal only
    // themselves, while the ASCII letter before one still compares without regard to case.
    const Case cases[] = {
        {"Memo", "MEMO", true},
        {Name("ａｂｃ"), Name("ＡＢＣ"), true},
        {Name("メモ1"), Name("メモ1"), true},
        {Name("αβ"), Name("ΑΒ"), true},
        {Name("メモ1"), Name("メモ01"), false},
        {Name("ｱ"), Name("ア"), false},
        {"a", "b", false},
        {"", "", true},
        {Bytes({0x82}), Bytes({0x82}), true},
        {Bytes({'a', 0x82}), Bytes({'A', 0x82}), true},
        {Bytes({0x82}), Bytes({0x83}), false},
    };
    // Names are printed as hex, since code page 932 bytes would be unreadable in a UTF-8 log.
    for (const Case& c : cases)
        EXPECT_EQ(storage::SameItemName(c.a, c.b), c.same)
            << c.a.toHex().constData() << " " << c.b.toHex().constData();
}

// The second byte of a double-byte character may have the value of an ASCII character, so a plain
// byte search would refuse ソフト for the 5C in ソ. The name has to be walked from its start, as only
// the bytes before tell whether a byte is a second one.
TEST(ItemNames, NameHasForbiddenCharSkipsOnlyTheSecondBytesOfDoubleByteCharacters) {
    struct Case {
        QByteArray name;
        bool forbidden;
    };
    // The single-character rows go through the twelve forbidden characters. The dot is one of
    // them: a name that held it would not come back from the listing, which cuts names at the
    // first dot.
    const Case cases[] = {
        {"memo", false},
        {"", false},
        {"\\memo", true},
        {"a/b", true},
        {"a.b", true},
        {"a:b", true},
        {"a,b", true},
        {"a;b", true},
        {"a*b", true},
        {"a?b", true},
        {"a\"b", true},
        {"a<b", true},
        {"a>b", true},
        {"a|b", true},
        {Name("ソフト"), false},    // 83 5C 83 74 83 67
        {Name("ソ") + "\\", true},  // the backslash follows 0x5C
        {Name("表示"), false},      // 95 5C 8E A6
        {Name("メモ") + "a.", true},
        // Half-width katakana are characters of their own: what follows them counts.
        {Name("ｱ") + ".", true},
        {Name("ｱ/x"), true},
        {Name("ｱ\\x"), true},
        {Name("ｱｲｳ"), false},
        {Name("ﾃﾞｰﾀ|"), true},
        // After a double-byte character whose second byte is 0x80 or above, even one that
        // could start a character (メ is 83 81, モ is 83 82, あ is 82 A0).
        {Name("メ/x"), true},
        {Name("メモ") + "?", true},
        {Name("あ") + ".", true},
        // A lead byte before a byte that cannot follow it is a character of its own.
        {Bytes({0x81, '/'}), true},
        // The second byte of a character is never one of the twelve, even 0x7C.
        {Name("ポ"), false},  // 83 7C
    };
    for (const Case& c : cases)
        EXPECT_EQ(storage::NameHasForbiddenChar(c.name), c.forbidden)
            << c.name.toHex(' ').constData();
}

// ----- existence and listing ------------------------------------------------------------------

TEST_F(ItemFilesTest, ItemExistsForFilesWhateverTheCaseButNotForFolders) {
    folder.writeItem("memo", "x");
    // A folder whose name has the form of an item file: the name alone does not make an item, the
    // entry must be a file.
    makeFolder("Penmemo/dir.txt");
    EXPECT_TRUE(storage::ItemExists(base(), "memo"));
    EXPECT_TRUE(storage::ItemExists(base(), "MEMO"));
    EXPECT_FALSE(storage::ItemExists(base(), "memo2"));
    EXPECT_FALSE(storage::ItemExists(base(), "dir"));
    // Here even the memo folder is missing, which counts as "no such item" and is no error.
    TempFolder empty;
    EXPECT_FALSE(storage::ItemExists(empty.base(), "memo"));
}

// The extension is judged at the end of the file name but the name is cut at the first dot:
// "c.d.txt" is taken and gives "c", while "g.txt.bak" is not taken. A listed name therefore need
// not lead back to its file, since reading "c" looks for "c.txt".
TEST_F(ItemFilesTest, ListingTakesTxtFilesCutAtTheFirstDot) {
    folder.writeItem("a", "");
    folder.writeFile("Penmemo/B.TXT", "");
    folder.writeFile("Penmemo/c.d.txt", "");
    folder.writeFile("Penmemo/.txt", "");
    folder.writeFile("Penmemo/f.doc", "");
    folder.writeFile("Penmemo/g.txt.bak", "");
    makeFolder("Penmemo/e.txt");
    const QList<ItemName> names = storage::ListItemNames(base());
    EXPECT_THAT(names, UnorderedElementsAre("a", "B", "c", ""));
}

TEST_F(ItemFilesTest, ListingGivesOneNamePerFileInCodePage932) {
    // This file and "x.y.txt" both give "x". The name is expected twice, as the listing does not
    // merge duplicates.
    folder.writeItem("x", "");
    folder.writeItem("x.y", "");
    folder.writeItem("メモ1", "");
    folder.writeItem("ｱｲｳ", "");
    const QString readOnly = folder.writeItem("h", "");
    TempFolder::makeReadOnly(readOnly);
    EXPECT_THAT(storage::ListItemNames(base()),
                UnorderedElementsAre("x", "x", "h", Name("メモ1"), Name("ｱｲｳ")));
}

TEST_F(ItemFilesTest, ListingLeavesOutFilesWhoseNamesHaveNoCodePage932Form) {
    folder.writeItem("ok", "");
    folder.writeItem("😀", "");
    folder.writeItem("é", "");
    // Encoding such decoded text gives the original byte back, as the round-trip tests below show,
    // so being encodable is not enough for a name to be listed: the escape character itself has to
    // rule it out.
    folder.writeItem(cp932::Decode(Bytes({0x82})), "");  // an escape character in the name
    EXPECT_THAT(storage::ListItemNames(base()), UnorderedElementsAre("ok"));
    // The left-out files do not disturb the choice of the next default name either.
    EXPECT_EQ(storage::NextDefaultItemName(base()), Name("メモ1"));
}

TEST_F(ItemFilesTest, FilesWhoseNamesHoldControlCharactersAreNoItems) {
    folder.writeItem("a", "x");
    // The literal is split after \x01 because a hex escape takes in as many hex digits as follow:
    // "\x01c" would be one escape, not a control character and the letter c.
    for (const char* name : {"b\x01"
                             "c",
                             "d\te", "f\x7fg", "h\ni", "j\x1f"})
        folder.writeFile("Penmemo/" + QString::fromLatin1(name) + ".txt", "y");
    EXPECT_THAT(storage::ListItemNames(base()), UnorderedElementsAre("a"));
    EXPECT_THAT(storage::ListItemNameTexts(base()), UnorderedElementsAre("a"));
    for (const char* name : {"b\x01"
                             "c",
                             "d\te", "f\x7fg", "h\ni", "j\x1f"}) {
        SCOPED_TRACE(name);
        // The files are there under exactly these names, so it is the control character that makes
        // the calls below refuse, not a missing file.
        EXPECT_FALSE(storage::ItemExists(base(), name));
        EXPECT_THROW(storage::ReadItemText(base(), name), storage::StorageError);
        EXPECT_THROW(storage::WriteItemText(base(), name, {"z", {}}), storage::StorageError);
        // The refused write has left the file's bytes as they were.
        EXPECT_EQ(folder.readFile("Penmemo/" + QString::fromLatin1(name) + ".txt"), "y");
    }
    EXPECT_TRUE(storage::NameHasControlChar("a\x01"));
    // The second bytes of double-byte characters start at 0x40 and leave out 0x7F, and half-width
    // katakana lie above 0x7F, so a byte test for control characters does not hit such names.
    EXPECT_FALSE(storage::NameHasControlChar(Name("ソフト表示ｱ")));
}

TEST_F(ItemFilesTest, ListingOfAMissingOrEmptyFolderIsEmpty) {
    EXPECT_TRUE(storage::ListItemNames(base()).isEmpty());
    makeFolder("Penmemo");
    EXPECT_TRUE(storage::ListItemNames(base()).isEmpty());
}

TEST_F(ItemFilesTest, ListingKeepsAsManyNamesAsFiles) {
    QList<ItemName> expected;
    for (int i = 1; i <= 300; ++i) {
        folder.writeItem(QStringLiteral("メモ%1").arg(i), "");
        // The number is appended as ASCII digits, which are the same bytes in code page 932.
        expected.append(Name("メモ") + QByteArray::number(i));
    }
    EXPECT_THAT(storage::ListItemNames(base()), UnorderedElementsAreArray(expected));
}

// The several ways of listing must agree in names and in order. The decoded result of
// ListItemNames is the reference, and the comparisons with it are exact, which relies on the
// folder staying unchanged between the calls.
TEST_F(ItemFilesTest, ListingAsTextGivesTheDecodedNamesInTheFoldersOrder) {
    folder.writeItem("a", "");
    folder.writeFile("Penmemo/B.TXT", "");
    folder.writeFile("Penmemo/c.d.txt", "");
    folder.writeFile("Penmemo/.txt", "");
    folder.writeFile("Penmemo/f.doc", "");
    makeFolder("Penmemo/e.txt");
    folder.writeItem("メモ1", "");
    folder.writeItem("ｱｲｳ", "");
    folder.writeItem("Ω.x", "");
    folder.writeItem("😀", "");
    folder.writeFile(QStringLiteral("Penmemo/x\u0001y.txt"), "");  // control characters
    folder.writeFile(QStringLiteral("Penmemo/z\u007F.txt"), "");
    const QString longest(251, QChar(u'L'));  // with ".txt" the longest file name there can be
    folder.writeItem(longest, "");

    QStringList decoded;
    for (const ItemName& name : storage::ListItemNames(base()))
        decoded.append(cp932::Decode(name));
    const QStringList texts = storage::ListItemNameTexts(base());
    EXPECT_EQ(texts, decoded);
    QStringList visited;
    // The callback is handed views, so the text is copied at once instead of keeping a view beyond
    // the call.
    storage::ForEachItemNameText(base(),
                                 [&](QStringView text) { visited.append(text.toString()); });
    EXPECT_EQ(visited, decoded);
    // File by file, as whoever follows the folder's changes takes them: the same names, and for
    // every entry that gives none (a folder, or a file that is no item file), nothing.
    QStringList byFile;
    QStringList files;
    storage::ForEachItemFile(base(), [&](QStringView file, QStringView name) {
        files.append(file.toString());
        byFile.append(name.toString());
    });
    EXPECT_EQ(byFile, decoded);
    QStringList oneByOne;
    for (const QString& entry :
         QDir(memo()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) {
        // Two questions are asked apart: whether the entry is a regular file, and whether its name
        // is that of an item. ListedItemNameText gets just the name and cannot know that "e.txt"
        // is a folder, while "f.doc" is a file but gives no name. An item needs both.
        const bool file = storage::fs::HasEntry(memo(), entry, storage::fs::EntryKind::RegularFile);
        EXPECT_EQ(file, entry != QStringLiteral("e.txt")) << entry.toStdString();
        const std::optional<QString> name = storage::ListedItemNameText(entry);
        EXPECT_EQ(name.has_value() && file, files.contains(entry)) << entry.toStdString();
        if (name && file)
            oneByOne.append(*name);
    }
    // Compared without order, because QDir sorts its entries while the listing follows the
    // folder's own order.
    EXPECT_THAT(oneByOne, UnorderedElementsAreArray(decoded));
    EXPECT_THAT(texts, UnorderedElementsAre(QStringLiteral("a"), QStringLiteral("B"),
                                            QStringLiteral("c"), QString(), QStringLiteral("メモ1"),
                                            QStringLiteral("ｱｲｳ"), QStringLiteral("Ω"), longest));
    TempFolder none;
    EXPECT_TRUE(storage::ListItemNameTexts(none.base()).isEmpty());
}

// The first default name whose item does not exist, asked from "メモ1" up; with the numbers of
// default items known to exist (the list's), asked from the first number not among them.
TEST_F(ItemFilesTest, NextDefaultItemNameTakesTheFirstGap) {
    struct Case {
        const char* what;
        QStringList files;  // in the memo folder
        const char* next;
        QList<qint64> known = {};
    };
    // For files 1 and 3 with 1 and 3 known, 2 is the first number not known and has no file, so it
    // is taken. For files 1, 2 and 3 with only 1 known, the search starts at 2, finds 2 and 3 on
    // disk and ends at 4. Known numbers may come unsorted, repeated, zero or negative; those do
    // not shift the result.
    const Case cases[] = {
        {"empty folder", {}, "メモ1"},
        {"gap", {"メモ1.txt", "メモ3.txt"}, "メモ2"},
        {"upper-case extension counts", {"メモ1.TXT"}, "メモ2"},
        {"leading zero does not count", {"メモ01.txt"}, "メモ1"},
        {"other extension does not count", {"メモ1.doc", "メモ1.d.txt"}, "メモ1"},
        {"half-width katakana is another name", {"ﾒﾓ1.txt"}, "メモ1"},
        {"full-width digits are another name", {"メモ１.txt"}, "メモ1"},
        {"no number, or more after it", {"メモ.txt", "メモ1x.txt", "メモ1 .txt"}, "メモ1"},
        {"any case of the extension", {"メモ1.Txt", "メモ2.tXT"}, "メモ3"},
        {"numbers far past the count do not matter",
         {"メモ1.txt", "メモ3.txt", "メモ99999999999999999999.txt", "メモ2147483648.txt"},
         "メモ2"},
        {"ten in a row",
         {"メモ1.txt", "メモ2.txt", "メモ3.txt", "メモ4.txt", "メモ5.txt", "メモ6.txt", "メモ7.txt",
          "メモ8.txt", "メモ9.txt", "メモ10.txt", "メモ12.txt"},
         "メモ11"},
        {"known and present", {"メモ1.txt", "メモ2.txt"}, "メモ3", {1, 2}},
        {"a gap among the known", {"メモ1.txt", "メモ3.txt"}, "メモ2", {1, 3}},
        {"present but not known", {"メモ1.txt", "メモ2.txt", "メモ3.TXT"}, "メモ4", {1}},
        {"present in the gap after the known", {"メモ1.txt", "メモ2.txt"}, "メモ3", {2}},
        {"known numbers out of order, twice, far off",
         {"メモ1.txt", "メモ2.txt", "メモ3.txt"},
         "メモ4",
         {3, 1, 2, 1, 99999999999, 0, -4}},
        // A known item that has gone meanwhile is not taken again.
        {"known but gone", {"メモ1.txt"}, "メモ3", {1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A folder of its own for each case, as files left from the case before would fill gaps.
        TempFolder here;
        // The "empty folder" case writes no file, so the memo folder has to be made here.
        QDir().mkpath(here.memoFolder());
        for (const QString& file : c.files)
            here.writeFile("Penmemo/" + file, "");
        EXPECT_EQ(storage::NextDefaultItemName(here.base(), c.known), Name(c.next));
    }
}

TEST(DefaultItemNumber, TakesOnlyTheDefaultNamesOwnForm) {
    // One number has one spelling: leading zeros, full-width digits, a sign or anything before or
    // after are refused, so that a number and its default name stand for each other. The longest
    // number taken still fits in a qint64, while the last row lies beyond its greatest value,
    // 9223372036854775807, and gives nothing instead of wrapping around.
    const std::pair<const char*, std::optional<qint64>> cases[] = {
        {"メモ1", 1},
        {"メモ120", 120},
        {"メモ", std::nullopt},
        {"メモ01", std::nullopt},
        {"メモ1x", std::nullopt},
        {"メモ１", std::nullopt},
        {"ﾒﾓ1", std::nullopt},
        {"メモ-1", std::nullopt},
        {"x メモ1", std::nullopt},
        {"メモ999999999999999999", 999999999999999999},
        {"メモ9999999999999999999", std::nullopt}};
    for (const auto& [name, number] : cases)
        EXPECT_EQ(storage::DefaultItemNumber(QString::fromUtf8(name)), number) << name;
}

TEST_F(ItemFilesTest, NextDefaultItemNameSkipsNoFolderAndStartsAtOneWithoutMemoFolder) {
    EXPECT_EQ(storage::NextDefaultItemName(base()), Name("メモ1"));
    folder.writeItem("メモ1", "");
    makeFolder("Penmemo/メモ2.txt");  // a folder is no item
    // メモ2 is still free, because what counts is an existing item file.
    EXPECT_EQ(storage::NextDefaultItemName(base()), Name("メモ2"));
}

// ----- reading --------------------------------------------------------------------------------

TEST(LineBreaks, EveryCrAndLfBecomesCrLfButCrLfStaysOne) {
    struct Case {
        QByteArray in;
        QByteArray out;
    };
    // A CR joins only an LF directly after it. In "\r\r\n" the first CR is a break of its own and
    // the second belongs to the LF, which gives two breaks; "\n\r" is two breaks as well, since
    // the LF comes first.
    const Case cases[] = {
        {"a\nb\rc\r\nd", "a\r\nb\r\nc\r\nd"},
        {"\n\r", "\r\n\r\n"},
        {"\r\r\n", "\r\n\r\n"},
        {"\r\n\n", "\r\n\r\n"},
        {"x\r", "x\r\n"},
        {"x\r\n", "x\r\n"},
        {"", ""},
        {"plain", "plain"},
        {Bytes({0x83, 0x0A}), Bytes({0x83, 0x0D, 0x0A})},  // bytes, not characters
    };
    for (const Case& c : cases)
        EXPECT_EQ(storage::NormalizeLineBreaks(c.in), c.out) << c.in.toHex(' ').constData();
}

TEST_F(ItemFilesTest, ReadingMakesLineBreaksUniformButLeavesTheFileAlone) {
    folder.writeItem("a", "a\nb\rc\r\nd");
    EXPECT_EQ(read("a"), (ItemText{"a\r\nb\r\nc\r\nd", ""}));
    // The uniform line breaks exist in memory only; the file gets them when the text that was read
    // is saved, as the next step shows.
    EXPECT_EQ(folder.readItem("a"), "a\nb\rc\r\nd");
    write("a", read("a").text);
    EXPECT_EQ(folder.readItem("a"), "a\r\nb\r\nc\r\nd");
}

TEST_F(ItemFilesTest, TextEndsAtTheFirstZeroByteAndTheTailIsWrittenBack) {
    // The lengths are given because the literals hold zero bytes, at which a QByteArray made from
    // a plain C string would end.
    folder.writeItem("z", QByteArray("ab\0cd\0e\nf", 9));
    const ItemText content = read("z");
    EXPECT_EQ(content.text, "ab");
    // The tail keeps its leading zero byte, without which the text and the tail would run together
    // at the next read. Its line break is made uniform too, so "\n" has become "\r\n": two of the
    // nine bytes went to the text, one was added, eight remain.
    EXPECT_EQ(content.tail, QByteArray("\0cd\0e\r\nf", 8));
    write("z", "new text", content.tail);
    EXPECT_EQ(folder.readItem("z"), QByteArray("new text\0cd\0e\r\nf", 16));
}

TEST_F(ItemFilesTest, ReadingFindsTheFileWhateverTheCase) {
    folder.writeFile("Penmemo/Memo.TXT", "content");
    EXPECT_EQ(read("MEMO").text, "content");
    EXPECT_EQ(read("memo").text, "content");
}

TEST_F(ItemFilesTest, ReadingFailsWithThePathWhenTheFileCannotBeOpened) {
    // "c.d.txt" is listed as "c" but is not the file of item "c", so reading "c" below fails with
    // the path of "c.txt".
    folder.writeItem("c.d", "");
    makeFolder("Penmemo/dir.txt");
    const auto cannotOpen = [&](const QString& fileName) {
        return QStringLiteral("ﾌｧｲﾙ %1 は開けません").arg(itemPath(fileName));
    };
    EXPECT_EQ(ErrorOf([&] { read("missing"); }), cannotOpen("missing.txt"));
    EXPECT_EQ(ErrorOf([&] { read("c"); }), cannotOpen("c.txt"));
    EXPECT_EQ(ErrorOf([&] { read("dir"); }), cannotOpen("dir.txt"));
    EXPECT_EQ(ErrorOf([&] { read(Name("メモ5")); }), cannotOpen("メモ5.txt"));
    // Without a memo folder the message still names a full path, built with the default folder
    // name.
    EXPECT_EQ(ErrorOf([&] { storage::ReadItemText(base() + "nowhere/", "a"); }),
              QStringLiteral("ﾌｧｲﾙ %1 は開けません").arg(base() + "nowhere/Penmemo/a.txt"));
}

TEST_F(ItemFilesTest, FileLargerThanTheMemoTakesIsRefusedBeforeItIsRead) {
    const QString tooLarge = QStringLiteral("文字列の大きさが ﾒﾓ の制限を越えました");
    // A sparse file of 8 GiB: read whole it would need 8 GiB of memory, the child has 64 MiB.
    QFile huge(folder.writeItem("huge", {}));
    // resize sets the length without writing data, so the 8 GiB take next to no room on disk.
    ASSERT_TRUE(huge.open(QIODevice::WriteOnly) && huge.resize(qint64(8) << 30));
    huge.close();
    // The size has to be checked before memory for the content is asked for; otherwise the child
    // would run out of memory instead of giving this message.
    EXPECT_EQ(ErrorWithLittleMemory([&] { read("huge"); }, 64 << 20), tooLarge);

    struct Case {
        const char* name;
        QByteArray bytes;
        QString error;
    };
    const qint64 limit = storage::kMaxItemFileBytes;
    // The limit itself is still allowed. In the last case each LF becomes two bytes: with a limit
    // of 10, 6 bytes on disk pass the first check but grow to 12. So the size must be checked
    // again for the text with uniform line breaks.
    const Case cases[] = {
        {"fits", QByteArray(limit, 'x'), QStringLiteral("(no error)")},
        {"one byte more", QByteArray(limit + 1, 'x'), tooLarge},
        // Within the limit on disk, beyond it once every lone LF is CR LF.
        {"grows", QByteArray(limit / 2 + 1, '\n'), tooLarge},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        folder.writeItem("big", c.bytes);
        EXPECT_EQ(ErrorOf([&] { read("big"); }), c.error);
    }
}

TEST_F(ItemFilesTest, ReadOnlyFileReadsButRefusesAWriteAndStaysUntouched) {
    const QString path = folder.writeItem("h", "old\r\n");
    TempFolder::makeReadOnly(path);
    EXPECT_EQ(read("h").text, "old\r\n");
    // Replacing a file by renaming another over it needs write permission for the folder, not for
    // the file, so a read-only file has to be refused by a check of its own. The item is asked for
    // as "H", and the message names the file as it is spelled on disk.
    EXPECT_EQ(ErrorOf([&] { write("H", "new"); }),
              QStringLiteral("ﾌｧｲﾙ %1 を作成できません").arg(path));
    EXPECT_EQ(folder.readItem("h"), "old\r\n");
    EXPECT_EQ(memoEntries(), QStringList{"h.txt"});
}

// A FIFO, a device or a socket in an item's place is no item: it is left out of the list,
// reading it neither blocks nor runs on forever, and a save does not replace it.
TEST_F(ItemFilesTest, ItemThatIsNoRegularFileCannotBeOpenedNorSaved) {
    folder.writeItem("own", "own\r\n");
    // Opening a FIFO for reading normally waits until someone opens it for writing, so a plain
    // open would hang the test here.
    ASSERT_EQ(::mkfifo(QFile::encodeName(itemPath("fifo.txt")).constData(), 0644), 0);
    // A read of /dev/zero never comes to an end, and its reported size gives no warning of that.
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), itemPath("zero.txt")));
    for (const char* name : {"fifo", "zero"}) {
        const QString path = itemPath(QString::fromLatin1(name) + ".txt");
        EXPECT_EQ(ErrorOf([&] { read(name); }), QStringLiteral("ﾌｧｲﾙ %1 は開けません").arg(path));
        EXPECT_EQ(ErrorOf([&] { write(name, "x"); }),
                  QStringLiteral("ﾌｧｲﾙ %1 を作成できません").arg(path));
    }
    // A save that had gone through would have put a regular file here.
    EXPECT_EQ(QFileInfo(itemPath("fifo.txt")).isFile(), false);
    EXPECT_TRUE(QFileInfo(itemPath("zero.txt")).isSymLink());
    EXPECT_THAT(storage::ListItemNames(base()), UnorderedElementsAre("own"));
    EXPECT_EQ(storage::ListItemStamps(base()).size(), 1);
}

// The save's temporary file has a short name of its own, so an item whose name is as long as the
// file system allows is saved again and again; it is never taken for an item.
TEST_F(ItemFilesTest, ItemWithALongNameIsSavedAgainAndAgain) {
    makeFolder("Penmemo");
    const struct {
        const char* what;
        ItemName name;
    } cases[] = {
        {"246 ASCII letters", ItemName(246, 'a')},                           // 250 bytes on disk
        {"251 ASCII letters", ItemName(251, 'b')},                           // 255 bytes on disk
        {"83 kanji", Name(QString(83, QChar(u'漢')).toUtf8().constData())},  // 253 bytes
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The first save creates the file; the later ones also take the path that replaces an
        // existing file.
        write(c.name, "first");
        write(c.name, "second");
        write(c.name, "third, longer");
        EXPECT_EQ(read(c.name).text, "third, longer");
    }
    // Three items and no more entries: no temporary file has stayed behind.
    EXPECT_EQ(memoEntries().size(), 3) << memoEntries().join(", ").toStdString();
    EXPECT_EQ(storage::ListItemNames(base()).size(), 3);
}

// ----- writing --------------------------------------------------------------------------------

TEST_F(ItemFilesTest, WritingCreatesTheFileAsNamedWithLowerCaseTxt) {
    // A save does not create the memo folder; without it the write fails, as a later test shows.
    makeFolder("Penmemo");
    write(Name("メモ1"), Name("ようこそ\r\n"));
    write("New", "x\r\n");
    write("Empty", "");
    EXPECT_EQ(folder.readItem("メモ1"), Name("ようこそ\r\n"));
    EXPECT_EQ(folder.readItem("New"), "x\r\n");
    // An empty text still makes a file, of zero bytes, so an empty item is not lost from the list.
    EXPECT_TRUE(folder.exists("Penmemo/Empty.txt"));
    EXPECT_EQ(QFileInfo(itemPath("Empty.txt")).size(), 0);
    EXPECT_THAT(memoEntries(), UnorderedElementsAre("Empty.txt", "New.txt", "メモ1.txt"));
}

TEST_F(ItemFilesTest, WritingReplacesTheFileOfAnotherCaseWithoutASecondFile) {
    folder.writeItem("memo", "old");
    ASSERT_TRUE(storage::ItemExists(base(), "MEMO"));
    write("MEMO", "new");
    // The file keeps its old spelling: saving under another case changes the content, and giving
    // the file the new spelling is left to a rename.
    EXPECT_EQ(memoEntries(), QStringList{"memo.txt"});
    EXPECT_EQ(folder.readItem("memo"), "new");
}

TEST_F(ItemFilesTest, WritingAnItemListedFromADottedFileCreatesItsOwnFile) {
    // Both files would now be listed as "c", but reads and writes of "c" go to "c.txt" alone.
    folder.writeItem("c.d", "dotted");
    write("c", "own");
    EXPECT_EQ(folder.readItem("c.d"), "dotted");
    EXPECT_EQ(folder.readItem("c"), "own");
}

TEST_F(ItemFilesTest, WritingFailsWithThePathWhenTheFileCannotBeCreated) {
    // The memo folder does not exist yet, so this is the missing-folder case; the folder in the
    // file's place comes next.
    EXPECT_EQ(ErrorOf([&] { write("a", "x"); }),
              QStringLiteral("ﾌｧｲﾙ %1 を作成できません").arg(base() + "Penmemo/a.txt"));
    makeFolder("Penmemo/dir.txt");
    EXPECT_EQ(ErrorOf([&] { write("DIR", "x"); }),
              QStringLiteral("ﾌｧｲﾙ %1 を作成できません").arg(itemPath("dir.txt")));
    EXPECT_TRUE(QFileInfo(itemPath("dir.txt")).isDir());
}

// A symbolic link in the memo folder is no item, whatever it points to: anyone who shares the
// folder could otherwise read any file of the user's (as the item, or as another version kept of
// it) and overwrite any file the user may write. It is left out of the list, never read through,
// written through, replaced, renamed or deleted; a name it holds is taken.
TEST_F(ItemFilesTest, ALinkInTheMemoFolderIsNoItemAndNeverFollowed) {
    const QString secret = folder.writeFile("home/secret", "the user's secret\r\n");
    folder.writeItem("own", "own\r\n");
    const ItemName shared = Name("共有");
    const struct {
        const char* what;
        QString linkTo;
    } cases[] = {
        {"link to a file", secret},
        {"link to a folder", QFileInfo(secret).path()},
        {"dangling link", base() + "home/missing"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Removes the link of the round before, not its target. In the first round there is
        // nothing to remove, and the result is ignored.
        QFile::remove(itemPath("共有.txt"));
        ASSERT_TRUE(QFile::link(c.linkTo, itemPath("共有.txt")));
        EXPECT_THAT(storage::ListItemNames(base()), UnorderedElementsAre("own"));
        EXPECT_THAT(storage::ListItemNameTexts(base()), UnorderedElementsAre("own"));
        EXPECT_FALSE(storage::ItemExists(base(), shared));
        EXPECT_EQ(storage::ItemStamp(base(), shared), std::nullopt);
        // The read must fail with the same message as for a missing file, even though the first
        // link points to a file that could be read.
        EXPECT_EQ(ErrorOf([&] { read(shared); }),
                  QStringLiteral("ﾌｧｲﾙ %1 は開けません").arg(itemPath("共有.txt")));
        EXPECT_EQ(ErrorOf([&] { write(shared, "typed"); }),
                  QStringLiteral("ﾌｧｲﾙ %1 を作成できません").arg(itemPath("共有.txt")));
        // The check before a save finds no file, never the target's bytes.
        const storage::ItemFileRecord base = {{true, 1, 1, 1, 1}, "hash", true};
        // The local record named base hides the fixture's base(), hence this->base(). Removed is
        // expected although the record says a file was there and the link's target exists.
        EXPECT_EQ(storage::CheckItemFile(this->base(), shared, base).result,
                  storage::ItemFileCheck::Result::Removed);
        // A delete of a missing file reports success, so false here says that something holds the
        // name and was left alone.
        EXPECT_FALSE(storage::DeleteItemFile(this->base(), shared));
        EXPECT_FALSE(storage::RenameItemFile(this->base(), shared, "renamed"));
        EXPECT_TRUE(QFileInfo(itemPath("共有.txt")).isSymLink());
        EXPECT_FALSE(folder.exists("Penmemo/renamed.txt"));
        EXPECT_EQ(folder.readFile("home/secret"), "the user's secret\r\n");
        // A write through the dangling link would have created its target.
        EXPECT_FALSE(folder.exists("home/missing"));
    }
    // Another version is never written through a link that holds its name.
    QFile::remove(itemPath("共有.txt"));
    const QDateTime time(QDate(2026, 12, 15), QTime(22, 36));
    // The callback answers false for each name, so this gives the first name to be tried. The link
    // is put under it, and KeepOtherVersion is then called with the same item and time, so that it
    // meets the link.
    const ItemName taken =
        storage::OtherVersionName(shared, time, [](const ItemName&) { return false; });
    ASSERT_TRUE(QFile::link(secret, itemPath(cp932::Decode(taken) + ".txt")));
    // KeepOtherVersion takes the time in nanoseconds, hence the milliseconds times 1000 times
    // 1000. Any error will do here; what matters is that the call does not report success and the
    // target stays as it was.
    EXPECT_FALSE(ErrorOf([&] {
                     storage::KeepOtherVersion(base(), shared,
                                               time.toMSecsSinceEpoch() * 1000 * 1000, "v");
                 }).isEmpty());
    EXPECT_EQ(folder.readFile("home/secret"), "the user's secret\r\n");
}

// The memo folder itself may be a link (into a folder that a sync tool keeps): its items are
// listed, read, written and deleted as in a memo folder of its own.
TEST_F(ItemFilesTest, AMemoFolderThatIsALinkHoldsTheItems) {
    folder.writeFile("Synced/Penmemo/a.txt", "a\r\n");
    ASSERT_TRUE(QFile::link(base() + "Synced/Penmemo", base() + "Penmemo"));
    EXPECT_THAT(storage::ListItemNames(base()), UnorderedElementsAre("a"));
    EXPECT_EQ(read("a").text, "a\r\n");
    // The new file must land in the linked folder; a save that replaced the link by a folder of
    // its own would cut the items off from the synced ones.
    write("b", "b\r\n");
    EXPECT_EQ(folder.readFile("Synced/Penmemo/b.txt"), "b\r\n");
    EXPECT_TRUE(storage::DeleteItemFile(base(), "a"));
    EXPECT_FALSE(folder.exists("Synced/Penmemo/a.txt"));
    EXPECT_TRUE(QFileInfo(base() + "Penmemo").isSymLink());
}

TEST_F(ItemFilesTest, AFullDiskGivesTheWriteErrorAndKeepsTheOldFileWhole) {
    const QByteArray old = "old content\r\n";
    folder.writeItem("full", old);
    // 8 KiB stay in the write buffer and fail when it is flushed; 1 MiB fails in the write.
    for (const qsizetype size : {8 * 1024, 1024 * 1024}) {
        SCOPED_TRACE(size);
        // The error must surface at whichever step it appears, the write or the flush, before the
        // new file takes the old one's place; otherwise a cut-off file would replace a whole one.
        EXPECT_EQ(ErrorOnFullDisk([&] { write("full", QByteArray(size, 'x')); }),
                  QStringLiteral("ｽﾄﾘｰﾑへの書き込みｴﾗｰ"));
        // The old bytes survive because the new ones go to a temporary file first, and the entry
        // list shows that this file is removed after the failure.
        EXPECT_EQ(folder.readItem("full"), old);
        EXPECT_EQ(memoEntries(), QStringList{"full.txt"});
    }
}

// ----- bytes survive ----------------------------------------------------------------------------

namespace {

class ItemBytesSurvive : public ItemFilesTest {
protected:
    // Reads the file as the main window does (bytes to text for the memo and back) and writes it
    // again; the file must hold the very same bytes afterwards.
    void expectRoundTrip(const QByteArray& bytes) {
        folder.writeItem("item", bytes);
        const ItemText content = read("item");
        // Decoding and encoding must give back even bytes that are no valid characters, since a
        // save writes the whole text, including parts the user did not touch.
        const QByteArray text = cp932::Encode(cp932::Decode(content.text));
        write("item", text, content.tail);
        const QByteArray written = folder.readItem("item");
        // Finds the first difference by hand, so that a failure prints a few bytes around it
        // instead of two arrays of many thousand bytes.
        qsizetype differsAt = 0;
        while (differsAt < bytes.size() && differsAt < written.size() &&
               bytes[differsAt] == written[differsAt])
            ++differsAt;
        EXPECT_EQ(differsAt, bytes.size())
            << "differs at " << bytes.mid(differsAt - 4, 8).toHex(' ').constData();
        // Needed besides the position: if 10 bytes were written back as the same 10 and 2 more,
        // differsAt would be 10 and the check above would pass.
        EXPECT_EQ(written.size(), bytes.size());
    }
};

// Line breaks are CR LF already, so that nothing may change the bytes.
QByteArray WithUniformLineBreaks(QByteArray bytes) {
    return storage::NormalizeLineBreaks(bytes);
}

}  // namespace

TEST_F(ItemBytesSurvive, EverySingleByteAndEveryPairOfBytes) {
    // The memo's text ends at the first zero byte, so the sequences without one come first and
    // go through the text; those with a zero byte follow in the tail.
    QByteArray text;
    // Starts with a zero byte so that, once joined to the text, the split on reading falls exactly
    // here.
    QByteArray tail(1, '\0');
    for (int b = 0; b < 256; ++b)
        (b == 0 ? tail : text).append(char(b)).append(' ');
    // The text gets the 255 times 255 pairs without a zero byte, and the tail the 511 pairs that
    // hold one. The space before a pair also follows the pair before it, so a lead byte in second
    // place meets a byte that cannot complete it.
    for (int lead = 0; lead < 256; ++lead) {
        for (int trail = 0; trail < 256; ++trail) {
            // Each pair after a space, so that it starts a character.
            (lead == 0 || trail == 0 ? tail : text)
                .append(' ')
                .append(char(lead))
                .append(char(trail));
        }
    }
    // Line breaks are made uniform first, because reading would change a lone CR or LF, and that
    // change is intended.
    expectRoundTrip(WithUniformLineBreaks(text + tail));
}

TEST_F(ItemBytesSurvive, RandomBytesAndALoneLeadByteAtTheEnd) {
    // The fixed seed gives the same bytes in every run, so a failure can be repeated.
    QRandomGenerator random(1);
    for (int round = 0; round < 10; ++round) {
        const int lowest = round < 8 ? 1 : 0;  // most without a zero byte, so that all is text
        // The upper bound is exclusive: lengths run from 1 to 19999, and the byte values below
        // from the lowest up to 255.
        QByteArray bytes(random.bounded(1, 20000), Qt::Uninitialized);
        for (char& c : bytes)
            c = char(random.bounded(lowest, 256));
        expectRoundTrip(WithUniformLineBreaks(bytes));
    }
    // A lead byte with nothing after it at the very end of the text, which random bytes might not
    // hit.
    expectRoundTrip(Name("メモ") + Bytes({0x82}));
}

// ----- names without a strict decoding ----------------------------------------------------------

TEST_F(ItemFilesTest, NameWithoutStrictDecodingNamesNoFile) {
    // The letter a and then a lead byte without its second byte: an item name that decodes only
    // with an escape character.
    const ItemName lone = Bytes({'a', 0x82});
    // A file whose name holds the escape characters of those bytes must stay untouched.
    folder.writeItem(cp932::Decode(lone), "other");
    const QString escapedPath = itemPath(cp932::Decode(lone) + ".txt");
    folder.writeItem("b", "b");

    EXPECT_FALSE(storage::ItemExists(base(), lone));
    // Only the start and end of the message are checked, leaving open how a path is shown for a
    // name that has none.
    EXPECT_THAT(
        ErrorOf([&] { read(lone); }).toStdString(),
        ::testing::AllOf(::testing::StartsWith("ﾌｧｲﾙ "), ::testing::EndsWith(" は開けません")));
    EXPECT_THAT(
        ErrorOf([&] { write(lone, "x"); }).toStdString(),
        ::testing::AllOf(::testing::StartsWith("ﾌｧｲﾙ "), ::testing::EndsWith(" を作成できません")));
    // The results are not looked at; the entries and bytes below tell that nothing was touched.
    // The last call tries the name as a target, and "b.txt" must stay where it is.
    storage::DeleteItemFile(base(), lone);
    storage::RenameItemFile(base(), lone, "c");
    storage::RenameItemFile(base(), "b", lone);
    EXPECT_EQ(folder.readFile("Penmemo/" + cp932::Decode(lone) + ".txt"), "other");
    EXPECT_TRUE(QFileInfo::exists(escapedPath));
    EXPECT_THAT(memoEntries(), UnorderedElementsAre(cp932::Decode(lone) + ".txt", "b.txt"));
}

TEST_F(ItemFilesTest, FileWithoutCodePage932NameIsNeverTakenForAnItemOfAnotherCase) {
    const QString kelvin = QStringLiteral("\u212A");  // the Kelvin sign, which folds to "k"
    folder.writeItem(kelvin, "not an item");
    EXPECT_FALSE(storage::ItemExists(base(), "k"));
    // Has to create "k.txt" beside the Kelvin file. The delete as "K" then removes that file, the
    // second write makes it anew, and the rename moves it to "l.txt"; a wrong match at any step
    // would change or remove the Kelvin file.
    write("k", "item");
    storage::DeleteItemFile(base(), "K");
    write("k", "item again");
    storage::RenameItemFile(base(), "k", "l");
    EXPECT_EQ(folder.readItem(kelvin), "not an item");
    EXPECT_EQ(folder.readItem("l"), "item again");
    EXPECT_THAT(memoEntries(), UnorderedElementsAre(kelvin + ".txt", "l.txt"));
}

// ----- delete, rename, folder -------------------------------------------------------------------

TEST_F(ItemFilesTest, DeleteRemovesTheFileWhateverTheCaseAndReportsNothingOtherwise) {
    folder.writeItem("memo", "x");
    folder.writeItem("other", "y");
    // On POSIX systems deleting a file depends on the permissions of its folder, so keeping a
    // read-only file takes a check of its own.
    TempFolder::makeReadOnly(folder.writeItem("locked", "z"));
    makeFolder("Penmemo/dir.txt");
    storage::DeleteItemFile(base(), "MEMO");
    storage::DeleteItemFile(base(), "missing");
    storage::DeleteItemFile(base(), "locked");
    storage::DeleteItemFile(base(), "dir");
    TempFolder empty;
    storage::DeleteItemFile(empty.base(), "memo");
    EXPECT_THAT(memoEntries(), UnorderedElementsAre("other.txt", "locked.txt", "dir.txt"));
}

TEST_F(ItemFilesTest, RenameMovesTheFileToTheNewName) {
    folder.writeItem("Memo", "content");
    storage::RenameItemFile(base(), "MEMO", Name("新しい名前"));
    EXPECT_EQ(memoEntries(), QStringList{"新しい名前.txt"});
    EXPECT_EQ(folder.readItem("新しい名前"), "content");
}

TEST_F(ItemFilesTest, RenameDoesNothingWhenTheNewNameExistsOrTheOldFileIsMissing) {
    folder.writeItem("a", "a");
    folder.writeItem("B", "b");
    // "B.txt" holds the new name in another case. On a case-sensitive file system a plain rename
    // would succeed and leave two files for one item.
    storage::RenameItemFile(base(), "a", "b");
    storage::RenameItemFile(base(), "missing", "c");
    EXPECT_THAT(memoEntries(), UnorderedElementsAre("a.txt", "B.txt"));
    EXPECT_EQ(folder.readItem("a"), "a");
    EXPECT_EQ(folder.readItem("B"), "b");
}

TEST_F(ItemFilesTest, RenameToAnotherCaseOfTheSameNameRenamesTheFile) {
    folder.writeItem("memo", "content");
    // The new name already exists if case is ignored, but as the very file being renamed, so this
    // must not be refused like a name held by another file.
    storage::RenameItemFile(base(), "memo", "Memo");
    EXPECT_EQ(memoEntries(), QStringList{"Memo.txt"});
    EXPECT_EQ(folder.readItem("Memo"), "content");
}

TEST_F(ItemFilesTest, DeleteAndRenameSayWhetherTheFolderTookThem) {
    folder.writeItem("memo", "x");
    folder.writeItem("taken", "y");
    TempFolder::makeReadOnly(folder.writeItem("locked", "z"));
    makeFolder("Penmemo/dir.txt");
    struct Case {
        const char* what;
        std::function<bool()> operation;
        bool done;
    };
    // The cases run in this order on one folder: "memo" has to survive the refused renames until
    // the "rename" case, and "taken" has to be there as an obstacle until the last one deletes it.
    // A missing file counts as done, since nothing is left to delete or move; false means that an
    // entry stood in the way or was kept.
    const std::vector<Case> cases = {
        {"delete of a read-only file", [&] { return storage::DeleteItemFile(base(), "locked"); },
         false},
        {"delete of a folder", [&] { return storage::DeleteItemFile(base(), "dir"); }, false},
        {"delete of a missing file", [&] { return storage::DeleteItemFile(base(), "gone"); }, true},
        {"rename onto another file",
         [&] { return storage::RenameItemFile(base(), "memo", "taken"); }, false},
        {"rename onto a folder", [&] { return storage::RenameItemFile(base(), "memo", "dir"); },
         false},
        {"rename of a folder", [&] { return storage::RenameItemFile(base(), "dir", "new"); },
         false},
        {"rename of a missing file", [&] { return storage::RenameItemFile(base(), "gone", "new"); },
         true},
        {"rename", [&] { return storage::RenameItemFile(base(), "memo", "renamed"); }, true},
        {"delete", [&] { return storage::DeleteItemFile(base(), "taken"); }, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.operation(), c.done) << c.what;
    // The refused operations left the locked file and the folder in place, and the two successful
    // ones account for the other changes.
    EXPECT_THAT(memoEntries(), UnorderedElementsAre("renamed.txt", "locked.txt", "dir.txt"));
}

TEST_F(ItemFilesTest, EnsureMemoFolderCreatesTheFolderAndTheFoldersAbove) {
    const QString deep = base() + "one/two/";
    storage::EnsureMemoFolder(deep);
    EXPECT_TRUE(QFileInfo(deep + "Penmemo").isDir());
    storage::EnsureMemoFolder(deep);  // an existing folder is left alone
    EXPECT_TRUE(QFileInfo(deep + "Penmemo").isDir());
}

TEST_F(ItemFilesTest, EnsureMemoFolderTakesAFolderOfAnotherCaseAndIgnoresFailures) {
    makeFolder("PENMEMO");
    storage::EnsureMemoFolder(base());
    // Just one folder: had the search looked for the exact spelling, a second "Penmemo" would
    // stand beside it on a case-sensitive file system.
    EXPECT_EQ(QDir(base()).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList{"PENMEMO"});

    TempFolder blocked;
    blocked.writeFile("Penmemo", "a file in the way");
    // Returns without throwing although no folder can be made here. The failure comes to light at
    // the next save, as the write error below.
    storage::EnsureMemoFolder(blocked.base());
    EXPECT_EQ(blocked.readFile("Penmemo"), "a file in the way");
    EXPECT_THAT(ErrorOf([&] {
                    storage::WriteItemText(blocked.base(), Name("メモ1"), {"x", {}});
                }).toStdString(),
                ::testing::EndsWith(" を作成できません"));
}
