// Other versions of an item: the names they are kept under, the record of what the memo's text is
// based on and the comparison with the file now, and the conflict copies that sync tools make.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <ctime>

#include "storage/ConflictCopies.h"
#include "storage/Cp932.h"
#include "storage/ItemFiles.h"
#include "support/TempFolder.h"

namespace {

using storage::ItemFileCheck;
using Result = storage::ItemFileCheck::Result;
using ::testing::UnorderedElementsAre;

const QDateTime kTime(QDate(2026, 12, 15), QTime(22, 36, 36));

QString NameText(const storage::ItemName& name) {
    return cp932::Decode(name);
}

// --- The names of other versions -----------------------------------------------------------------

TEST(OtherVersionName, TheItemsNameTheMarkAndTheTime) {
    struct Case {
        const char* name;
        QDateTime time;
        int taken;  // how many of the first candidates are in use
        const char* expected;
    };
    const Case cases[] = {
        {"買い物", kTime, 0, "買い物 (別の版 2026-12-15 2236)"},
        // The minute in use: the second as well, then a number after it.
        {"買い物", kTime, 1, "買い物 (別の版 2026-12-15 223636)"},
        {"買い物", kTime, 2, "買い物 (別の版 2026-12-15 223636+2)"},
        {"買い物", kTime, 3, "買い物 (別の版 2026-12-15 223636+3)"},
        {"a", QDateTime(QDate(2027, 1, 2), QTime(3, 4, 59)), 0, "a (別の版 2027-01-02 0304)"},
        // A name that is another version already gets a second mark.
        {"b (別の版 2026-12-15 2236)", kTime, 0,
         "b (別の版 2026-12-15 2236) (別の版 2026-12-15 2236)"},
        {"ｶﾀｶﾅ", kTime, 0, "ｶﾀｶﾅ (別の版 2026-12-15 2236)"},
    };
    for (const Case& c : cases) {
        int asked = 0;
        const storage::ItemName name = storage::OtherVersionName(
            Sjis(c.name), c.time, [&](const storage::ItemName&) { return asked++ < c.taken; });
        EXPECT_EQ(NameText(name), QString::fromUtf8(c.expected)) << c.name << " " << c.taken;
    }
}

TEST(OtherVersionName, ALongNameGivesWayAtACharacterSoThatTheFileNameFits) {
    struct Case {
        QString name;
        int taken;
    };
    const Case cases[] = {
        {QString(251, QLatin1Char('x')), 0},
        {QString(84, QChar(u'あ')), 0},   // 252 bytes as a UTF-8 file name
        {QString(84, QChar(u'あ')), 12},  // a two-digit number takes more room
        {QString(40, QChar(u'ｶ')) + QString(60, QChar(u'漢')), 0},
        // The cut leaves a blank at the end, which goes.
        {QString(200, QLatin1Char('y')) + QStringLiteral("  ") + QString(60, QLatin1Char('z')), 0},
    };
    for (const Case& c : cases) {
        int asked = 0;
        const storage::ItemName name =
            storage::OtherVersionName(cp932::Encode(c.name), kTime,
                                      [&](const storage::ItemName&) { return asked++ < c.taken; });
        const QString text = NameText(name);
        EXPECT_TRUE(storage::ItemNameFits(name)) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral(" (別の版 2026-12-15 2236")))
            << text.toStdString();
        const QString kept = text.left(text.indexOf(QStringLiteral(" (別の版")));
        EXPECT_TRUE(c.name.startsWith(kept)) << text.toStdString();
        EXPECT_GT(kept.size(), 20);
        EXPECT_FALSE(kept.endsWith(QLatin1Char(' ')));
        // Nothing cut inside a character: the name decodes strictly.
        EXPECT_TRUE(cp932::DecodeStrict(name).has_value());
    }
}

