#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <csignal>
#include <functional>

#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "search/SearchIndex.h"
#include "storage/Cp932.h"
#include "storage/FoldingTable.h"
#include "support/StorageErrors.h"
#include "support/TempFolder.h"

using storage::fold::SourceRange;

namespace {

class SearchIndexTest : public ::testing::Test {
protected:
    QString indexPath() const { return cache_.path() + QStringLiteral("/index.sqlite"); }

    // The line matches of a query as "item:line:text:[begin,end)...", for readable failures.
    static QStringList Lines(const search::QueryResult& result) {
        QStringList lines;
        for (const search::LineMatch& match : result.lines) {
            QString line = cp932::Decode(match.item) + QLatin1Char(':') +
                           QString::number(match.line) + QLatin1Char(':') + match.text;
            for (const SourceRange& range : match.ranges)
                line += QStringLiteral(":[%1,%2)").arg(range.begin).arg(range.end);
            lines.append(line);
        }
        return lines;
    }

    TempFolder folder_;
    QTemporaryDir cache_;
};

}  // namespace

TEST_F(SearchIndexTest, NothingIsOpenedBeforeTheFirstUse) {
    search::Index index(folder_.base(), indexPath());
    EXPECT_FALSE(QFileInfo::exists(indexPath()));
    EXPECT_EQ(index.open(), search::Opened::Created);
    EXPECT_TRUE(QFileInfo::exists(indexPath()));
    EXPECT_EQ(index.open(), search::Opened::Created);  // kept
}

// A link planted at the index's path (to a new, empty item, say) is never followed: the index
// is made as a file of its own, and what the link pointed to stays as it was.
TEST_F(SearchIndexTest, ALinkAtTheIndexsPathIsNeverWrittenThrough) {
    folder_.writeItem(QStringLiteral("a"), "alpha");
    const QString item = folder_.writeItem(QStringLiteral("new"), "");
    ASSERT_TRUE(QFile::link(item, indexPath()));
    {
        search::Index index(folder_.base(), indexPath());
        EXPECT_EQ(index.sync().read, 2);
        EXPECT_EQ(Lines(index.query(u"alpha", {})), QStringList{"a:1:alpha:[0,5)"});
    }
    EXPECT_EQ(folder_.readItem(QStringLiteral("new")), "");
    EXPECT_FALSE(QFileInfo(indexPath()).isSymLink());
    for (const char* suffix : {"-wal", "-shm", "-journal"})
        EXPECT_FALSE(QFileInfo(item + QLatin1String(suffix)).exists()) << suffix;
}

TEST_F(SearchIndexTest, QueriesFindFoldedTextByLineInTheListsOrder) {
    folder_.writeItem(QStringLiteral("買い物"), Sjis("牛乳\r\nﾒﾓ帳を買う\r\n"));
    folder_.writeItem(QStringLiteral("会議"), Sjis("明日の会議\r\n猫の会議と猫\r\nおわり"));
    folder_.writeItem(QStringLiteral("abc"), Sjis("ＡＢＣ and abc\r\nｶﾞｲﾄﾞ"));
    search::Index index(folder_.base(), indexPath());
    const search::SyncReport report = index.sync();
    EXPECT_EQ(report.read, 3);
    EXPECT_EQ(report.unreadable, 0);

    const QList<storage::ItemName> order{Sjis("会議"), "abc", Sjis("買い物")};
    struct Case {
        const char16_t* query;
        QStringList lines;
    };
    const Case cases[] = {
        {u"めも", {QStringLiteral("買い物:2:ﾒﾓ帳を買う:[0,2)")}},
        {u"メモ", {QStringLiteral("買い物:2:ﾒﾓ帳を買う:[0,2)")}},
        {u"会議",
         {QStringLiteral("会議:1:明日の会議:[3,5)"), QStringLiteral("会議:2:猫の会議と猫:[2,4)")}},
        // One character: answered from the index too, at the end of a line or the text as well.
        {u"猫", {QStringLiteral("会議:2:猫の会議と猫:[0,1):[5,6)")}},
        {u"議",
         {QStringLiteral("会議:1:明日の会議:[4,5)"), QStringLiteral("会議:2:猫の会議と猫:[3,4)")}},
        {u"り", {QStringLiteral("会議:3:おわり:[2,3)")}},
        {u"ABC", {QStringLiteral("abc:1:ＡＢＣ and abc:[0,3):[8,11)")}},
        {u"がいど", {QStringLiteral("abc:2:ｶﾞｲﾄﾞ:[0,5)")}},
        {u"牛乳\r\nﾒﾓ", {}},  // no match across lines
        {u"ねこ", {}},
        {u"", {}},
    };
    // A zero character: nothing, and no error.
    EXPECT_EQ(Lines(index.query(QStringView(u"会\0", 2), order)), QStringList{});
    for (const Case& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.query).toStdString());
        EXPECT_EQ(Lines(index.query(QStringView(c.query), order)), c.lines);
    }

    // Another order; items the order leaves out come last, by name.
    const search::QueryResult all = index.query(u"a", {Sjis("買い物")});
    EXPECT_EQ(Lines(all), QStringList{QStringLiteral("abc:1:ＡＢＣ and abc:[0,1):[4,5):[8,9)")});
    const search::QueryResult some = index.query(u"の", {});
    EXPECT_EQ(Lines(some), (QStringList{QStringLiteral("会議:1:明日の会議:[2,3)"),
                                        QStringLiteral("会議:2:猫の会議と猫:[1,2)")}));
    // A limit stops early and says so.
    const search::QueryResult limited = index.query(u"会議", order, 1);
    EXPECT_EQ(limited.lines.size(), 1);
    EXPECT_FALSE(limited.complete);
    EXPECT_TRUE(index.query(u"会議", order).complete);
}

