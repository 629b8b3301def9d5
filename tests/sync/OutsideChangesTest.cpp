// The program in its own process while other programs change the memo folder: what the list and
// the memo show, and that no text anyone wrote is lost.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "storage/Cp932.h"
#include "support/TempFolder.h"
#include "sync/WatchedProgram.h"

namespace {

// The list and the memo follow a change within 2 s; a busy machine is given more.
constexpr int kChangeMs = 10000;

// A name the program gives to the other version of an item it keeps.
QString OtherVersionPattern(const QString& item) {
    return QRegularExpression::escape(item) +
           QStringLiteral(" \\(別の版 \\d{4}-\\d\\d-\\d\\d \\d{4}\\).*");
}

class OutsideChangesTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_.writeItem(QStringLiteral("一"), Sjis("最初の文\r\n"));
        folder_.writeItem(QStringLiteral("二"), Sjis("二つ目\r\n"));
        folder_.writeItem(QStringLiteral("三"), Sjis("三つ目\r\n"));
        ASSERT_NO_FATAL_FAILURE(program_.start(folder_.base(), QStringLiteral("一")));
        ASSERT_TRUE(program_.waitFor([&] { return program_.list().size() == 3; }))
            << program_.describe();
        ASSERT_EQ(program_.memo(), QStringLiteral("最初の文\n"));
    }

    QString itemPath(const QString& name) const {
        return folder_.memoFolder() + QLatin1Char('/') + name + QStringLiteral(".txt");
    }

    TempFolder folder_;
    WatchedProgram program_;
};

TEST_F(OutsideChangesTest, ListFollowsOutsideCreatesDeletesAndRenames) {
    const struct {
        const char* what;
        std::function<bool()> change;
        QStringList entries;
    } steps[] = {
        {"created",
         [&] { return WriteAsAnotherProgram(itemPath(QStringLiteral("四")), Sjis("四\r\n")); },
         {QStringLiteral("一"), QStringLiteral("三"), QStringLiteral("四"), QStringLiteral("二")}},
        {"deleted",
         [&] { return QFile::remove(itemPath(QStringLiteral("二"))); },
         {QStringLiteral("一"), QStringLiteral("三"), QStringLiteral("四")}},
        {"renamed",
         [&] {
             return QFile::rename(itemPath(QStringLiteral("三")), itemPath(QStringLiteral("五")));
         },
         {QStringLiteral("一"), QStringLiteral("四"), QStringLiteral("五")}},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        ASSERT_TRUE(step.change());
        QStringList expected = step.entries;
        expected.sort();
        EXPECT_TRUE(program_.waitFor(
            [&] {
                QStringList listed = program_.list();
                listed.sort();
                return listed == expected;
            },
            kChangeMs))
            << program_.describe();
        // The item shown stays as it is.
        EXPECT_EQ(program_.shown(), QStringLiteral("一"));
        EXPECT_EQ(program_.memo(), QStringLiteral("最初の文\n"));
    }
}

