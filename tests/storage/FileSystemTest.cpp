#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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
    // A link is no regular file, whatever it points to, and neither is a FIFO.
    ASSERT_EQ(::mkfifo(QFile::encodeName(path("fifo")).constData(), 0644), 0);
    EXPECT_EQ(visited(fs::EntryKind::RegularFile), (QStringList{".hidden", "a.txt", "メモ.txt"}));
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

// The names as text, held only for the call, are the names DecodeEntryName gives, even for
// bytes that are no UTF-8, a byte order mark in front and a long name after short ones.
TEST_F(FileSystemTest, ForEachEntryNameTextGivesTheDecodedNamesInTheFoldersOrder) {
    const QByteArray names[] = {"a.txt",
                                "\xEF\xBB\xBF"
                                "bom",
                                "\xFF\xFE"
                                "x",
                                "\xE3\x81",
                                "\xE3\x81\x82\xE3",
                                "\xC0\xAF",
                                "メモ.txt",
                                QByteArray(250, 'L'),
                                "z"};
    const QByteArray base = QFile::encodeName(dir()) + '/';
    for (const QByteArray& name : names) {
        const int fd = ::open((base + name).constData(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(fd, 0) << name.toHex().constData();
        ::close(fd);
    }
    QStringList decoded;
    fs::ForEachEntryNameBytes(dir(), fs::EntryKind::Any, [&](QByteArrayView name) {
        decoded.append(fs::DecodeEntryName(name));
        return true;
    });
    QStringList texts;
    fs::ForEachEntryNameText(dir(), fs::EntryKind::Any, [&](QStringView name) {
        texts.append(name.toString());
        return true;
    });
    ASSERT_EQ(decoded.size(), std::size(names));
    EXPECT_EQ(texts, decoded);

    int count = 0;
    fs::ForEachEntryNameText(dir(), fs::EntryKind::Any, [&](QStringView) { return ++count < 2; });
    EXPECT_EQ(count, 2);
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

// A symbolic link in a folder is never followed: the file it points to (another user's
// secret, say, brought in as a link by a sync tool) is neither read, stamped, nor written, and
// the link itself stays as it is. Removing it removes the link only.
TEST_F(FileSystemTest, ASymbolicLinkIsNeverFollowed) {
    const QString target = folder.writeFile("elsewhere/secret.txt", "secret");
    const struct {
        const char* what;
        QString linkTo;
    } cases[] = {
        {"link to a file", target},
        {"relative link to a file", QStringLiteral("elsewhere/secret.txt")},
        {"dangling link", path("elsewhere/missing.txt")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(path("link.txt"));
        ASSERT_TRUE(QFile::link(c.linkTo, path("link.txt")));
        EXPECT_EQ(fs::ReadWhole(path("link.txt")), std::nullopt);
        EXPECT_FALSE(fs::StampOf(path("link.txt")).exists);
        EXPECT_TRUE(fs::IsReadOnly(path("link.txt")));
        EXPECT_FALSE(fs::HasEntry(dir(), "link.txt", fs::EntryKind::RegularFile));
        EXPECT_TRUE(fs::HasEntry(dir(), "link.txt", fs::EntryKind::Any));
        EXPECT_EQ(fs::WriteAtomically(path("link.txt"), "overwritten"),
                  fs::WriteResult::CannotCreate);
        EXPECT_TRUE(QFileInfo(path("link.txt")).isSymLink());
        EXPECT_EQ(folder.readFile("elsewhere/secret.txt"), "secret");
        EXPECT_FALSE(folder.exists("elsewhere/missing.txt"));
    }
    EXPECT_TRUE(fs::RemoveDurably(path("link.txt")));
    EXPECT_FALSE(QFileInfo(path("link.txt")).isSymLink());
    EXPECT_EQ(folder.readFile("elsewhere/secret.txt"), "secret");
    EXPECT_FALSE(fs::RemoveDurably(path("link.txt")));
}

// The folder itself may be a link (a memo folder kept in a synced folder elsewhere): the files
// in it are read, written and removed as in any folder.
TEST_F(FileSystemTest, AFolderThatIsALinkIsUsedAsItsTarget) {
    QDir(folder.base()).mkpath("real");
    ASSERT_TRUE(QFile::link(path("real"), path("linked")));
    ASSERT_EQ(fs::WriteAtomically(path("linked/a.txt"), "new"), fs::WriteResult::Ok);
    EXPECT_EQ(folder.readFile("real/a.txt"), "new");
    EXPECT_EQ(fs::ReadWhole(path("linked/a.txt")), QByteArray("new"));
    EXPECT_TRUE(fs::StampOf(path("linked/a.txt")).exists);
    EXPECT_TRUE(fs::HasEntry(path("linked"), "a.txt", fs::EntryKind::RegularFile));
    EXPECT_TRUE(fs::RemoveDurably(path("linked/a.txt")));
    EXPECT_FALSE(folder.exists("real/a.txt"));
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

TEST_F(FileSystemTest, SyncFolderSyncsFoldersOnly) {
    EXPECT_TRUE(fs::SyncFolder(dir()));
    EXPECT_FALSE(fs::SyncFolder(path("missing")));
    EXPECT_FALSE(fs::SyncFolder(folder.writeFile("file.txt", "x")));
}

TEST_F(FileSystemTest, MakeFoldersMakesEveryMissingLevelOrReportsWhyNot) {
    EXPECT_TRUE(fs::MakeFolders(path("a/b/c")));
    EXPECT_TRUE(QFileInfo(path("a/b/c")).isDir());
    EXPECT_TRUE(fs::MakeFolders(path("a/b")));  // already there
    folder.writeFile("file", "x");
    EXPECT_FALSE(fs::MakeFolders(path("file/below")));
    EXPECT_EQ(folder.readFile("file"), "x");
}

TEST_F(FileSystemTest, RenameDurablyRenamesWithinAndAcrossFoldersButReplacesNothing) {
    folder.writeFile("a.txt", "a");
    folder.writeFile("b.txt", "b");
    EXPECT_FALSE(fs::RenameDurably(path("a.txt"), path("b.txt")));
    EXPECT_EQ(folder.readFile("a.txt"), "a");
    EXPECT_EQ(folder.readFile("b.txt"), "b");

    EXPECT_TRUE(fs::RenameDurably(path("a.txt"), path("A.txt")));  // a new letter case
    EXPECT_EQ(folder.readFile("A.txt"), "a");
    EXPECT_FALSE(folder.exists("a.txt"));

    QDir(folder.base()).mkdir("sub");
    EXPECT_TRUE(fs::RenameDurably(path("A.txt"), path("sub/c.txt")));
    EXPECT_EQ(folder.readFile("sub/c.txt"), "a");
    EXPECT_FALSE(fs::RenameDurably(path("missing.txt"), path("d.txt")));
    EXPECT_FALSE(folder.exists("d.txt"));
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

// As root the permission bits stop nothing, but a folder without write bits is read-only all the
// same: nothing is created in it, and a file in it is not replaced.
TEST_F(FileSystemTest, FolderWithoutWriteBitsIsReadOnlyEvenForRoot) {
    const QString file = folder.writeFile("ro/a.txt", "old");
    EXPECT_FALSE(fs::IsFolderReadOnly(path("ro")));
    const auto permissions = QFile::permissions(path("ro"));
    QFile::setPermissions(path("ro"), QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup |
                                          QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
    EXPECT_TRUE(fs::IsFolderReadOnly(path("ro")));
    EXPECT_EQ(fs::WriteAtomically(file, "new"), fs::WriteResult::CannotCreate);
    EXPECT_EQ(fs::WriteAtomically(path("ro/b.txt"), "new"), fs::WriteResult::CannotCreate);
    EXPECT_EQ(folder.readFile("ro/a.txt"), "old");
    EXPECT_EQ(QDir(path("ro")).entryList(QDir::Files | QDir::Hidden), QStringList{"a.txt"});

    EXPECT_FALSE(fs::IsFolderReadOnly(path("missing")));
    EXPECT_FALSE(fs::IsFolderReadOnly(file)) << "a file is no folder";
    QFile::setPermissions(path("ro"), permissions);
    EXPECT_FALSE(fs::IsFolderReadOnly(path("ro")));
}

// What is not a regular file is never opened for reading: a FIFO would wait for a writer, a
// device like /dev/zero would never end.
TEST_F(FileSystemTest, ReadWholeOpensOnlyRegularFiles) {
    ASSERT_EQ(::mkfifo(QFile::encodeName(path("fifo")).constData(), 0644), 0);
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), path("zero")));
    ASSERT_TRUE(QFile::link(folder.writeFile("real", "bytes"), path("link")));
    EXPECT_EQ(fs::ReadWhole(path("fifo")), std::nullopt);
    EXPECT_EQ(fs::ReadWhole(path("zero")), std::nullopt);
    EXPECT_EQ(fs::ReadWhole(QStringLiteral("/dev/null")), std::nullopt);
    EXPECT_EQ(fs::ReadWhole(path("link")), std::nullopt) << "a link to a file is not followed";
    EXPECT_EQ(fs::WriteAtomically(path("fifo"), "x"), fs::WriteResult::CannotCreate);
    EXPECT_EQ(fs::WriteAtomically(path("zero"), "x"), fs::WriteResult::CannotCreate);
}

// A temporary file of the program's own naming whose process has ended is what a write cut off
// by a kill leaves; it is removed. Those of running processes and everything else stay.
TEST_F(FileSystemTest, LeftoverTemporaryFilesOfEndedProcessesAreRemoved) {
    // A process id that is certainly not running: a child that has ended and been reaped.
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    ASSERT_GT(child, 0);
    ASSERT_EQ(::waitpid(child, nullptr, 0), child);
    const QString ended = QString::number(child);
    const QString running = QString::number(::getpid());

    const QStringList removed = {"~penoka-" + ended + "-1a2b.tmp", "~penoka-" + ended + "-0.tmp"};
    const QStringList kept = {
        "~penoka-" + running + "-1a2b.tmp",  // its process runs
        "~penoka-" + ended + "-1a2b.txt",    // another ending
        "~penoka-" + ended + "-1A2B.tmp",    // not of this naming
        "~penoka-" + ended + ".tmp",         // not of this naming
        "penoka-" + ended + "-1a2b.tmp",     // not of this naming
        "a.txt",
        "a.txt.Ab12Cd",  // another program's temporary file
    };
    for (const QString& name : removed + kept)
        folder.writeFile("Penmemo/" + name, "x");
    QDir(folder.base()).mkdir("Penmemo/~penoka-" + ended + "-ffff.tmp");  // a folder stays

    fs::RemoveLeftoverTemporaryFiles(path("Penmemo"));
    QStringList expected = kept;
    expected.append("~penoka-" + ended + "-ffff.tmp");
    expected.sort();
    EXPECT_EQ(QDir(path("Penmemo"))
                  .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name),
              expected);
    for (const QString& name : kept)
        EXPECT_EQ(fs::IsTemporaryFileName(name), name.startsWith("~penoka-" + running))
            << name.toStdString();
    EXPECT_TRUE(fs::IsTemporaryFileName(removed.first()));
}