TEST_F(SearchIndexTest, SyncReadsOnlyWhatChangedAndCountsWhatCannotBeRead) {
    folder_.writeItem(QStringLiteral("a"), "alpha");
    folder_.writeItem(QStringLiteral("b"), "beta");
    const QString c = folder_.writeItem(QStringLiteral("c"), "gamma");
    search::Index index(folder_.base(), indexPath());
    EXPECT_EQ(index.sync().read, 3);
    const search::SyncReport again = index.sync();
    EXPECT_EQ(again.read, 0);
    EXPECT_EQ(again.removed, 0);

    folder_.writeItem(QStringLiteral("b"), "better");  // another size
    QFile::remove(c);
    // A FIFO and a link are no items at all; a file over the memo's limit cannot be read.
    ASSERT_EQ(::mkfifo(QFile::encodeName(folder_.memoFolder() + "/fifo.txt").constData(), 0644), 0);
    ASSERT_TRUE(QFile::link(folder_.base() + "missing", folder_.memoFolder() + "/link.txt"));
    {
        QFile large(folder_.memoFolder() + "/large.txt");
        ASSERT_TRUE(large.open(QIODevice::WriteOnly));
        ASSERT_TRUE(large.resize(storage::kMaxItemFileBytes + 1));
    }
    const search::SyncReport changed = index.sync();
    EXPECT_EQ(changed.read, 1);
    EXPECT_EQ(changed.removed, 1);
    EXPECT_EQ(changed.unreadable, 1);
    EXPECT_EQ(index.itemCount(), 2);
    EXPECT_EQ(Lines(index.query(u"better", {})), QStringList{"b:1:better:[0,6)"});
    EXPECT_TRUE(index.query(u"beta", {}).lines.isEmpty());
    EXPECT_TRUE(index.query(u"gamma", {}).lines.isEmpty());
}

// A sync told to stop (the program closing during a first build) ends between items, keeps what
// it committed, and the next sync goes on from there without reading those items again.
TEST_F(SearchIndexTest, AStoppedSyncKeepsItsWorkAndTheNextOneGoesOn) {
    constexpr int kItems = 2500;
    for (int i = 0; i < kItems; ++i)
        folder_.writeItem(QStringLiteral("n%1").arg(i), "note " + QByteArray::number(i));
    search::Index index(folder_.base(), indexPath());
    int asked = 0;
    const search::SyncReport stopped = index.sync([&] { return ++asked > 1; });
    EXPECT_TRUE(stopped.stopped);
    EXPECT_GT(stopped.read, 0);
    EXPECT_LT(stopped.read, kItems);
    EXPECT_EQ(index.itemCount(), stopped.read);
    EXPECT_EQ(stopped.removed, 0);

    const search::SyncReport rest = index.sync();
    EXPECT_FALSE(rest.stopped);
    EXPECT_EQ(rest.read, kItems - stopped.read);
    EXPECT_EQ(index.itemCount(), kItems);
    EXPECT_EQ(Lines(index.query(u"note 2499", {})), QStringList{"n2499:1:note 2499:[0,9)"});
}

