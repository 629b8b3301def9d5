#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "storage/FileSystem.h"
#include "support/TempFolder.h"

namespace fs = storage::fs;

namespace {

class FileSystemTest : public ::testing::Test {
protected:
    QString dir() const { return folder.base().chopped(1); }
    QString path(const QString& name) const { return folder.base() + name; }
    QStringList entries() const {
        return QDir(folder.base())
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }

    TempFolder folder;
};

}  // namespace

TEST_F(FileSystemTest, FindEntryMatchesWithoutRegardToCaseAsWindowsDoes) {
    struct Case {
        QString onDisk;
        QString asked;
    };
    const Case cases[] = {
        {QStringLiteral("memo.txt"), QStringLiteral("MEMO.TXT")},
        {QStringLiteral("Ａｂｃ.txt"), QStringLiteral("ａＢＣ.txt")},  // full-width letters
        {QStringLiteral("Σοφία.txt"), QStringLiteral("σΟΦΊΑ.TXT")},    // Greek
        {QStringLiteral("Дом.txt"), QStringLiteral("дОМ.txt")},        // Cyrillic
        {QStringLiteral("メモ1.TXT"), QStringLiteral("メモ1.txt")},
        // Names of few spellings are looked up in each; these fold as the others do.
        {QStringLiteral("OK.Txt"), QStringLiteral("ok.txt")},
        {QStringLiteral("\u212A.txt"), QStringLiteral("k.TXT")},  // the Kelvin sign folds to k
        {QStringLiteral("ſ1.txt"), QStringLiteral("S1.txt")},     // so does the long s to s
        {QStringLiteral("ＡＢ.txt"), QStringLiteral("ａｂ.TXT")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.onDisk.toStdString());
        folder.writeFile(c.onDisk, "x");
        EXPECT_EQ(fs::FindEntry(folder.base(), c.asked), c.onDisk);
        EXPECT_EQ(fs::ResolvePath(dir(), c.asked), dir() + "/" + c.onDisk);
    }
}

TEST_F(FileSystemTest, FindEntryPrefersTheExactNameAndFindsFoldersToo) {
    folder.writeFile("Memo.txt", "x");
    folder.writeFile("memo.txt", "y");
    folder.writeFile("MEMO.TXT", "z");
    QDir(folder.base()).mkdir("Penmemo");
    EXPECT_EQ(fs::FindEntry(folder.base(), "memo.txt"), "memo.txt");
    EXPECT_EQ(fs::FindEntry(folder.base(), "MEMO.TXT"), "MEMO.TXT");
    EXPECT_EQ(fs::FindEntry(folder.base(), "PenMemo"), "Penmemo");
}

TEST_F(FileSystemTest, FindEntryGivesNothingWhenThereIsNoMatch) {
    folder.writeFile("memo.txt", "x");
    EXPECT_EQ(fs::FindEntry(folder.base(), "memo2.txt"), QString());
    EXPECT_EQ(fs::FindEntry(folder.base(), "memo.tx"), QString());
    EXPECT_EQ(fs::FindEntry(folder.base() + "missing", "memo.txt"), QString());
    EXPECT_EQ(fs::ResolvePath(dir(), "Memo2.txt"), dir() + "/Memo2.txt");
    EXPECT_EQ(fs::ResolvePath(folder.base() + "missing", "Memo.txt"),
              folder.base() + "missing/Memo.txt");
}

TEST_F(FileSystemTest, ForEachEntryNameVisitsEveryEntryAndFoldersOnlyWhenAsked) {
    folder.writeFile("a.txt", "");
    folder.writeFile(".hidden", "");
    folder.writeFile("メモ.txt", "");
    folder.writeFile("dir/inner.txt", "");  // below the folder: not visited
    ASSERT_TRUE(QFile::link(path("a.txt"), path("file-link")));
    ASSERT_TRUE(QFile::link(path("dir"), path("dir-link")));
    ASSERT_TRUE(QFile::link(path("missing"), path("dangling")));
    const auto visited = [&](fs::EntryKind kind) {
        QStringList names;
        fs::ForEachEntryName(dir(), kind, [&](QString name) {
            names.append(name);
            return true;
        });
        names.sort();
        return names;
    };
    EXPECT_EQ(visited(fs::EntryKind::Any), (QStringList{".hidden", "a.txt", "dangling", "dir",
                                                        "dir-link", "file-link", "メモ.txt"}));
    // A link counts as what it points to; a dangling one is no folder.
    EXPECT_EQ(visited(fs::EntryKind::NotFolder),
              (QStringList{".hidden", "a.txt", "dangling", "file-link", "メモ.txt"}));
}

TEST_F(FileSystemTest, ForEachEntryNameStopsWhenToldAndFindsNothingWithoutAFolder) {
    for (int i = 0; i < 5; ++i)
        folder.writeFile(QStringLiteral("%1.txt").arg(i), "");
    const auto visits = [](const QString& where) {
        int count = 0;
        fs::ForEachEntryName(where, fs::EntryKind::Any, [&](QString) { return ++count < 2; });
        return count;
    };
    EXPECT_EQ(visits(dir()), 2);
    EXPECT_EQ(visits(path("missing")), 0);
    EXPECT_EQ(visits(path("0.txt")), 0);  // a file is no folder
}