// An item shown without a change of the user's, rewritten by another program in either way:
// the memo shows the new text, and no other version is kept.
TEST_F(OutsideChangesTest, OutsideRewriteOfTheUneditedItemShowsAtOnce) {
    const struct {
        const char* what;
        Writing writing;
        QByteArray bytes;
        QString shown;
    } cases[] = {
        {"in place", Writing::InPlace, Sjis("書き換え\r\n二行目\r\n"),
         QStringLiteral("書き換え\n二行目\n")},
        {"replaced", Writing::Replacing, Sjis("もう一度\r\n"), QStringLiteral("もう一度\n")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(WriteAsAnotherProgram(itemPath(QStringLiteral("一")), c.bytes, c.writing));
        EXPECT_TRUE(program_.waitFor([&] { return program_.memo() == c.shown; }, kChangeMs))
            << program_.describe();
        EXPECT_EQ(program_.shown(), QStringLiteral("一"));
        EXPECT_EQ(program_.list().size(), 3) << program_.describe();
        EXPECT_EQ(folder_.readItem(QStringLiteral("一")), c.bytes);
    }
}

// The user typed into the item, another program rewrote it: leaving the item keeps both texts,
// the other program's as an item of its own and the user's under the item.
TEST_F(OutsideChangesTest, OutsideRewriteOfAnEditedItemKeepsBothTextsAsItems) {
    ASSERT_TRUE(program_.type(QStringLiteral("追記")));
    ASSERT_TRUE(WriteAsAnotherProgram(itemPath(QStringLiteral("一")), Sjis("外の文\r\n")));
    ASSERT_TRUE(program_.show(QStringLiteral("二")));

    const QString pattern = OtherVersionPattern(QStringLiteral("一"));
    EXPECT_TRUE(
        program_.waitFor([&] { return program_.entriesMatching(pattern).size() == 1; }, kChangeMs))
        << program_.describe();
    const QStringList kept = program_.entriesMatching(pattern);
    ASSERT_EQ(kept.size(), 1) << program_.describe();
    ASSERT_TRUE(program_.show(kept.first()));
    EXPECT_EQ(program_.memo(), QStringLiteral("外の文\n"));
    ASSERT_TRUE(program_.show(QStringLiteral("一")));
    EXPECT_EQ(program_.memo(), QStringLiteral("最初の文\n追記"));
    EXPECT_EQ(folder_.readItem(QStringLiteral("一")), Sjis("最初の文\r\n追記"));
}

// Conflict copies that sync tools make while the program runs: each is listed as an item of its
// own that opens to its text, and the item it belongs to still opens to its own.
TEST_F(OutsideChangesTest, ConflictCopiesOpenAsItems) {
    const struct {
        const char* tool;
        QString fileName;
        QString entryPattern;
    } cases[] = {
        {"Syncthing", QStringLiteral("二.sync-conflict-20261215-223636-GJRGKOY.txt"),
         OtherVersionPattern(QStringLiteral("二"))},
        {"Nextcloud", QStringLiteral("三 (conflicted copy 2026-12-15 223636).txt"),
         QRegularExpression::escape(QStringLiteral("三 (conflicted copy 2026-12-15 223636)"))},
        {"Dropbox", QStringLiteral("一 (Hanako's conflicted copy 2026-12-15).txt"),
         QRegularExpression::escape(QStringLiteral("一 (Hanako's conflicted copy 2026-12-15)"))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tool);
        const QByteArray text = Sjis("衝突した側の文\r\n") + c.tool;
        ASSERT_TRUE(
            WriteAsAnotherProgram(folder_.memoFolder() + QLatin1Char('/') + c.fileName, text));
        EXPECT_TRUE(program_.waitFor(
            [&] { return program_.entriesMatching(c.entryPattern).size() == 1; }, kChangeMs))
            << program_.describe();
        const QStringList entries = program_.entriesMatching(c.entryPattern);
        ASSERT_EQ(entries.size(), 1) << program_.describe();
        ASSERT_TRUE(program_.show(entries.first()));
        EXPECT_EQ(program_.memo(), QStringLiteral("衝突した側の文\n") + QLatin1String(c.tool));
    }
    // Every item the copies belong to is listed once and opens to its own text.
    for (const auto& [item, shown] :
         {std::pair{QStringLiteral("一"), QStringLiteral("最初の文\n")},
          std::pair{QStringLiteral("二"), QStringLiteral("二つ目\n")},
          std::pair{QStringLiteral("三"), QStringLiteral("三つ目\n")}}) {
        EXPECT_EQ(program_.list().count(item), 1) << program_.describe();
        ASSERT_TRUE(program_.show(item));
        EXPECT_EQ(program_.memo(), shown);
    }
    EXPECT_EQ(program_.entriesMatching(QStringLiteral(".*sync-conflict.*")), QStringList());
}

}  // namespace