// A build from nothing that ends before its last item: told to stop, it keeps what it committed
// and the file is trusted; cut off (the process killed), the file is rebuilt, never trusted.
TEST_F(SearchIndexTest, ABuildCutOffIsRebuiltAndAStoppedOneIsKept) {
    constexpr int kItems = 2500;
    for (int i = 0; i < kItems; ++i)
        folder_.writeItem(QStringLiteral("n%1").arg(i), "note " + QByteArray::number(i));
    struct Case {
        const char* what;
        bool killed;
    };
    for (const Case c : {Case{"stopped", false}, Case{"killed", true}}) {
        SCOPED_TRACE(c.what);
        QFile::remove(indexPath());
        qint64 kept = 0;
        if (c.killed) {
            // A child process builds and is killed after its first batch.
            const pid_t child = ::fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                search::Index index(folder_.base(), indexPath());
                int asked = 0;
                index.sync([&] {
                    if (++asked > 1)
                        ::raise(SIGKILL);
                    return false;
                });
                ::_exit(0);
            }
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
        } else {
            search::Index index(folder_.base(), indexPath());
            int asked = 0;
            const search::SyncReport report = index.sync([&] { return ++asked > 1; });
            ASSERT_TRUE(report.stopped);
            kept = report.read;
            ASSERT_GT(kept, 0);
        }
        search::Index index(folder_.base(), indexPath());
        EXPECT_EQ(index.open(), c.killed ? search::Opened::Rebuilt : search::Opened::Existing);
        EXPECT_EQ(index.itemCount(), kept);
        const search::SyncReport rest = index.sync();
        EXPECT_EQ(rest.read, kItems - kept);
        EXPECT_EQ(index.itemCount(), kItems);
        EXPECT_EQ(Lines(index.query(u"note 2499", {})), QStringList{"n2499:1:note 2499:[0,9)"});
        EXPECT_EQ(Lines(index.query(u"note 0", {})), QStringList{"n0:1:note 0:[0,6)"});
    }
}