TEST(KeepOtherVersion, WritesTheBytesUnderAFreeNameWhateverTheCaseOnDisk) {
    TempFolder folder;
    folder.writeItem(QStringLiteral("note"), "mine");
    const qint64 ns = kTime.toMSecsSinceEpoch() * 1000 * 1000;
    const QByteArray theirs("theirs\nwith a bare LF and \0 a zero", 34);
    const storage::ItemName first = storage::KeepOtherVersion(folder.base(), "note", ns, theirs);
    EXPECT_EQ(NameText(first), QStringLiteral("note (別の版 2026-12-15 2236)"));
    EXPECT_EQ(folder.readItem(NameText(first)), theirs);  // byte for byte
    // A file of the same name in other letters is the same item.
    QFile::rename(folder.memoFolder() + "/" + NameText(first) + ".txt",
                  folder.memoFolder() + "/NOTE (別の版 2026-12-15 2236).txt");
    const storage::ItemName second = storage::KeepOtherVersion(folder.base(), "note", ns, "again");
    EXPECT_EQ(NameText(second), QStringLiteral("note (別の版 2026-12-15 223636)"));
    EXPECT_EQ(folder.readItem(NameText(second)), "again");
    EXPECT_EQ(folder.readItem(QStringLiteral("NOTE (別の版 2026-12-15 2236)")), theirs);
    const storage::ItemName third = storage::KeepOtherVersion(folder.base(), "note", ns, "more");
    EXPECT_EQ(NameText(third), QStringLiteral("note (別の版 2026-12-15 223636+2)"));
    EXPECT_EQ(folder.readItem("note"), "mine");
}

// --- What the memo's text is based on ------------------------------------------------------------

class FileRecordTest : public ::testing::Test {
public:
    void SetUp() override { folder.writeItem("n", "original text"); }

    QString path() const { return folder.memoFolder() + "/n.txt"; }

    // The file's time of change, to the nanosecond.
    timespec modified() const {
        struct stat status {};
        ::stat(QFile::encodeName(path()).constData(), &status);
        return status.st_mtim;
    }
    void setModified(timespec time) const {
        const timespec times[2] = {time, time};
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path()).constData(), times, 0), 0);
    }
    // Rewrites the file in place (same inode).
    void rewriteInPlace(const QByteArray& bytes) const {
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }
    // Replaces the file by a new one, as editors that save atomically do.
    void replace(const QByteArray& bytes) const {
        folder.writeFile("Penmemo/n.tmp", bytes);
        ASSERT_EQ(::rename(QFile::encodeName(folder.memoFolder() + "/n.tmp").constData(),
                           QFile::encodeName(path()).constData()),
                  0);
    }
    // A record of the file as loaded long enough ago to be settled.
    storage::ItemFileRecord settledRecord() const {
        timespec old = modified();
        old.tv_sec -= 60;
        setModified(old);
        storage::ItemFileRecord record = storage::LoadItemFile(folder.base(), "n").record;
        EXPECT_TRUE(record.settled);
        return record;
    }

    TempFolder folder;
};

TEST_F(FileRecordTest, ASettledRecordWithTheSameStampIsTheSameWithoutReadingTheFile) {
    const storage::ItemFileRecord record = settledRecord();
    EXPECT_EQ(record.hash, storage::HashOfItemBytes("original text"));
    // Other bytes behind the very same stamp: only a read would find them, and none is made.
    const timespec time = modified();
    rewriteInPlace("ORIGINAL TEXT");
    setModified(time);
    ASSERT_EQ(storage::fs::StampOf(path()), record.stamp);
    const ItemFileCheck check = storage::CheckItemFile(folder.base(), "n", record);
    EXPECT_EQ(check.result, Result::Same);
    EXPECT_EQ(check.record, record);
    EXPECT_TRUE(check.bytes.isEmpty());
}

