// The order of the system calls of a save, watched with strace on the built program: every
// rename that puts a file in place is followed by an fsync of its folder before the program goes
// on, and the recovery journal is removed only after the save it stood for has reached the disk,
// folder entry included. Without the folder's sync a power cut can undo the rename after the
// journal's removal has reached the disk, and the typing is lost.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <csignal>
#include <optional>

#include "storage/Journal.h"
#include "support/Process.h"
#include "support/TempFolder.h"

namespace journal = storage::journal;

namespace {

// One system call of the trace. A call that another thread interrupted is written on two lines
// ("<unfinished ...>", then "<... name resumed>"): start and end are the lines where it began and
// where it returned.
struct Call {
    qint64 pid = 0;  // the thread
    QByteArray name;
    QByteArray args;    // as strace writes them, both parts of an interrupted call joined
    QByteArray result;  // what follows " = "
    int start = 0;
    int end = 0;
};

// The bytes of a string as strace writes it: C escapes, non-ASCII bytes as octal.
QByteArray Unescape(QByteArrayView text) {
    QByteArray out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            out.append(text[i]);
            continue;
        }
        const char c = text[++i];
        if (c >= '0' && c <= '7') {
            int value = 0;
            int digits = 0;
            for (; digits < 3 && i < text.size() && text[i] >= '0' && text[i] <= '7'; ++digits, ++i)
                value = value * 8 + (text[i] - '0');
            --i;
            out.append(char(value));
        } else if (c == 'x' && i + 2 < text.size()) {
            out.append(char(text.sliced(i + 1, 2).toByteArray().toInt(nullptr, 16)));
            i += 2;
        } else {
            static const QByteArray from = "ntrvf";
            static const QByteArray to = "\n\t\r\v\f";
            const qsizetype k = from.indexOf(c);
            out.append(k >= 0 ? to[k] : c);
        }
    }
    return out;
}

// A descriptor as strace -y writes it: "5</path/of/it>".
struct Descriptor {
    int fd = -1;
    QByteArray path;
};

std::optional<Descriptor> ParseDescriptor(QByteArrayView text);

std::optional<Descriptor> ParseDescriptor(QByteArrayView text) {
    const qsizetype open = text.indexOf('<');
    if (open <= 0)
        return std::nullopt;
    bool ok = false;
    const int fd = text.first(open).toByteArray().toInt(&ok);
    const qsizetype close = text.lastIndexOf('>');
    if (!ok || close < open)
        return std::nullopt;
    return Descriptor{fd, Unescape(text.sliced(open + 1, close - open - 1))};
}

QByteArray FolderOf(const QByteArray& path) {
    return path.left(path.lastIndexOf('/'));
}

// The paths a call names, in order: a quoted path as it is, and a name relative to a folder's
// descriptor (renameat, unlinkat) joined to the folder's path.
QList<QByteArray> PathsOf(const Call& call) {
    QList<QByteArray> paths;
    std::optional<Descriptor> folder;
    for (qsizetype i = 0; i < call.args.size();) {
        if (call.args[i] == ' ') {
            ++i;
            continue;
        }
        if (call.args[i] == '"') {
            qsizetype j = i + 1;
            while (j < call.args.size() && call.args[j] != '"')
                j += call.args[j] == '\\' ? 2 : 1;
            const QByteArray name =
                Unescape(call.args.sliced(i + 1, std::min(j, call.args.size()) - i - 1));
            paths.append(folder && !name.startsWith('/') ? folder->path + '/' + name : name);
            folder.reset();
            i = j + 1;
            continue;
        }
        const qsizetype comma = call.args.indexOf(',', i);
        const qsizetype end = comma < 0 ? call.args.size() : comma;
        const QByteArray argument = call.args.sliced(i, end - i).trimmed();
        if (argument.startsWith("AT_FDCWD"))
            folder.reset();
        else if (const auto descriptor = ParseDescriptor(argument))
            folder = descriptor;
        i = end + 1;
    }
    return paths;
}

