// The memo's recovery journal: every edit the user makes goes into it as what it changed, and the
// journal gives back the memo's very text, long lines held in pieces included.

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>

#include "storage/Journal.h"
#include "widgets/MemoEdit.h"
#include "widgets/RecoveryJournal.h"

namespace journal = storage::journal;

namespace {

class JournalOfMemo : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    QString path() const { return dir.path() + QStringLiteral("/memo.journal"); }

    std::optional<journal::Contents> contents() {
        recovery.finish();
        QFile file(path());
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        return journal::Read(file.readAll());
    }

    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(&memo, key, modifiers);
    }

    QTemporaryDir dir;
    MemoEdit memo;
    RecoveryJournal recovery{path(), &memo, [] { return storage::ItemName("A"); }};
};

// Random edits by keys, the clipboard, undo and redo, in texts with and without lines long enough
// to be held in pieces: after every few, the journal gives back the memo's text.
TEST_F(JournalOfMemo, EveryEditReplaysToTheMemosText) {
    const QByteArray longLine = QByteArray(3 * MemoEdit::kPieceLength + 100, 'a');
    const QList<QByteArray> texts = {"", "short\r\ntwo lines", longLine,
                                     "first\r\n" + longLine + "\r\n\r\n" + longLine + "\r\nend",
                                     QByteArray("x\r\r\ny\0tail", 11)};
    QRandomGenerator random(22);
    for (const QByteArray& bytes : texts) {
        SCOPED_TRACE(bytes.left(20).constData());
        const qsizetype zero = bytes.indexOf('\0');
        const storage::ItemText loaded{zero < 0 ? bytes : bytes.left(zero),
                                       zero < 0 ? QByteArray() : bytes.mid(zero)};
        memo.setItemText(loaded);
        recovery.discard();
        for (int step = 0; step < 120; ++step) {
            QTextCursor cursor = memo.textCursor();
            cursor.setPosition(int(random.bounded(quint32(memo.document()->characterCount()))));
            memo.setTextCursor(cursor);
            switch (random.bounded(9)) {
                case 0:
                    QTest::keyClicks(&memo, QStringLiteral("xyz"));
                    break;
                case 1:
                    key(Qt::Key_Return);
                    break;
                case 2:
                    key(Qt::Key_Backspace);
                    break;
                case 3:
                    key(Qt::Key_Delete);
                    break;
                case 4:
                    key(Qt::Key_Z, Qt::ControlModifier);
                    break;
                case 5:
                    key(Qt::Key_Y, Qt::ControlModifier);
                    break;
                case 6:
                    QApplication::clipboard()->setText(QStringLiteral("p\nq\r\nr 漢字"));
                    key(Qt::Key_V, Qt::ControlModifier);
                    break;
                case 7:
                    cursor.movePosition(QTextCursor::Right, QTextCursor::KeepAnchor,
                                        int(random.bounded(40)));
                    memo.setTextCursor(cursor);
                    key(Qt::Key_X, Qt::ControlModifier);
                    break;
                case 8:
                    QTest::sendKeyEvent(QTest::KeyAction::Click, &memo, Qt::Key_unknown,
                                        QStringLiteral("あ"), Qt::NoModifier);
                    break;
            }
            if (step % 10 != 9)
                continue;
            const std::optional<journal::Contents> read = contents();
            if (!memo.isModified())
                continue;
            ASSERT_TRUE(read) << step;
            EXPECT_TRUE(read->whole) << step;
            EXPECT_EQ(read->entry.content, memo.itemText()) << step;
            EXPECT_EQ(read->entry.name, QByteArray("A"));
            ASSERT_EQ(read->characters,
                      memo.documentCharacters(0, memo.document()->characterCount()))
                << step;
        }
    }
}