TEST_F(FileRecordTest, ChangesOfOtherProgramsAreFoundWhateverTheirStampSays) {
    struct Case {
        const char* what;
        std::function<void(FileRecordTest&)> change;
        Result result;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"rewritten in place, longer",
         [](FileRecordTest& t) { t.rewriteInPlace("a longer text than before"); }, Result::Changed,
         "a longer text than before"},
        {"replaced by another file of the same size and time",
         [](FileRecordTest& t) {
             const timespec time = t.modified();
             t.replace("ORIGINAL TEXT");
             t.setModified(time);
         },
         Result::Changed, "ORIGINAL TEXT"},
        {"touched, the same bytes",
         [](FileRecordTest& t) { t.rewriteInPlace("original text"); },
         Result::Same,
         {}},
        {"removed", [](FileRecordTest& t) { QFile::remove(t.path()); }, Result::Removed, {}},
    };
    for (const Case& c : cases) {
        folder.writeItem("n", "original text");
        const storage::ItemFileRecord record = settledRecord();
        c.change(*this);
        const ItemFileCheck check = storage::CheckItemFile(folder.base(), "n", record);
        EXPECT_EQ(check.result, c.result) << c.what;
        EXPECT_EQ(check.bytes, c.bytes) << c.what;
        if (c.result == Result::Changed) {
            EXPECT_EQ(check.record.hash, storage::HashOfItemBytes(c.bytes)) << c.what;
        }
        if (c.result != Result::Removed) {
            EXPECT_EQ(check.record.stamp, storage::fs::StampOf(path())) << c.what;
        }
    }
}

TEST_F(FileRecordTest, AChangeWithinTheClocksTickIsFoundByTheBytes) {
    // Loaded right after it was written: the record is not settled yet.
    const storage::ItemFileRecord record = storage::LoadItemFile(folder.base(), "n").record;
    EXPECT_FALSE(record.settled);
    // Another program writes as many bytes in place, and the time of change stays the same.
    const timespec time = modified();
    rewriteInPlace("OTHER PROGRAM");
    setModified(time);
    ASSERT_EQ(storage::fs::StampOf(path()), record.stamp);
    const ItemFileCheck check = storage::CheckItemFile(folder.base(), "n", record);
    EXPECT_EQ(check.result, Result::Changed);
    EXPECT_EQ(check.bytes, "OTHER PROGRAM");
}

TEST_F(FileRecordTest, OurOwnSavesAreNoChange) {
    storage::ItemFileRecord record =
        storage::SaveItemFile(folder.base(), "n", {"saved\r\ntext", QByteArray("\0tail", 5)});
    EXPECT_EQ(record.hash, storage::HashOfItemBytes(QByteArray("saved\r\ntext\0tail", 16)));
    EXPECT_EQ(record.stamp, storage::fs::StampOf(path()));
    for (int round = 0; round < 3; ++round) {
        const ItemFileCheck check = storage::CheckItemFile(folder.base(), "n", record);
        EXPECT_EQ(check.result, Result::Same) << round;
        record = check.record;
    }
}

TEST_F(FileRecordTest, AFileWhereTheRecordHadNoneIsAChange) {
    QFile::remove(path());
    EXPECT_EQ(storage::CheckItemFile(folder.base(), "n", {}).result, Result::Same);
    folder.writeItem("n", "made again");
    const ItemFileCheck check = storage::CheckItemFile(folder.base(), "n", {});
    EXPECT_EQ(check.result, Result::Changed);
    EXPECT_EQ(check.bytes, "made again");
}

// --- Sync tools' conflict copies -----------------------------------------------------------------