TEST_F(FileSystemTest, IsReadOnlyLooksAtTheWriteBitsEvenForRoot) {
    const QString file = folder.writeFile("a.txt", "x");
    EXPECT_FALSE(fs::IsReadOnly(file));
    TempFolder::makeReadOnly(file);
    EXPECT_TRUE(fs::IsReadOnly(file));
    QFile::setPermissions(file, QFile::WriteOwner);  // write-only still counts as writable
    EXPECT_FALSE(fs::IsReadOnly(file));
    EXPECT_FALSE(fs::IsReadOnly(path("missing.txt")));
}

TEST_F(FileSystemTest, WriteAtomicallyCreatesAndReplacesLeavingNoTemporaryFile) {
    EXPECT_EQ(fs::WriteAtomically(path("a.txt"), "first"), fs::WriteResult::Ok);
    EXPECT_EQ(folder.readFile("a.txt"), "first");
    EXPECT_EQ(fs::WriteAtomically(path("a.txt"), "second, longer"), fs::WriteResult::Ok);
    EXPECT_EQ(folder.readFile("a.txt"), "second, longer");
    EXPECT_EQ(fs::WriteAtomically(path("a.txt"), ""), fs::WriteResult::Ok);
    EXPECT_TRUE(folder.exists("a.txt"));
    EXPECT_EQ(QFileInfo(path("a.txt")).size(), 0);
    EXPECT_EQ(entries(), QStringList{"a.txt"});
}

TEST_F(FileSystemTest, WriteAtomicallyKeepsThePermissions) {
    const QString file = folder.writeFile("a.txt", "old");
    const auto permissions = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup;
    QFile::setPermissions(file, permissions);
    ASSERT_EQ(fs::WriteAtomically(file, "new"), fs::WriteResult::Ok);
    const auto forThisUser = QFile::ReadUser | QFile::WriteUser | QFile::ExeUser;
    EXPECT_EQ(QFile::permissions(file) & ~forThisUser, permissions);
}

TEST_F(FileSystemTest, WriteAtomicallyWritesThroughASymbolicLink) {
    const QString target = folder.writeFile("real/target.txt", "old");
    ASSERT_TRUE(QFile::link(target, path("link.txt")));
    ASSERT_EQ(fs::WriteAtomically(path("link.txt"), "new"), fs::WriteResult::Ok);
    EXPECT_TRUE(QFileInfo(path("link.txt")).isSymLink());
    EXPECT_EQ(folder.readFile("real/target.txt"), "new");
}

TEST_F(FileSystemTest, WriteAtomicallyRefusesWhatCannotBeCreatedAndKeepsTheOldFile) {
    const QString readOnly = folder.writeFile("ro.txt", "old");
    TempFolder::makeReadOnly(readOnly);
    EXPECT_EQ(fs::WriteAtomically(readOnly, "new"), fs::WriteResult::CannotCreate);
    EXPECT_EQ(folder.readFile("ro.txt"), "old");

    QDir(folder.base()).mkdir("dir.txt");
    EXPECT_EQ(fs::WriteAtomically(path("dir.txt"), "new"), fs::WriteResult::CannotCreate);
    EXPECT_TRUE(QFileInfo(path("dir.txt")).isDir());

    EXPECT_EQ(fs::WriteAtomically(path("missing/a.txt"), "new"), fs::WriteResult::CannotCreate);
    EXPECT_FALSE(folder.exists("missing"));

    const QString target = folder.writeFile("target.txt", "old");
    TempFolder::makeReadOnly(target);
    ASSERT_TRUE(QFile::link(target, path("link.txt")));
    EXPECT_EQ(fs::WriteAtomically(path("link.txt"), "new"), fs::WriteResult::CannotCreate);
    EXPECT_EQ(folder.readFile("target.txt"), "old");

    // A name longer than the file system takes (255 bytes): nothing is created.
    const QString tooLong = QString(100, QChar(u'メ')) + QStringLiteral(".txt");
    EXPECT_EQ(fs::WriteAtomically(path(tooLong), "new"), fs::WriteResult::CannotCreate);
    EXPECT_FALSE(entries().contains(tooLong));
}

TEST_F(FileSystemTest, ReadWholeGivesEveryByteOrNothingForMissingFilesAndFolders) {
    QByteArray bytes;
    for (int i = 0; i < 3 * 256; ++i)
        bytes.append(char(i));
    folder.writeFile("a.bin", bytes);
    folder.writeFile("empty.txt", "");
    QDir(folder.base()).mkdir("dir.txt");
    EXPECT_EQ(fs::ReadWhole(path("a.bin")), bytes);
    EXPECT_EQ(fs::ReadWhole(path("empty.txt")), QByteArray());
    EXPECT_EQ(fs::ReadWhole(path("missing.txt")), std::nullopt);
    EXPECT_EQ(fs::ReadWhole(path("dir.txt")), std::nullopt);
}