class Trace {
public:
    explicit Trace(const QString& file) {
        QFile in(file);
        if (!in.open(QIODevice::ReadOnly))
            return;
        const QList<QByteArray> lines = in.readAll().split('\n');
        static const QRegularExpression resumed(QStringLiteral("^<\\.\\.\\. (\\w+) resumed>"));
        QHash<qint64, qsizetype> unfinished;  // thread → its call left open
        for (int n = 0; n < lines.size(); ++n) {
            const QByteArray& line = lines[n];
            const qsizetype space = line.indexOf(' ');
            if (space <= 0)
                continue;
            const qint64 pid = line.first(space).toLongLong();
            const QByteArray rest = line.mid(space + 1).trimmed();
            if (rest.startsWith("+++") || rest.startsWith("---"))
                continue;
            if (const auto match = resumed.match(QString::fromLatin1(rest)); match.hasMatch()) {
                const auto open = unfinished.take(pid);
                Call& call = calls_[open];
                const QByteArray tail = rest.mid(match.capturedLength());
                const qsizetype equals = tail.lastIndexOf(" = ");
                call.args += tail.left(equals);
                call.result = tail.mid(equals + 3);
                call.end = n;
                continue;
            }
            Call call;
            call.pid = pid;
            call.start = call.end = n;
            const qsizetype paren = rest.indexOf('(');
            if (paren <= 0)
                continue;
            call.name = rest.left(paren);
            if (rest.endsWith("<unfinished ...>")) {
                call.args = rest.mid(paren + 1, rest.size() - paren - 1 - 16).trimmed();
                unfinished.insert(pid, calls_.size());
            } else {
                const qsizetype equals = rest.lastIndexOf(" = ");
                call.args = rest.mid(paren + 1, equals - paren - 2);
                call.result = rest.mid(equals + 3);
            }
            calls_.append(call);
        }
        if (!lines.isEmpty())
            firstPid_ = lines.first().left(lines.first().indexOf(' ')).toLongLong();
    }

    const QList<Call>& calls() const { return calls_; }
    // The process strace started.
    qint64 firstPid() const { return firstPid_; }

    static bool IsRename(const Call& call) {
        return call.name == "rename" || call.name == "renameat" || call.name == "renameat2";
    }
    static bool IsUnlink(const Call& call) {
        return call.name == "unlink" || call.name == "unlinkat";
    }
    static bool Succeeded(const Call& call) { return call.result.startsWith("0"); }

    // The renames that succeeded and put a file below one of the folders: its index and its
    // new path.
    QList<QPair<qsizetype, QByteArray>> renamesInto(const QList<QByteArray>& folders) const {
        QList<QPair<qsizetype, QByteArray>> found;
        for (qsizetype i = 0; i < calls_.size(); ++i) {
            const Call& call = calls_[i];
            if (!IsRename(call) || !Succeeded(call))
                continue;
            const QList<QByteArray> paths = PathsOf(call);
            if (paths.size() < 2)
                continue;
            for (const QByteArray& folder : folders) {
                if (paths[1].startsWith(folder + '/'))
                    found.append({i, paths[1]});
            }
        }
        return found;
    }

    // The fsync of the folder that the thread of the rename or removal at index makes next,
    // before any other rename or removal of its own: its index, or -1. The descriptor synced
    // must be the folder itself (strace names the path each descriptor was opened on).
    qsizetype folderSyncAfter(qsizetype index, const QByteArray& folder) const {
        const Call& changed = calls_[index];
        for (qsizetype i = index + 1; i < calls_.size(); ++i) {
            const Call& call = calls_[i];
            if (call.pid != changed.pid)
                continue;
            if (IsRename(call) || IsUnlink(call))
                return -1;
            if (call.name == "fsync" || call.name == "fdatasync") {
                const auto fd = ParseDescriptor(call.args);
                if (fd && fd->path == folder && Succeeded(call))
                    return i;
            }
        }
        return -1;
    }

    // The removals of the file, with their index.
    QList<qsizetype> unlinksOf(const QByteArray& path) const {
        QList<qsizetype> found;
        for (qsizetype i = 0; i < calls_.size(); ++i) {
            if (IsUnlink(calls_[i]) && PathsOf(calls_[i]).contains(path))
                found.append(i);
        }
        return found;
    }

private:
    QList<Call> calls_;
    qint64 firstPid_ = 0;
};

// Under strace the program is slow: the waits are longer.
constexpr int kTracedWaitMs = 60000;