TEST(SyncConflictOf, OnlySyncthingsExactPatternForANameAnItemCanHave) {
    struct Case {
        const char* fileName;
        const char* item;  // nullptr: no conflict copy
        QDateTime time;
    };
    const Case cases[] = {
        {"買い物.sync-conflict-20261215-223636-GJRGKOY.txt", "買い物", kTime},
        {"a b.sync-conflict-20270102-030405-ABCDEF2.TXT", "a b",
         QDateTime(QDate(2027, 1, 2), QTime(3, 4, 5))},
        {"x.sync-conflict-20261215-223636-GJRGKO.txt", nullptr, {}},    // id too short
        {"x.sync-conflict-20261215-223636-GJRGKOYY.txt", nullptr, {}},  // id too long
        {"x.sync-conflict-20261215-223636-gjrgkoy.txt", nullptr, {}},   // small letters
        {"x.sync-conflict-20261315-223636-GJRGKOY.txt", nullptr, {}},   // no 13th month
        {"x.sync-conflict-20261215-246036-GJRGKOY.txt", nullptr, {}},   // no hour 24
        {"x.sync-conflict-2026121-223636-GJRGKOY.txt", nullptr, {}},
        {".sync-conflict-20261215-223636-GJRGKOY.txt", nullptr, {}},     // no name
        {"a.b.sync-conflict-20261215-223636-GJRGKOY.txt", nullptr, {}},  // "." in the name
        {"a .sync-conflict-20261215-223636-GJRGKOY.txt", nullptr, {}},   // blank at its end
        {"x.sync-conflict-20261215-223636-GJRGKOY.txt.tmp", nullptr, {}},
        {"x.sync-conflict-20261215-223636-GJRGKOY (1).txt", nullptr, {}},
        {"x.sync-conflict-20261215-223636-GJRGKOY.md", nullptr, {}},
        {"x (conflicted copy 2026-12-15 223636).txt", nullptr, {}},
        {"x.txt", nullptr, {}},
    };
    for (const Case& c : cases) {
        const auto copy = storage::SyncConflictOf(QString::fromUtf8(c.fileName));
        ASSERT_EQ(copy.has_value(), c.item != nullptr) << c.fileName;
        if (copy) {
            EXPECT_EQ(copy->item, Sjis(c.item)) << c.fileName;
            EXPECT_EQ(copy->time, c.time) << c.fileName;
        }
    }
}

class SyncToolFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder.writeItem(QStringLiteral("買い物"), "mine");
        folder.writeItem(QStringLiteral("買い物.sync-conflict-20261215-223636-GJRGKOY"), "theirs");
        // Nextcloud's and Dropbox's conflict copies are items by their names already.
        folder.writeItem(QStringLiteral("買い物 (conflicted copy 2026-12-15 223636)"), "cloud");
        folder.writeItem(QStringLiteral("買い物 (Taro's conflicted copy 2026-12-15)"), "box");
        // Temporary and lock files of sync tools are no items.
        folder.writeFile(QStringLiteral("Penmemo/.syncthing.買い物.txt.tmp"), "partial");
        folder.writeFile(QStringLiteral("Penmemo/~syncthing~買い物.txt.tmp"), "partial");
        folder.writeFile(QStringLiteral("Penmemo/.~lock.買い物.txt#"), "lock");
        QDir(folder.memoFolder()).mkpath(QStringLiteral(".stversions"));
    }

    TempFolder folder;
};

TEST_F(SyncToolFilesTest, TheListingHasNoEntryForAConflictCopyUnderTheOriginalsName) {
    const QStringList items = {QStringLiteral("買い物"),
                               QStringLiteral("買い物 (conflicted copy 2026-12-15 223636)"),
                               QStringLiteral("買い物 (Taro's conflicted copy 2026-12-15)")};
    QStringList names;
    for (const storage::ItemName& name : storage::ListItemNames(folder.base()))
        names.append(cp932::Decode(name));
    EXPECT_THAT(names, UnorderedElementsAre(items[0], items[1], items[2]));
    EXPECT_THAT(storage::ListItemNameTexts(folder.base()),
                UnorderedElementsAre(items[0], items[1], items[2]));
    QStringList conflicts;
    QStringList itemFiles;
    storage::ForEachItemFile(
        folder.base(), [&](QStringView, QStringView name) { itemFiles.append(name.toString()); },
        &conflicts);
    EXPECT_THAT(itemFiles, UnorderedElementsAre(items[0], items[1], items[2]));
    EXPECT_EQ(conflicts,
              QStringList{QStringLiteral("買い物.sync-conflict-20261215-223636-GJRGKOY.txt")});
    QStringList visited;
    storage::ForEachItemNameText(folder.base(),
                                 [&](QStringView text) { visited.append(text.toString()); });
    EXPECT_THAT(visited, UnorderedElementsAre(items[0], items[1], items[2]));
    // Every listed item opens with its own text.
    EXPECT_EQ(storage::ReadItemText(folder.base(), cp932::Encode(items[1])).text, "cloud");
    EXPECT_EQ(storage::ReadItemText(folder.base(), cp932::Encode(items[2])).text, "box");
}