// One item read again, as after a save or a change outside the program: a new file, a changed
// one, one spelled in another case than asked for, one that cannot be read and one gone.
TEST_F(SearchIndexTest, RefreshReadsOneItemAgain) {
    folder_.writeItem(QStringLiteral("a"), "alpha");
    search::Index index(folder_.base(), indexPath());
    index.sync();
    index.update("a", -1, -1, u"unsaved");

    struct Case {
        const char* what;
        std::function<void()> change;
        storage::ItemName asked;
        int read, removed, unreadable;
        QStringList linesOfA;  // the query "a"'s lines afterwards
    };
    const Case cases[] = {
        {"the file as saved",
         [&] { folder_.writeItem(QStringLiteral("a"), "saved a"); },
         "a",
         1,
         0,
         0,
         {"a:1:saved a:[1,2):[6,7)"}},
        {"a name in another case finds the folder's spelling",
         [&] { folder_.writeItem(QStringLiteral("a"), "again a"); },
         "A",
         1,
         0,
         0,
         {"a:1:again a:[0,1):[2,3):[6,7)"}},
        {"a file too large to read",
         [&] {
             QFile large(folder_.memoFolder() + "/a.txt");
             ASSERT_TRUE(large.open(QIODevice::WriteOnly));
             ASSERT_TRUE(large.resize(storage::kMaxItemFileBytes + 1));
         },
         "a",
         0,
         0,
         1,
         {}},
        {"a new file",
         [&] { folder_.writeItem(QStringLiteral("b"), "b has a"); },
         "b",
         1,
         0,
         0,
         {"b:1:b has a:[3,4):[6,7)"}},
        {"a file gone", [&] { QFile::remove(folder_.memoFolder() + "/b.txt"); }, "b", 0, 1, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.change();
        const search::SyncReport report = index.refresh(c.asked);
        EXPECT_EQ(report.read, c.read);
        EXPECT_EQ(report.removed, c.removed);
        EXPECT_EQ(report.unreadable, c.unreadable);
        EXPECT_EQ(Lines(index.query(u"a", {})), c.linesOfA);
    }
    EXPECT_EQ(index.itemCount(), 0);
}

TEST_F(SearchIndexTest, TheMemosTextFromMemoryIsFoundUntilTheFileChanges) {
    folder_.writeItem(QStringLiteral("a"), "saved");
    search::Index index(folder_.base(), indexPath());
    index.sync();
    index.update("a", -1, -1, u"saved and unsaved 猫");
    index.update("new", -1, -1, u"not yet a file 猫");
    // The same list, asked again after each change: the items added and removed meanwhile count.
    const QList<storage::ItemName> order{"later", "a", "new"};
    EXPECT_EQ(Lines(index.query(u"猫", order)),
              (QStringList{"a:1:saved and unsaved 猫:[18,19)", "new:1:not yet a file 猫:[15,16)"}));
    index.update("later", -1, -1, u"猫 first");
    index.remove("new");
    EXPECT_EQ(Lines(index.query(u"猫", order)),
              (QStringList{"later:1:猫 first:[0,1)", "a:1:saved and unsaved 猫:[18,19)"}));
    index.update("new", -1, -1, u"not yet a file 猫");
    // The next sync reads the file again, and forgets what has no file.
    const search::SyncReport report = index.sync();
    EXPECT_EQ(report.read, 1);
    EXPECT_EQ(report.removed, 2);
    EXPECT_TRUE(index.query(u"猫", {}).lines.isEmpty());
    index.remove("a");
    EXPECT_TRUE(index.query(u"saved", {}).lines.isEmpty());
    EXPECT_EQ(index.itemCount(), 0);
}

// The index is a cache: whatever is in its place that is no whole index of this program is
// deleted and built again, and a deleted index is built again from the items.
TEST_F(SearchIndexTest, DamagedOrForeignFilesAreRebuiltNotTrusted) {
    folder_.writeItem(QStringLiteral("a"), Sjis("alpha 猫"));
    const auto foreignDatabase = [&](const char* sql) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(indexPath()).constData(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    };
    // A whole index of ours with some pages overwritten.
    const auto damaged = [&] {
        for (int i = 0; i < 200; ++i)
            folder_.writeItem(QStringLiteral("x%1").arg(i), QByteArray(1500, char('a' + i % 26)));
        {
            search::Index index(folder_.base(), indexPath());
            index.sync();
        }
        QFile file(indexPath());
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_GT(file.size(), 16 * 4096);
        for (qint64 page = 2; page < file.size() / 4096; page += 3) {
            file.seek(page * 4096);
            file.write(QByteArray(4096, '\xA5'));
        }
    };
    struct Case {
        const char* what;
        std::function<void()> make;
    };
    const Case cases[] = {
        {"text",
         [&] {
             QFile file(indexPath());
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
             file.write("notes, not an index\n");
         }},
        {"garbage",
         [&] {
             QFile file(indexPath());
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
             file.write(QByteArray(10000, '\x17'));
         }},
        {"foreign database",
         [&] { foreignDatabase("CREATE TABLE notes(x); INSERT INTO notes VALUES('猫');"); }},
        {"another version",
         [&] {
             foreignDatabase(
                 "CREATE TABLE items(x); CREATE TABLE words(y); PRAGMA application_id = "
                 "1346719307; PRAGMA user_version = 99;");
         }},
        {"damaged pages", damaged},
        // A whole index of this program whose tokens were folded by another folding table.
        {"another folding table",
         [&] {
             {
                 search::Index index(folder_.base(), indexPath());
                 index.sync();
             }
             const QByteArray version = QByteArray::number(
                 search::SchemaVersion(storage::fold::table::kTableHash ^ 0x10000u));
             foreignDatabase(("PRAGMA user_version = " + version).constData());
         }},
        // The index of the program before the version followed the folding's table.
        {"an index of the version set by hand",
         [&] {
             {
                 search::Index index(folder_.base(), indexPath());
                 index.sync();
             }
             foreignDatabase("PRAGMA user_version = 2");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(indexPath());
        c.make();
        search::Index index(folder_.base(), indexPath());
        ASSERT_TRUE(QFileInfo::exists(indexPath()));
        EXPECT_EQ(index.open(), search::Opened::Rebuilt);
        index.sync();
        EXPECT_EQ(Lines(index.query(u"ねこ", {})), QStringList{}) << "folding: ねこ is no 猫";
        EXPECT_EQ(Lines(index.query(u"猫", {})), QStringList{"a:1:alpha 猫:[6,7)"});
        // Nothing of the foreign file is left.
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(indexPath()).constData(), &db), SQLITE_OK);
        sqlite3_stmt* statement = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT count(*) FROM sqlite_master WHERE name = 'notes'",
                                     -1, &statement, nullptr),
                  SQLITE_OK);
        ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
        EXPECT_EQ(sqlite3_column_int(statement, 0), 0);
        sqlite3_finalize(statement);
        sqlite3_close(db);
    }

    // Deleted: built again from the items.
    QFile::remove(indexPath());
    search::Index index(folder_.base(), indexPath());
    EXPECT_EQ(index.open(), search::Opened::Created);
    index.sync();
    EXPECT_EQ(Lines(index.query(u"猫", {})), QStringList{"a:1:alpha 猫:[6,7)"});
}