class SaveOrderTraceTest : public ::testing::Test {
protected:
    void SetUp() override {
        program_ = folder_.base() + QStringLiteral("penoka");
        ASSERT_TRUE(QFile::copy(QStringLiteral(PENOKA_PROGRAM), program_));
        QFile::setPermissions(runtime_.path(),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        strace_ = QStandardPaths::findExecutable(QStringLiteral("strace"));
        ASSERT_FALSE(strace_.isEmpty()) << "strace is missing: scripts/deps.sh test installs it";
        // Some containers refuse ptrace: then nothing can be watched here.
        QProcess probe;
        probe.start(strace_,
                    {QStringLiteral("-o"), QStringLiteral("/dev/null"), QStringLiteral("true")});
        ASSERT_TRUE(probe.waitForFinished(30000));
        if (probe.exitCode() != 0)
            GTEST_SKIP() << "strace cannot trace here (ptrace refused): "
                         << probe.readAllStandardError().trimmed().constData();
    }

    void TearDown() override {
        if (traced_.state() != QProcess::NotRunning) {
            if (const qint64 pid = Trace(traceFile()).firstPid(); pid > 0)
                ::kill(pid_t(pid), SIGKILL);
        }
        process::EndIfRunning(traced_);
    }

    QString traceFile() const { return trace_.path() + QStringLiteral("/trace"); }

    // Starts the executable under strace, which writes the calls of the process and its threads
    // to traceFile(), descriptors with their paths.
    void launchTraced(const QString& executable, const QStringList& args) {
        QFile::remove(traceFile());
        process::Launch(
            traced_, strace_,
            QStringList{QStringLiteral("-f"), QStringLiteral("-qq"), QStringLiteral("-y"),
                        QStringLiteral("-s"), QStringLiteral("4096"), QStringLiteral("-o"),
                        traceFile(), QStringLiteral("-e"),
                        QStringLiteral("trace=openat,renameat2,renameat,rename,fsync,"
                                       "fdatasync,unlink,unlinkat"),
                        executable} +
                args,
            // A sanitizer build's leak check stops the world with ptrace, which a traced
            // program cannot; it would end the program with an error at exit.
            {{QStringLiteral("XDG_RUNTIME_DIR"), runtime_.path()},
             {QStringLiteral("XDG_STATE_HOME"), state_.path()},
             {QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0")}});
    }

    // Reads the traced program's output until a line equal to line arrives.
    ::testing::AssertionResult waitForLine(const QByteArray& line) {
        return process::WaitForLine(traced_, line, kTracedWaitMs);
    }

    static bool waitUntil(const std::function<bool()>& condition) {
        return process::WaitUntil(condition, kTracedWaitMs);
    }

    // Sends the signal to the traced program (not to strace) and waits until both have ended.
    bool endTraced(int signal) {
        const qint64 pid = Trace(traceFile()).firstPid();
        if (pid <= 0)
            return false;
        ::kill(pid_t(pid), signal);
        return traced_.waitForFinished(60000);
    }

    QByteArray journalPath() const {
        return QFile::encodeName(state_.path() + QStringLiteral("/penoka/") +
                                 QFileInfo(journal::JournalPath(folder_.base())).fileName());
    }

    QByteArray memoFolder() const {
        return QFile::encodeName(QFileInfo(folder_.memoFolder()).canonicalFilePath());
    }

    std::optional<journal::Entry> journalEntry() const {
        QFile file(QFile::decodeName(journalPath()));
        journal::Entry entry;
        if (!file.open(QIODevice::ReadOnly) || !journal::Parse(file.readAll(), &entry))
            return std::nullopt;
        return entry;
    }

    // Checks that every rename into the folders is followed by its folder's sync; the indexes
    // of those syncs, by the rename's new path.
    static QHash<QByteArray, qsizetype> expectFolderSyncs(const Trace& trace,
                                                          const QList<QByteArray>& folders) {
        QHash<QByteArray, qsizetype> syncs;
        for (const auto& [index, path] : trace.renamesInto(folders)) {
            const qsizetype sync = trace.folderSyncAfter(index, FolderOf(path));
            EXPECT_GE(sync, 0) << "the rename to " << path.constData()
                               << " is not followed by an fsync of its folder";
            syncs.insert(path, sync);
        }
        return syncs;
    }

    TempFolder folder_;
    QTemporaryDir runtime_;
    QTemporaryDir state_;
    QTemporaryDir trace_;
    QString program_;
    QString strace_;
    QProcess traced_;
};

}  // namespace

// Typed text goes to the journal (temporary file, its sync, the rename, the folder's sync); the
// program started again gives it back, and its close saves the item and the settings, each made
// durable with its folder, before the journal is removed.
TEST_F(SaveOrderTraceTest, EachRenameIsFollowedByItsFoldersSyncAndTheJournalGoesLast) {
    folder_.writeItem(QStringLiteral("買い物"), Sjis("牛乳\r\n"));
    folder_.writeFile(QStringLiteral("ペノカ.ini"),
                      Sjis("[項目]\r\n項目名=買い物\r\n[ﾌｫﾝﾄ]\r\n種類=ＭＳ Ｐゴシック\r\nｻｲｽﾞ=9\r\n"
                           "色=clBlack\r\nStyle=0\r\n[ﾌｫｰﾑ]\r\nBack=clNone\r\nLeft=201\r\n"
                           "Top=169\r\nWidth=210\r\nHeight=201\r\n[ｵﾌﾟｼｮﾝ]\r\nLock=1\r\n"));
    const QByteArray item = memoFolder() + '/' + QFile::encodeName(QStringLiteral("買い物.txt"));
    const QByteArray settings = QFile::encodeName(QFileInfo(folder_.base()).canonicalFilePath() +
                                                  QStringLiteral("/ペノカ.ini"));

    // The journal's own write.
    ASSERT_NO_FATAL_FAILURE(launchTraced(
        QStringLiteral(PENOKA_DRIVER),
        {QStringLiteral("type"), folder_.base(), QStringLiteral("買い物"), QStringLiteral("卵")}));
    ASSERT_TRUE(waitForLine("typed"));
    ASSERT_TRUE(waitUntil([&] {
        const auto entry = journalEntry();
        return entry && entry->content.text == Sjis("牛乳\r\n卵");
    }));
    ASSERT_TRUE(endTraced(SIGKILL));
    {
        const Trace trace(traceFile());
        const QList<QByteArray> folders{FolderOf(journalPath())};
        const auto renames = trace.renamesInto(folders);
        ASSERT_FALSE(renames.isEmpty()) << "no rename of the journal in the trace";
        EXPECT_EQ(renames.last().second, journalPath());
        // The temporary file was synced before it took the journal's name.
        const Call& rename = trace.calls()[renames.last().first];
        const QByteArray temporary = PathsOf(rename).value(0);
        bool synced = false;
        for (qsizetype i = 0; i < renames.last().first; ++i) {
            const Call& call = trace.calls()[i];
            const auto fd = ParseDescriptor(call.args);
            synced |= call.name == "fsync" && fd && fd->path == temporary &&
                      Trace::Succeeded(call) && call.end < rename.start;
        }
        EXPECT_TRUE(synced) << "the journal's temporary file was not synced before its rename";
        expectFolderSyncs(trace, folders);
    }

    // The next start gives the text back; SIGTERM saves it and drops the journal.
    ASSERT_NO_FATAL_FAILURE(launchTraced(program_, {}));
    traced_.setReadChannel(QProcess::StandardError);
    ASSERT_TRUE(waitForLine(
        "penoka: " +
        QStringLiteral("前回の終了までに保存されなかったテキストを元に戻しました。").toUtf8()));
    ASSERT_TRUE(endTraced(SIGTERM));
    EXPECT_EQ(traced_.exitCode(), 0);
    EXPECT_EQ(folder_.readItem(QStringLiteral("買い物")), Sjis("牛乳\r\n卵"));
    EXPECT_FALSE(QFile::exists(QFile::decodeName(journalPath())));

    const Trace trace(traceFile());
    const QList<QByteArray> folders{memoFolder(), FolderOf(settings), FolderOf(journalPath())};
    const QHash<QByteArray, qsizetype> syncs = expectFolderSyncs(trace, folders);
    ASSERT_TRUE(syncs.contains(item)) << "the item was not saved by a rename";
    EXPECT_TRUE(syncs.contains(settings)) << "the settings were not saved by a rename";
    const qsizetype itemSync = syncs.value(item, -1);
    ASSERT_GE(itemSync, 0);
    const QList<qsizetype> unlinks = trace.unlinksOf(journalPath());
    ASSERT_FALSE(unlinks.isEmpty()) << "the journal was not removed";
    for (const qsizetype unlink : unlinks) {
        EXPECT_GT(trace.calls()[unlink].start, trace.calls()[itemSync].end)
            << "the journal was removed before the item's folder was synced";
    }
}

// The delete command removes the item's file and syncs the memo folder before the program goes
// on: without the folder's sync a power cut could bring the deleted item back.
TEST_F(SaveOrderTraceTest, ADeletedItemsRemovalIsFollowedByItsFoldersSync) {
    folder_.writeItem(QStringLiteral("買い物"), Sjis("牛乳\r\n"));
    folder_.writeItem(QStringLiteral("会議"), Sjis("明日\r\n"));
    const QByteArray item = memoFolder() + '/' + QFile::encodeName(QStringLiteral("買い物.txt"));
    ASSERT_NO_FATAL_FAILURE(
        launchTraced(QStringLiteral(PENOKA_DRIVER),
                     {QStringLiteral("delete"), folder_.base(), QStringLiteral("買い物")}));
    ASSERT_TRUE(waitForLine("deleted"));
    ASSERT_FALSE(folder_.exists(QStringLiteral("Penmemo/買い物.txt")));
    ASSERT_TRUE(endTraced(SIGKILL));

    const Trace trace(traceFile());
    const QList<qsizetype> unlinks = trace.unlinksOf(item);
    ASSERT_EQ(unlinks.size(), 1) << "the item's file was not removed once";
    EXPECT_TRUE(Trace::Succeeded(trace.calls()[unlinks.first()]));
    EXPECT_GE(trace.folderSyncAfter(unlinks.first(), memoFolder()), 0)
        << "the removal is not followed by an fsync of the memo folder";
}
