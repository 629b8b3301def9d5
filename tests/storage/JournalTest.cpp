#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtEndian>

#include <algorithm>
#include <string>

#include "storage/Journal.h"
#include "storage/StorageError.h"
#include "support/ScopedEnvironment.h"
#include "support/StorageErrors.h"
#include "support/TempFolder.h"

namespace journal = storage::journal;

namespace {

// A name of count kanji, 3 bytes each in UTF-8.
std::string Kanji(int count) {
    std::string kanji;
    for (int i = 0; i < count; ++i)
        kanji += "漢";
    return kanji;
}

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
    ScopedEnvironment stateHome{"XDG_STATE_HOME", state.path().toLocal8Bit()};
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
    const ScopedEnvironment homeVar("HOME", home.path().toLocal8Bit());
    for (const QByteArray& value : {QByteArray(), QByteArray("relative/state")}) {
        const ScopedEnvironment unset("XDG_STATE_HOME", value);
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

// A journal that holds more than a memo can is kept aside unread, and one whose text an item
// file may not hold (it would be saved into an item that cannot be opened) is never given back.
TEST_F(JournalTest, JournalsPastWhatAMemoCanHoldAreKeptAside) {
    const QByteArray small = journal::Serialize(entry);
    const qint64 itemLimit = storage::kMaxItemFileBytes;
    struct Case {
        const char* what;
        QByteArray bytes;  // written first
        qint64 size;       // then the file is made this long (a hole), or left as it is (-1)
        journal::Found found;
    };
    const std::vector<Case> cases = {
        {"a whole journal of a full memo",
         journal::Serialize({"A", {QByteArray(itemLimit, 'x'), {}}}), -1, journal::Found::Valid},
        {"its text one byte more", journal::Serialize({"A", {QByteArray(itemLimit + 1, 'x'), {}}}),
         -1, journal::Found::TooLarge},
        {"the bytes after a zero byte counted",
         journal::Serialize({"A", {QByteArray(itemLimit, 'x'), QByteArray(1, '\0')}}), -1,
         journal::Found::TooLarge},
        // A whole journal first, then nothing that can be a record: read, the whole records
        // are what it gives.
        {"a cut journal as large as one may be", small, journal::kMaxJournalBytes,
         journal::Found::Cut},
        {"a byte larger", small, journal::kMaxJournalBytes + 1, journal::Found::TooLarge},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeRaw(c.bytes);
        if (c.size >= 0) {
            ASSERT_TRUE(QFile::resize(path(), c.size));
        }
        journal::Entry taken;
        EXPECT_EQ(journal::Take(path(), &taken), c.found);
        // Kept aside as found unless whole; a cut journal's whole records written anew.
        const qint64 found = c.size >= 0 ? c.size : c.bytes.size();
        const bool whole = c.found == journal::Found::Valid;
        EXPECT_EQ(QFileInfo(path() + ".bad").size(), whole ? 0 : found);
        EXPECT_EQ(QFileInfo::exists(path()), whole || c.found == journal::Found::Cut);
        QFile::remove(path());
        QFile::remove(path() + ".bad");
    }
}

// A journal of gigabytes (a sparse file: no room on the disk, nor a second of reading) is kept
// aside without a byte of it read into memory: a process with 64 MiB to spare finds it so.
TEST_F(JournalTest, AJournalOfGigabytesIsKeptAsideUnread) {
    writeRaw(journal::Serialize(entry));
    ASSERT_TRUE(QFile::resize(path(), qint64(2) << 30));
    const QString found = ErrorWithLittleMemory(
        [&] {
            journal::Entry taken;
            throw storage::StorageError(QString::number(int(journal::Take(path(), &taken))));
        },
        64 << 20);
    EXPECT_EQ(found, QString::number(int(journal::Found::TooLarge)));
    EXPECT_FALSE(QFileInfo::exists(path()));
    EXPECT_EQ(QFileInfo(path() + ".bad").size(), qint64(2) << 30);
}

// A journal of an item that cannot be saved would lock the user in (every save, and so every
// close, fails): it is never given back, and kept aside.
TEST_F(JournalTest, NamesOfItemsThatCannotBeSavedAreKeptAside) {
    const std::vector<QByteArray> invalid = {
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
    const std::vector<QByteArray> unsavable = {
        "a\tb",
        "a\x01",
        "\x7f",
        " a",
        "a ",
        QByteArray(252, 'n'),     // 256 bytes with ".txt"
        Sjis(Kanji(84).c_str()),  // 256 bytes of UTF-8 with ".txt"
    };
    std::vector<QByteArray> names = invalid;
    names.insert(names.end(), unsavable.begin(), unsavable.end());
    for (const QByteArray& name : names) {
        SCOPED_TRACE(name.toHex().constData());
        EXPECT_FALSE(journal::IsSavableItemName(name));
        journal::Write(path(), {name, {"text", {}}});
        journal::Entry taken;
        EXPECT_EQ(journal::Take(path(), &taken), journal::Found::Unusable);
        EXPECT_FALSE(QFileInfo::exists(path()));
        EXPECT_TRUE(QFileInfo::exists(path() + ".bad"));
        QFile::remove(path() + ".bad");
    }
    for (const QByteArray& name : invalid)
        EXPECT_FALSE(journal::IsValidItemName(name)) << name.toHex().constData();
    for (const QByteArray& name :
         {Sjis("表"), Sjis("メモ1"), QByteArray("A b"), QByteArray(251, 'n')}) {
        EXPECT_TRUE(journal::IsValidItemName(name)) << name.toHex().constData();
        EXPECT_TRUE(journal::IsSavableItemName(name)) << name.toHex().constData();
    }
}

// A journal of edits: the base and every edit after it give the text back, whatever was cut from
// its end or changed in it: every whole record before the damage counts, nothing after it.
TEST_F(JournalTest, EditsAfterTheBaseReplayAndADamagedTailIsCut) {
    const journal::Entry base{Sjis("表"), {Sjis("あいう\r\nえお"), QByteArray("\0t", 2)}};
    // Document characters: あいう¶えお¶ (every block ends in U+2029, the last one too).
    const QChar end = QChar::ParagraphSeparator;
    const std::vector<journal::Edit> edits = {
        {3, 0, QStringLiteral("X"), 8},              // あいうX¶えお¶
        {0, 1, QString(), 7},                        // いうX¶えお¶
        {3, 1, QStringLiteral("Y") + end + "Z", 9},  // いうXY¶Zえお¶
        {8, 0, QStringLiteral("!"), 10},             // before the last block end
    };
    const QList<QByteArray> texts = {Sjis("あいう\r\nえお"), Sjis("あいうX\r\nえお"),
                                     Sjis("いうX\r\nえお"), Sjis("いうXY\r\nZえお"),
                                     Sjis("いうXY\r\nZえお!")};

    journal::Writer writer(path());
    writer.start(base.name, base.content);
    QList<qsizetype> ends = {readJournal().size()};
    for (const journal::Edit& edit : edits) {
        writer.append(edit);
        ends.append(readJournal().size());
    }
    writer.rename(Sjis("裏"));
    const QByteArray whole = readJournal();

    std::optional<journal::Contents> read = journal::Read(whole);
    ASSERT_TRUE(read);
    EXPECT_TRUE(read->whole);
    EXPECT_EQ(read->entry.name, Sjis("裏"));
    EXPECT_EQ(read->entry.content.text, texts.back());
    EXPECT_EQ(read->entry.content.tail, base.content.tail);

    // Cut at every length: the text of the last whole record.
    for (qsizetype size = ends[0]; size < ends.back(); ++size) {
        const qsizetype records = std::upper_bound(ends.begin(), ends.end(), size) - ends.begin();
        read = journal::Read(whole.left(size));
        ASSERT_TRUE(read) << size;
        EXPECT_EQ(read->entry.content.text, texts[records - 1]) << size;
        EXPECT_EQ(read->whole, size == ends[records - 1]) << size;
    }
    // A changed byte in the third edit: the text of the two before it.
    QByteArray changed = whole;
    changed[ends[2] + 10] = char(changed[ends[2] + 10] ^ 0x20);
    read = journal::Read(changed);
    ASSERT_TRUE(read);
    EXPECT_FALSE(read->whole);
    EXPECT_EQ(read->entry.content.text, texts[2]);

    // At the start: the cut journal gives its text back, is kept aside as found, and a journal
    // of the text takes its place.
    writer.remove();
    writeRaw(changed);
    journal::Entry taken;
    EXPECT_EQ(journal::Take(path(), &taken), journal::Found::Cut);
    EXPECT_EQ(taken.content.text, texts[2]);
    QFile aside(path() + ".bad");
    ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
    EXPECT_EQ(aside.readAll(), changed);
    EXPECT_EQ(journal::Take(path(), &taken), journal::Found::Valid);
    EXPECT_EQ(taken.content.text, texts[2]);
}

// Edits whose sums hold but that do not fit the text are never trusted: the replay stops before
// them.
TEST_F(JournalTest, EditsThatDoNotFitTheTextAreNotApplied) {
    const QChar end = QChar::ParagraphSeparator;
    const struct {
        const char* what;
        journal::Edit edit;
    } cases[] = {
        {"beyond the end", {5, 0, QStringLiteral("x"), 5}},
        {"removing beyond the end", {2, 3, QString(), 1}},
        {"a negative position", {-1, 0, QStringLiteral("x"), 5}},
        {"another length", {0, 0, QStringLiteral("x"), 9}},
        {"taking the last block end", {3, 1, QStringLiteral("x"), 4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        journal::Writer writer(path());
        writer.start("A", {"abc", {}});  // a b c ¶
        writer.append({3, 0, QStringLiteral("d"), 5});
        writer.append(c.edit);
        writer.append({0, 0, QStringLiteral("z"), 6});
        const std::optional<journal::Contents> read = journal::Read(readJournal());
        ASSERT_TRUE(read);
        EXPECT_FALSE(read->whole);
        EXPECT_EQ(read->entry.content.text, QByteArray("abcd"));
        EXPECT_EQ(read->characters, QStringLiteral("abcd") + end);
        writer.remove();
    }
}

// Once the edits outgrow the base, the writer writes their text as a new base: the journal's
// size stays within the text's and the edits' since.
TEST_F(JournalTest, EditsThatOutgrowTheBaseMakeANewBase) {
    journal::Writer writer(path());
    writer.start("A", {"", {}});
    QString text;
    for (int i = 0; i < 20000; ++i) {
        writer.append({i, 0, QStringLiteral("x"), i + 2});
        writer.compactWhenDue();
        text += u'x';
    }
    const QByteArray bytes = readJournal();
    EXPECT_LT(bytes.size(), 4 * 64 * 1024);
    journal::Entry taken;
    ASSERT_TRUE(journal::Parse(bytes, &taken));
    EXPECT_EQ(taken.content.text, text.toLatin1());
    EXPECT_EQ(taken.name, QByteArray("A"));
}

// A link at the journal's path is never followed: what it points to is neither taken as the
// journal nor written over, whether the journal is written whole or a writer starts one.
TEST_F(JournalTest, ALinkAtTheJournalsPathIsNeverFollowed) {
    const QString elsewhere = folder.writeFile("elsewhere.journal", journal::Serialize(entry));
    QDir().mkpath(QFileInfo(path()).path());
    ASSERT_TRUE(QFile::link(elsewhere, path()));
    journal::Entry taken;
    EXPECT_NE(journal::Take(path(), &taken), journal::Found::Valid);
    EXPECT_EQ(folder.readFile("elsewhere.journal"), journal::Serialize(entry));

    QFile::remove(path());
    QFile::remove(path() + ".bad");
    ASSERT_TRUE(QFile::link(elsewhere, path()));
    const journal::Entry other{"other", {"typed", {}}};
    EXPECT_EQ(ErrorOf([&] { journal::Write(path(), other); }),
              QString("ﾌｧｲﾙ %1 を作成できません").arg(path()));
    journal::Writer writer(path());
    EXPECT_FALSE(ErrorOf([&] {
                     writer.start("other", storage::ItemText{"typed", {}}, {});
                 }).isEmpty());
    EXPECT_EQ(folder.readFile("elsewhere.journal"), journal::Serialize(entry));
    EXPECT_TRUE(QFileInfo(path()).isSymLink());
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

// --- The hash of the item file the text was based on --------------------------------------------

namespace {

// A journal as the version before wrote it: header "PENOKA JOURNAL 2", a base of name, text and
// tail without a file hash, each record chained to the one before by half a SHA-256.
QByteArray UnhashedJournal(const QByteArray& name, const QByteArray& text,
                           const QList<QByteArray>& editPayloads) {
    const QByteArray header = "PENOKA JOURNAL 2\n";
    QByteArray sum = QCryptographicHash::hash(header, QCryptographicHash::Sha256).left(16);
    const auto field = [](const QByteArray& bytes) {
        QByteArray length(4, '\0');
        qToBigEndian(quint32(bytes.size()), length.data());
        return length + bytes;
    };
    const auto record = [&](char kind, const QByteArray& payload) {
        const QByteArray body = kind + field(payload);
        sum = QCryptographicHash::hash(sum + body, QCryptographicHash::Sha256).left(16);
        return body + sum;
    };
    QByteArray bytes = header + record('B', field(name) + field(text) + field({}));
    for (const QByteArray& payload : editPayloads)
        bytes += record('E', payload);
    return bytes;
}

}  // namespace

TEST_F(JournalTest, TheBaseKeepsTheFilesHashThroughEditsRenamesAndNewBases) {
    const QByteArray fileHash = QCryptographicHash::hash("file", QCryptographicHash::Sha256);
    const journal::Entry hashed{entry.name, entry.content, fileHash};
    journal::Write(path(), hashed);
    EXPECT_TRUE(readJournal().startsWith("PENOKA JOURNAL 3\n"));
    journal::Entry taken;
    ASSERT_TRUE(journal::Parse(readJournal(), &taken));
    EXPECT_EQ(taken, hashed);

    // A journal kept while typing, renamed, and written anew once its edits outgrow the base.
    journal::Writer writer(path());
    writer.start("A", {"", {}}, fileHash);
    for (int i = 0; i < 20000; ++i) {
        writer.append({i, 0, QStringLiteral("x"), i + 2});
        writer.compactWhenDue();
        if (i == 10)
            writer.rename("B");
    }
    ASSERT_TRUE(journal::Parse(readJournal(), &taken));
    EXPECT_EQ(taken.name, QByteArray("B"));
    EXPECT_EQ(taken.content.text, QByteArray(20000, 'x'));
    EXPECT_EQ(taken.fileHash, fileHash);
}

TEST_F(JournalTest, AJournalOfTheVersionBeforeStillGivesItsTextBack) {
    // One edit: "x" inserted at 2 into "ab" (document "ab¶", 3 characters, then 4).
    QByteArray edit(24, '\0');
    qToBigEndian(qint64(2), edit.data());
    qToBigEndian(qint64(0), edit.data() + 8);
    qToBigEndian(qint64(4), edit.data() + 16);
    edit += QByteArray("x\0", 2);
    writeRaw(UnhashedJournal("A", "ab", {edit}));
    journal::Entry taken;
    EXPECT_EQ(journal::Take(path(), &taken), journal::Found::Valid);
    EXPECT_EQ(taken.name, QByteArray("A"));
    EXPECT_EQ(taken.content.text, QByteArray("abx"));
    EXPECT_TRUE(taken.fileHash.isEmpty());
}