TEST(SearchIndexPaths, OneIndexPerDataFolderInTheCacheFolder) {
    qputenv("XDG_CACHE_HOME", "/somewhere/cache");
    EXPECT_EQ(search::CacheFolder(), QStringLiteral("/somewhere/cache/penoka"));
    const QString a = search::IndexPath(QStringLiteral("/data/one/"));
    EXPECT_TRUE(a.startsWith(QStringLiteral("/somewhere/cache/penoka/")));
    EXPECT_EQ(a, search::IndexPath(QStringLiteral("/data/one")));
    EXPECT_NE(a, search::IndexPath(QStringLiteral("/data/two/")));
    qputenv("XDG_CACHE_HOME", "relative");
    EXPECT_EQ(search::CacheFolder(), QDir::homePath() + QStringLiteral("/.cache/penoka"));
    qunsetenv("XDG_CACHE_HOME");
    EXPECT_EQ(search::CacheFolder(), QDir::homePath() + QStringLiteral("/.cache/penoka"));
}

TEST(SearchIndexQueries, TheMatchExpressionAsksForEveryPairOrAPrefix) {
    struct Case {
        const char16_t* query;
        QByteArray expression;
    };
    const Case cases[] = {
        {u"", ""},
        {u"\r\n", ""},
        {u"猫", "\"猫\" *"},
        {u"会議", "\"会議\""},
        {u"会議室", "\"会議\" AND \"議室\""},
        {u"ああああ", "\"ああ\""},  // each pair once
        {u"a\"b", "\"a\"\"\" AND \"\"\"b\""},
        {u"\"", "\"\"\"\" *"},
        {u"\U0001F600x", "\"\U0001F600x\""},
        {u"\xDABF\xB0BF", "\"?\xEB\x82\xBF\""},  // a lone surrogate is a character
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.query).toStdString());
        EXPECT_EQ(search::MatchExpression(QStringView(c.query)), c.expression);
    }
    // FTS5 reads its query only up to a zero character.
    EXPECT_EQ(search::MatchExpression(QStringView(u"\x04\0", 2)), QByteArray());
}

// An index damaged while it is open fails the query with the program's own message, in its
// language, naming the file; the index is then built anew.
TEST_F(SearchIndexTest, AnIndexDamagedWhileOpenFailsInTheProgramsWords) {
    folder_.writeItem(QStringLiteral("a"), Sjis("alpha 猫"));
    search::Index index(folder_.base(), indexPath());
    index.sync();
    {
        QFile file(indexPath());
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        file.write(QByteArray(4096, '\x17'));
    }
    const QString error = ErrorOf([&] { index.query(u"猫", {}); });
    EXPECT_EQ(error, QStringLiteral("検索用の索引ﾌｧｲﾙ %1 を使えません。次の検索で作り直します")
                         .arg(QDir::toNativeSeparators(indexPath())));
    index.discard();
    index.sync();
    EXPECT_EQ(Lines(index.query(u"猫", {})), QStringList{"a:1:alpha 猫:[6,7)"});
}
