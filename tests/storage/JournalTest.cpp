#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "storage/Journal.h"
#include "support/StorageErrors.h"
#include "support/TempFolder.h"

namespace journal = storage::journal;

namespace {

// Points XDG_STATE_HOME (or HOME) at a folder of the test and puts the old value back.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const QByteArray& value)
        : name_(name), old_(qgetenv(name)), wasSet_(qEnvironmentVariableIsSet(name)) {
        qputenv(name, value);
    }
    ~ScopedEnv() {
        if (wasSet_)
            qputenv(name_, old_);
        else
            qunsetenv(name_);
    }

private:
    const char* name_;
    QByteArray old_;
    bool wasSet_;
};

class JournalTest : public ::testing::Test {
protected:
    QString path() const { return journal::JournalPath(folder.base()); }
    QByteArray readJournal() const {
        QFile file(path());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    void writeRaw(const QByteArray& bytes) const {
        QDir().mkpath(QFileInfo(path()).path());
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }

    QTemporaryDir state;
    ScopedEnv stateHome{"XDG_STATE_HOME", state.path().toLocal8Bit()};
    TempFolder folder;
    // A name with a double-byte character whose second byte is "\", text with an undecodable
    // byte and bytes kept from a zero byte on.
    const journal::Entry entry{Sjis("表メモ"), {QByteArray("a\x81\r\nb", 5), QByteArray("\0z", 2)}};
};

}  // namespace

TEST_F(JournalTest, LivesInTheStateFolderOnePerProgramFolder) {
    EXPECT_EQ(journal::StateFolder(), state.path() + "/penoka");
    EXPECT_EQ(QFileInfo(path()).path(), state.path() + "/penoka");
    // The same folder however it is written gives the same journal; another folder another one.
    EXPECT_EQ(journal::JournalPath(folder.base().chopped(1)), path());
    EXPECT_EQ(journal::JournalPath(folder.base() + "Penmemo/.."), path());
    TempFolder other;
    EXPECT_NE(journal::JournalPath(other.base()), path());
}

TEST_F(JournalTest, StateFolderDefaultsToTheHomeFolder) {
    QTemporaryDir home;
    const ScopedEnv homeVar("HOME", home.path().toLocal8Bit());
    for (const QByteArray& value : {QByteArray(), QByteArray("relative/state")}) {
        const ScopedEnv unset("XDG_STATE_HOME", value);
        EXPECT_EQ(journal::StateFolder(), home.path() + "/.local/state/penoka") << value.data();
    }
}

TEST_F(JournalTest, WrittenJournalIsTakenBackWhole) {
    journal::Write(path(), entry);
    // Nothing but the journal in the folder: no temporary file left behind.
    EXPECT_EQ(QDir(journal::StateFolder()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QFileInfo(path()).fileName()});
    journal::Entry taken;
    ASSERT_EQ(journal::Take(path(), &taken), journal::Found::Valid);
    EXPECT_EQ(taken, entry);
    // Taking does not remove a valid journal: only a save or the close does.
    EXPECT_TRUE(QFileInfo::exists(path()));

    journal::Remove(path());
    EXPECT_FALSE(QFileInfo::exists(path()));
    EXPECT_EQ(journal::Take(path(), &taken), journal::Found::None);
}

TEST_F(JournalTest, EmptyTextAndAWriteOverAnOlderJournal) {
    journal::Write(path(), entry);
    const journal::Entry empty{Sjis("空"), {}};
    journal::Write(path(), empty);
    journal::Entry taken;
    ASSERT_EQ(journal::Take(path(), &taken), journal::Found::Valid);
    EXPECT_EQ(taken, empty);
}

TEST_F(JournalTest, EveryDamageIsFoundAndTheJournalKeptAsideOnce) {
    const QByteArray whole = journal::Serialize(entry);
    struct Case {
        const char* what;
        QByteArray bytes;
    };
    QByteArray flipped = whole;
    flipped[whole.size() / 2] = char(flipped[whole.size() / 2] ^ 0x01);
    QByteArray longer = whole;
    longer.insert(30, "x");
    const std::vector<Case> cases = {
        {"empty", {}},
        {"cut short", whole.chopped(1)},
        {"only the header", whole.left(17)},
        {"one bit changed", flipped},
        {"a byte more inside", longer},
        {"a byte more at the end", whole + "x"},
        {"another format", "[項目]\r\n項目名=A\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        journal::Entry parsed;
        EXPECT_FALSE(journal::Parse(c.bytes, &parsed));
        writeRaw(c.bytes);
        journal::Entry taken;
        EXPECT_EQ(journal::Take(path(), &taken), journal::Found::Damaged);
        EXPECT_FALSE(QFileInfo::exists(path()));
        QFile aside(path() + ".bad");
        ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
        EXPECT_EQ(aside.readAll(), c.bytes);
        // Kept aside once: the next start finds nothing.
        EXPECT_EQ(journal::Take(path(), &taken), journal::Found::None);
    }
    journal::Entry parsed;
    EXPECT_TRUE(journal::Parse(whole, &parsed));
}

TEST_F(JournalTest, NamesThatNameNoItemAreRemoved) {
    const std::vector<QByteArray> names = {
        "../x",
        "a/b",
        "a\\b",
        "a.txt",
        "a:b",
        "*",
        "",
        QByteArray("a\0b", 3),
        QByteArray("\x81", 1),  // a lone lead byte has no Unicode form
        // A "/" after a byte of 0x80 or above escapes the forbidden-character rule, but still
        // names a sub-folder: after a double-byte character and after a half-width katakana.
        QByteArray("\x81\xe6/x"),
        QByteArray("\xb6/x"),
    };
    for (const QByteArray& name : names) {
        SCOPED_TRACE(name.toHex().constData());
        EXPECT_FALSE(journal::IsValidItemName(name));
        journal::Write(path(), {name, {"text", {}}});
        journal::Entry taken;
        EXPECT_EQ(journal::Take(path(), &taken), journal::Found::BadName);
        EXPECT_FALSE(QFileInfo::exists(path()));
        EXPECT_FALSE(QFileInfo::exists(path() + ".bad"));
    }
    for (const QByteArray& name : {Sjis("表"), Sjis("メモ1"), QByteArray("A b")})
        EXPECT_TRUE(journal::IsValidItemName(name)) << name.toHex().constData();
}

TEST_F(JournalTest, UnwritableStateFolderIsReported) {
    // A file where the state folder should be: nothing can be created below it.
    QDir().mkpath(state.path());
    QFile blocker(journal::StateFolder());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_EQ(ErrorOf([&] { journal::Write(path(), entry); }),
              QString("ﾌｧｲﾙ %1 を作成できません").arg(path()));
}

TEST_F(JournalTest, FullDiskLeavesTheOlderJournalWhole) {
    journal::Write(path(), entry);
    const QByteArray before = readJournal();
    const journal::Entry big{entry.name, {QByteArray(64 * 1024, 'x'), {}}};
    EXPECT_EQ(ErrorOnFullDisk([&] { journal::Write(path(), big); }), "ｽﾄﾘｰﾑへの書き込みｴﾗｰ");
    EXPECT_EQ(readJournal(), before);
}