// The conflict copy made an item, with one look through the folder for the whole batch.
std::optional<storage::ItemName> Take(const TempFolder& folder, const QString& fileName) {
    storage::FolderNames names(folder.base());
    return storage::TakeSyncConflict(folder.base(), fileName, names);
}

TEST_F(SyncToolFilesTest, AConflictCopyIsRenamedToAnItemOfItsOwnAndNothingElseIsTouched) {
    const QStringList before = QDir(folder.memoFolder()).entryList(QDir::AllEntries | QDir::Hidden);
    for (const QString& fileName : before) {
        if (!fileName.contains(QStringLiteral("sync-conflict"))) {
            EXPECT_FALSE(Take(folder, fileName)) << fileName.toStdString();
        }
    }
    const auto renamed =
        Take(folder, QStringLiteral("買い物.sync-conflict-20261215-223636-GJRGKOY.txt"));
    ASSERT_TRUE(renamed);
    EXPECT_EQ(cp932::Decode(*renamed), QStringLiteral("買い物 (別の版 2026-12-15 2236)"));
    EXPECT_EQ(folder.readItem(cp932::Decode(*renamed)), "theirs");
    EXPECT_EQ(folder.readItem(QStringLiteral("買い物")), "mine");
    EXPECT_FALSE(Take(folder, QStringLiteral("買い物.sync-conflict-20261215-223636-GJRGKOY.txt")));
    // A second copy of the same minute takes its second.
    folder.writeItem(QStringLiteral("買い物.sync-conflict-20261215-223659-ZZZZZZZ"), "third");
    const auto next =
        Take(folder, QStringLiteral("買い物.sync-conflict-20261215-223659-ZZZZZZZ.txt"));
    ASSERT_TRUE(next);
    EXPECT_EQ(cp932::Decode(*next), QStringLiteral("買い物 (別の版 2026-12-15 223659)"));
    EXPECT_EQ(folder.readItem(cp932::Decode(*next)), "third");
    QStringList after = QDir(folder.memoFolder()).entryList(QDir::AllEntries | QDir::Hidden);
    after.removeAll(cp932::Decode(*renamed) + ".txt");
    after.removeAll(cp932::Decode(*next) + ".txt");
    QStringList expected = before;
    expected.removeAll(QStringLiteral("買い物.sync-conflict-20261215-223636-GJRGKOY.txt"));
    after.sort();
    expected.sort();
    EXPECT_EQ(after, expected);
}