// An edit writes what it changed, not the text: a key in a large memo (past the limit for typing,
// so deleting and undoing) adds a few dozen bytes to the journal.
TEST_F(JournalOfMemo, AKeyWritesWhatItChangedNotTheText) {
    QByteArray big;
    for (int i = 0; i < 20000; ++i)
        big += "line of the memo " + QByteArray::number(i) + "\r\n";
    memo.setItemText({big, {}});
    memo.moveCursor(QTextCursor::End);
    key(Qt::Key_Backspace);
    recovery.finish();
    const qint64 afterBase = QFileInfo(path()).size();
    EXPECT_GT(afterBase, big.size());
    for (int i = 0; i < 8; ++i)
        key(Qt::Key_Backspace);
    key(Qt::Key_Z, Qt::ControlModifier);
    recovery.finish();
    EXPECT_LT(QFileInfo(path()).size() - afterBase, 10 * 100);
    const std::optional<journal::Contents> read = contents();
    ASSERT_TRUE(read);
    EXPECT_EQ(read->entry.content, memo.itemText());
    EXPECT_TRUE(memo.itemText().text.size() < big.size());
}

// A journal that cannot be written (a file where its folder should be: as root too, nothing can
// be made below it) is told of at its first failure, not at every edit after it; once a write
// worked, the next failure is told again.
TEST(JournalFailures, AreToldOnceAndAgainOnlyAfterAWriteWorked) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.path() + QStringLiteral("/state");
    const QString path = folder + QStringLiteral("/memo.journal");
    const auto block = [&] {
        QDir(folder).removeRecursively();
        QFile blocker(folder);
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    };
    MemoEdit memo;
    RecoveryJournal recovery{path, &memo, [] { return storage::ItemName("A"); }};
    QSignalSpy told(&recovery, &RecoveryJournal::writeFailed);
    // Types a character and waits until the journal's thread has done the work and the window's
    // side has heard what came of it.
    const auto typeAndWait = [&](const QString& text) {
        QTest::keyClicks(&memo, text);
        recovery.finish();
        QCoreApplication::sendPostedEvents(&recovery);
    };

    block();
    typeAndWait(QStringLiteral("a"));
    ASSERT_EQ(told.count(), 1);
    EXPECT_EQ(told[0][0].toString(), QStringLiteral("ﾌｧｲﾙ %1 を作成できません").arg(path));
    for (const QString& more : {QStringLiteral("b"), QStringLiteral("c")})
        typeAndWait(more);
    EXPECT_EQ(told.count(), 1);

    // It works again: the journal holds the memo's text.
    QFile::remove(folder);
    typeAndWait(QStringLiteral("d"));
    ASSERT_TRUE(QFileInfo::exists(path));
    EXPECT_EQ(told.count(), 1);

    // Saved (the journal goes), and the folder blocked once more: told again.
    recovery.discard();
    block();
    typeAndWait(QStringLiteral("e"));
    EXPECT_EQ(told.count(), 2);
}

}  // namespace

namespace {

// The journal's end writes every edit asked for before it, however far its thread is behind: a
// program that ends right after a burst of typing keeps the burst. Here the thread is still
// writing the base of a large memo, emptied, when the keys that follow come.
TEST(RecoveryJournalEnd, EveryEditAskedForBeforeTheEndIsWritten) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.path() + QStringLiteral("/memo.journal");
    QByteArray big;
    for (int i = 0; i < 400000; ++i)
        big += "line of the memo " + QByteArray::number(i) + "\r\n";
    MemoEdit memo;
    memo.setItemText({big, {}});
    {
        RecoveryJournal recovery(path, &memo, [] { return storage::ItemName("A"); });
        QTest::keyClick(&memo, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(&memo, Qt::Key_Backspace);
        QTest::keyClicks(&memo, QStringLiteral("typed after"));
    }
    ASSERT_EQ(memo.itemText().text, QByteArray("typed after"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const std::optional<journal::Contents> read = journal::Read(file.readAll());
    ASSERT_TRUE(read);
    EXPECT_EQ(read->entry.content, memo.itemText());
}

}  // namespace
