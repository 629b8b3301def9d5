// Another program rewrites the item shown while the user types into it, every 20 to 300 ms for
// 20 seconds, both ways other programs write: a new file renamed over the old one, and the file
// truncated and written in place. No version that program wrote is lost (each is in the item's
// file or in an item the program kept), and no empty version is kept.

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QSet>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>

#include "support/TempFolder.h"
#include "sync/WatchedProgram.h"

namespace {

constexpr int kStressMs = 20000;

// Version n of the other program: of many lengths, shorter and longer than the memo's text.
QByteArray Version(int n) {
    return "other " + QByteArray::number(n) + ' ' + QByteArray(n * 37 % 700, 'x') + "\r\n";
}

QByteArray ReadFd(int fd) {
    QByteArray bytes;
    char buffer[4096];
    ssize_t got;
    while ((got = ::read(fd, buffer, sizeof buffer)) > 0)
        bytes.append(buffer, got);
    return bytes;
}

void Pause(int milliseconds) {
    const timespec wait{milliseconds / 1000, (milliseconds % 1000) * 1000000L};
    ::nanosleep(&wait, nullptr);
}

// The other program, in a process of its own: writes versions 1, 2, ... of the file until the
// time is up, and writes to log the number of each version that it replaced itself (found in the
// file when it wrote the next one), and the last number last ("last <n>").
[[noreturn]] void RewriteUntil(const QByteArray& path, qint64 milliseconds, int log, quint32 seed) {
    QRandomGenerator random(seed);
    const QByteArray temporary = path + ".other-program.tmp";
    QElapsedTimer clock;
    clock.start();
    int n = 0;
    while (clock.elapsed() < milliseconds) {
        Pause(20 + int(random.bounded(280)));
        ++n;
        const QByteArray bytes = Version(n);
        QByteArray found;
        if (random.bounded(2) == 0) {
            // A new file renamed over the old one; what it replaced comes out under the other name.
            const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd < 0 || ::write(fd, bytes.constData(), bytes.size()) != bytes.size())
                ::_exit(3);
            ::close(fd);
            if (::renameat2(AT_FDCWD, temporary.constData(), AT_FDCWD, path.constData(),
                            RENAME_EXCHANGE) == 0) {
                const int out = ::open(temporary.constData(), O_RDONLY);
                found = ReadFd(out);
                ::close(out);
                ::unlink(temporary.constData());
            } else if (::rename(temporary.constData(), path.constData()) != 0) {
                ::_exit(4);
            }
        } else {
            // Truncated and written in place, with a moment between.
            const int fd = ::open(path.constData(), O_RDWR | O_CREAT, 0644);
            if (fd < 0)
                ::_exit(5);
            found = ReadFd(fd);
            if (::ftruncate(fd, 0) != 0)
                ::_exit(6);
            Pause(2);
            if (::pwrite(fd, bytes.constData(), bytes.size(), 0) != bytes.size())
                ::_exit(7);
            ::close(fd);
        }
        if (found == Version(n - 1)) {
            const QByteArray line = "replaced " + QByteArray::number(n - 1) + "\n";
            [[maybe_unused]] const ssize_t written = ::write(log, line.constData(), line.size());
        }
    }
    const QByteArray line = "last " + QByteArray::number(n) + "\n";
    [[maybe_unused]] const ssize_t written = ::write(log, line.constData(), line.size());
    ::_exit(0);
}

}  // namespace

TEST(RewriteWhileTypingTest, NoVersionIsLostAndNoEmptyVersionKept) {
    TempFolder folder;
    const QString item = folder.writeItem(QStringLiteral("共有"), "start\r\n");
    folder.writeItem(QStringLiteral("別"), "other item\r\n");
    WatchedProgram program;
    ASSERT_NO_FATAL_FAILURE(program.start(folder.base(), QStringLiteral("共有")));

    QTemporaryDir logFolder;
    const QString logPath = logFolder.path() + QStringLiteral("/log");
    const int log = ::open(QFile::encodeName(logPath).constData(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(log, 0);
    const quint32 seed = QRandomGenerator::global()->generate();
    std::fprintf(stderr, "seed %u\n", seed);
    const pid_t writer = ::fork();
    if (writer == 0)
        RewriteUntil(QFile::encodeName(item), kStressMs, log, seed);
    ::close(log);

    // The user types meanwhile, a character at a time.
    QString typed;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < kStressMs) {
        const QString key = QString(QChar(char16_t(u'あ' + typed.size() % 40)));
        ASSERT_TRUE(program.type(key)) << program.describe();
        typed += key;
    }
    int status = 0;
    ASSERT_EQ(::waitpid(writer, &status, 0), writer);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

    // Leaving the item saves what was typed over the last version.
    ASSERT_TRUE(program.show(QStringLiteral("別")));
    ASSERT_TRUE(program.waitFor([&] { return program.shown() == QStringLiteral("別"); }))
        << program.describe();

    QSet<int> replacedByWriter;
    int last = 0;
    {
        QFile file(logPath);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        for (const QByteArray& line : file.readAll().split('\n')) {
            if (line.startsWith("replaced "))
                replacedByWriter.insert(line.mid(9).toInt());
            else if (line.startsWith("last "))
                last = line.mid(5).toInt();
        }
    }
    ASSERT_GT(last, 20);

    QSet<QByteArray> kept;
    int empty = 0;
    const QDir memoFolder(folder.memoFolder());
    for (const QString& name : memoFolder.entryList(QDir::Files)) {
        const QByteArray bytes = ReadAll(memoFolder.filePath(name));
        kept.insert(bytes);
        if (name.contains(QStringLiteral("別の版")) && bytes.isEmpty())
            ++empty;
    }
    QList<int> lost;
    for (int n = 1; n <= last; ++n) {
        if (!replacedByWriter.contains(n) && !kept.contains(Version(n)))
            lost.append(n);
    }
    EXPECT_TRUE(lost.isEmpty()) << lost.size() << " of " << last << " versions lost, the first "
                                << lost.value(0) << " (seed " << seed << ")";
    EXPECT_EQ(empty, 0) << "empty versions kept";
}