// Two machines that share the folder both see the copy and both make it an item: the name comes
// from the copy's own name, so when the other machine's item has come here first, it is the item
// already and the copy goes; one item, not two.
TEST(TakeSyncConflict, TheItemComesFromTheCopysNameAlone) {
    const QString copy = QStringLiteral("memo.sync-conflict-20261215-223636-GJRGKOY");
    const QString minute = QStringLiteral("memo (別の版 2026-12-15 2236)");
    const QString second = QStringLiteral("memo (別の版 2026-12-15 223636)");
    const QString upper = QStringLiteral("MEMO (別の版 2026-12-15 2236)");
    const QString numbered = QStringLiteral("memo (別の版 2026-12-15 223636+2)");
    struct Case {
        const char* what;
        QList<std::pair<QString, QByteArray>> before;  // items there before the copy is taken
        QString item;                                  // the item that holds the copy's text
        QStringList items;                             // the items afterwards
    };
    const Case cases[] = {
        {"nothing there", {}, minute, {minute}},
        {"the other machine's item came first", {{minute, "theirs"}}, minute, {minute}},
        {"the same in other letters", {{upper, "theirs"}}, upper, {upper}},
        {"another version of the minute", {{minute, "kept here"}}, second, {minute, second}},
        {"and the other machine's item of the second",
         {{minute, "kept here"}, {second, "theirs"}},
         second,
         {minute, second}},
        {"both in use",
         {{minute, "kept here"}, {second, "also here"}},
         numbered,
         {minute, second, numbered}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder folder;
        for (const auto& [name, bytes] : c.before)
            folder.writeItem(name, bytes);
        folder.writeItem(copy, "theirs");
        const std::optional<storage::ItemName> item = Take(folder, copy + ".txt");
        ASSERT_TRUE(item);
        EXPECT_EQ(cp932::Decode(*item), c.item);
        EXPECT_EQ(folder.readItem(c.item), "theirs");
        QStringList items = storage::ListItemNameTexts(folder.base());
        items.sort();
        QStringList expected = c.items;
        expected.sort();
        EXPECT_EQ(items, expected);
        EXPECT_FALSE(folder.exists("Penmemo/" + copy + ".txt"));
    }
}

// The copy's name gives the item's at the copy's own time, not converted to this machine's time
// zone: machines in other zones reach the same name.
TEST(TakeSyncConflict, TheTimeIsTheNamesOwnInEveryTimeZone) {
    const QByteArray zone = qgetenv("TZ");
    for (const char* tz : {"UTC", "Asia/Tokyo", "America/New_York"}) {
        SCOPED_TRACE(tz);
        qputenv("TZ", tz);
        tzset();
        const auto copy =
            storage::SyncConflictOf(QStringLiteral("a.sync-conflict-20260308-023000-ABCDEFG.txt"));
        ASSERT_TRUE(copy);  // 02:30 on that day is no time in New York: the name's digits count
        EXPECT_EQ(copy->minute, QStringLiteral("2026-03-08 0230"));
        EXPECT_EQ(copy->second, QStringLiteral("00"));
    }
    if (zone.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", zone);
    tzset();
}

// A symbolic link named as a conflict copy is never made an item, nor read, nor removed.
TEST(TakeSyncConflict, ALinkIsLeftAlone) {
    TempFolder folder;
    const QString target = folder.writeFile(QStringLiteral("outside.txt"), "secret");
    ASSERT_TRUE(QDir().mkpath(folder.memoFolder()));
    const QString link =
        folder.memoFolder() + QStringLiteral("/a.sync-conflict-20261215-223636-GJRGKOY.txt");
    ASSERT_TRUE(QFile::link(target, link));
    EXPECT_FALSE(Take(folder, QFileInfo(link).fileName()));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_TRUE(storage::ListItemNameTexts(folder.base()).isEmpty());
}

// Many copies of one item at one second: each gets the next number, and one reading of the
// folder serves them all.
TEST(TakeSyncConflict, ManyCopiesOfOneSecondTakeNumbersInTurn) {
    TempFolder folder;
    QStringList copies;
    for (int i = 0; i < 300; ++i) {
        const QString id = QStringLiteral("A%1").arg(i, 6, 10, QLatin1Char('0'));
        copies.append(QStringLiteral("a.sync-conflict-20261215-223636-%1.txt").arg(id));
        folder.writeFile(QStringLiteral("Penmemo/") + copies.back(), QByteArray::number(i));
    }
    storage::FolderNames names(folder.base());
    for (int i = 0; i < copies.size(); ++i) {
        const std::optional<storage::ItemName> item =
            storage::TakeSyncConflict(folder.base(), copies[i], names);
        ASSERT_TRUE(item) << i;
        const QString expected = i == 0 ? QStringLiteral("a (別の版 2026-12-15 2236)")
                                 : i == 1
                                     ? QStringLiteral("a (別の版 2026-12-15 223636)")
                                     : QStringLiteral("a (別の版 2026-12-15 223636+%1)").arg(i);
        ASSERT_EQ(cp932::Decode(*item), expected);
        EXPECT_EQ(folder.readItem(expected), QByteArray::number(i));
    }
}

}  // namespace
