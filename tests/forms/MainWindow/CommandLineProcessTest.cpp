// The built program's command line as a process: `penoka --new` and `--show` handed to the running
// copy or starting it, the usage and the exit codes, and a start that has no display.

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <optional>

#include "storage/Cp932.h"
#include "support/Process.h"
#include "support/TempFolder.h"

namespace {

// Upper limit in milliseconds for each wait on a process or a connection, not a fixed delay: the
// waits end as soon as their condition holds.
constexpr int kWaitMs = 20000;

// LC_ALL and LC_MESSAGES go before LANG, and an empty value counts as unset. Both are emptied so
// that the language of whoever runs the tests can't decide the one the program answers in.
const QMap<QString, QString> kJapanese{{QStringLiteral("LANG"), QStringLiteral("ja_JP.UTF-8")},
                                       {QStringLiteral("LC_ALL"), QString()},
                                       {QStringLiteral("LC_MESSAGES"), QString()}};
const QMap<QString, QString> kEnglish{{QStringLiteral("LANG"), QStringLiteral("C.UTF-8")},
                                      {QStringLiteral("LC_ALL"), QString()},
                                      {QStringLiteral("LC_MESSAGES"), QString()}};

// What an ended start gave.
struct Ended {
    // Stays -1 after a timeout or a crash. A real exit code is 0 to 255, so -1 can't pass for an
    // expected one.
    int code = -1;
    QByteArray out;
    QByteArray err;
};

// Fixture that gives each test its own memo folder, runtime directory and copy of the program.
// startRunning() holds one long-lived process in running_, while run() makes a second, short
// start; both get the same XDG_RUNTIME_DIR, which is how the second finds the first. The usual
// order is writeItem, startRunning, run, endRunning, and only then lastItem.
class CommandLineTest : public ::testing::Test {
protected:
    void SetUp() override {
        program_ = folder_.base() + QStringLiteral("penoka");
        ASSERT_TRUE(QFile::copy(QStringLiteral(PENOKA_PROGRAM), program_));
        ASSERT_TRUE(runtime_.isValid());
        // Mode 0700: the XDG rules ask that a runtime directory be open to its owner only.
        QFile::setPermissions(runtime_.path(),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // Runs also after a failed assertion, and before the members are destroyed, so a copy left
    // running ends before its folders are removed.
    void TearDown() override { process::EndIfRunning(running_); }

    QMap<QString, QString> environment(const QMap<QString, QString>& extra) const {
        QMap<QString, QString> variables = extra;
        // Inserted last, so a value in extra can't replace it and lead a start to a copy outside
        // the test.
        variables.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime_.path());
        return variables;
    }

    // Runs a start with the arguments and standard input to its end.
    Ended run(const QStringList& args, const QByteArray& input = {},
              const QMap<QString, QString>& extra = kEnglish) {
        QProcess start;
        process::Launch(start, program_, args, environment(extra));
        start.write(input);
        // Closing the channel gives the start its end of input once the written bytes are through.
        // Without it `--new -` would go on waiting for more text.
        start.closeWriteChannel();
        Ended ended;
        if (!start.waitForFinished(kWaitMs)) {
            process::EndIfRunning(start);
            // ASSERT_ macros need a function that returns void, so the failure is recorded here
            // and the caller gets a result whose code is -1.
            ADD_FAILURE() << "the start did not end";
            return ended;
        }
        ended.code = start.exitStatus() == QProcess::NormalExit ? start.exitCode() : -1;
        ended.out = start.readAllStandardOutput();
        ended.err = start.readAllStandardError();
        return ended;
    }

    // Starts the running copy with the arguments and waits until it runs: its token holds its
    // process id.
    void startRunning(const QStringList& args = {}) {
        // A fatal failure leaves only this helper, so callers wrap the call in
        // ASSERT_NO_FATAL_FAILURE to stop the test as well.
        ASSERT_NO_FATAL_FAILURE(process::Launch(running_, program_, args, environment(kEnglish)));
        const QString token = runtime_.path() + QStringLiteral("/TfrmPenoka.lock");
        // The whole content is compared, newline included: for process 4321 the token must be
        // "4321\n". An empty or half-written token, or one with another id, keeps the wait going.
        const QByteArray id = QByteArray::number(running_.processId()) + '\n';
        ASSERT_TRUE(process::WaitUntil(
            [&] {
                QFile file(token);
                return running_.state() == QProcess::Running && file.open(QIODevice::ReadOnly) &&
                       file.readAll() == id;
            },
            kWaitMs))
            << running_.readAllStandardError().constData();
    }

    // Ends the running copy as the desktop would; it saves and writes its settings.
    void endRunning() {
        ::kill(static_cast<pid_t>(running_.processId()), SIGTERM);
        ASSERT_TRUE(running_.waitForFinished(kWaitMs));
        // Zero shows that the program handled SIGTERM and left in its own way rather than being
        // killed by it.
        ASSERT_EQ(running_.exitCode(), 0);
    }

    // The item files and their bytes.
    QMap<QString, QByteArray> items() const {
        // Keyed by file name and sorted, so two snapshots compare equal whatever order the
        // directory lists its files in. A missing folder gives an empty map.
        QMap<QString, QByteArray> files;
        QDirIterator it(folder_.memoFolder(), {QStringLiteral("*.txt")}, QDir::Files);
        while (it.hasNext()) {
            const QFileInfo info = it.nextFileInfo();
            QFile file(info.filePath());
            EXPECT_TRUE(file.open(QIODevice::ReadOnly));
            files.insert(info.fileName(), file.readAll());
        }
        return files;
    }

    // The item files that are not in before, with their bytes.
    QMap<QString, QByteArray> newItems(const QMap<QString, QByteArray>& before) const {
        QMap<QString, QByteArray> added = items();
        // Compares names only. An old item with changed bytes doesn't show up here, so tests that
        // care check it separately.
        for (auto it = before.cbegin(); it != before.cend(); ++it)
            added.remove(it.key());
        return added;
    }

    // The item the settings file names as the one shown last.
    QByteArray lastItem() const {
        const QByteArray settings = folder_.readFile(QStringLiteral("ペノカ.ini"));
        // The settings are CP932 bytes, so the key is encoded before the search. From "項目名=い\r\n"
        // the result is the bytes of い, without ".txt"; callers add the extension to compare it
        // with a file name.
        const QByteArray key = Sjis("項目名=");
        const qsizetype at = settings.indexOf(key);
        // A text that no test expects, so a missing entry fails the comparison and can be read in
        // its output.
        if (at < 0)
            return "(none)";
        const qsizetype from = at + key.size();
        return settings.mid(from, settings.indexOf("\r\n", from) - from);
    }

    TempFolder folder_;
    QTemporaryDir runtime_;
    QString program_;
    QProcess running_;
};

// --- penoka --new -------------------------------------------------------------------------------

struct NewCase {
    // Becomes part of the test's name, so it must be unique and hold letters and digits only.
    const char* name;
    QStringList args;
    QByteArray input;
    // Over the tests here 0 means done, 1 a refused text, an unknown item or no display, 2 a wrong
    // command line, and 3 a running copy that refuses the request.
    int code;
    std::optional<QByteArray> item;  // the new item's bytes; none when no item is to be made
    // Empty matches any output, so such a case checks nothing about standard error.
    QByteArray message;              // what standard error holds (English)
};

// GoogleTest finds this by its name and prints the case's name instead of the raw bytes of the
// struct.
void PrintTo(const NewCase& c, std::ostream* out) {
    *out << c.name;
}

const QString kLong(33700, u'a');

class NewItemTest : public CommandLineTest, public ::testing::WithParamInterface<NewCase> {};

TEST_P(NewItemTest, TheRunningCopyMakesTheItemOrNothingIsMade) {
    const NewCase& c = GetParam();
    // Written before the start, so the running copy has an item whose bytes must come through
    // unchanged.
    folder_.writeItem(QStringLiteral("前から"), Sjis("もとの文"));
    ASSERT_NO_FATAL_FAILURE(startRunning());
    const auto before = items();

    const Ended ended = run(c.args, c.input);

    EXPECT_EQ(ended.code, c.code) << ended.err.constData();
    EXPECT_TRUE(ended.err.contains(c.message)) << ended.err.constData();
    EXPECT_EQ(running_.state(), QProcess::Running);
    // The item is there when the running copy has answered: no wait for it.
    const auto added = newItems(before);
    if (c.item) {
        // Must be fatal: first() and firstKey() below need a map that isn't empty.
        ASSERT_EQ(added.size(), 1);
        EXPECT_EQ(added.first(), *c.item) << cp932::Decode(added.first()).toStdString();
    } else {
        EXPECT_TRUE(added.isEmpty());
    }
    ASSERT_NO_FATAL_FAILURE(endRunning());
    EXPECT_EQ(items().value(QStringLiteral("前から.txt")), Sjis("もとの文"));
    if (c.item) {
        // The new item must also have become the one shown, which the settings tell only after the
        // copy has ended.
        EXPECT_EQ(lastItem() + ".txt", cp932::Encode(added.firstKey()));
    }
}

// In StandardInput the endings \r\n, \n and \r each become one \r\n. A lone "-" means standard
// input, but after "--" it is the text itself. NoText expects an item with no bytes, which is not
// the same as nullopt, where no file may appear. The characters of FoldedForms look alike on both
// sides but differ in code point, so keep them from being normalised by an editor.
INSTANTIATE_TEST_SUITE_P(
    Texts, NewItemTest,
    ::testing::Values(
        NewCase{"Argument", {"--new", "買い物\n牛乳"}, {}, 0, Sjis("買い物\r\n牛乳"), {}},
        NewCase{"StandardInput",
                {"--new", "-"},
                "卵\r\nパン\nｶﾅ\r",
                0,
                Sjis("卵\r\nパン\r\nｶﾅ\r\n"),
                {}},
        NewCase{"DashAsText", {"--new", "--", "-"}, {}, 0, QByteArray("-"), {}},
        NewCase{"NoText", {"--new"}, {}, 0, QByteArray(), {}},
        // The forms an input method gives for the code page's own characters are those.
        NewCase{"FoldedForms", {"--new", "〜−"}, {}, 0, Sjis("～－"), {}},
        NewCase{"CharacterNoMemoHolds",
                {"--new", "メモ😀"},
                {},
                1,
                std::nullopt,
                "cannot be kept in a memo"},
        NewCase{"CharacterNoMemoHoldsOnStandardInput",
                {"--new", "-"},
                "a\xe2\x82\xac",  // the euro sign
                1,
                std::nullopt,
                "U+20AC"},
        NewCase{"StandardInputNoUtf8", {"--new", "-"}, "\x82\xa0\xff", 1, std::nullopt, "UTF-8"},
        NewCase{"TooLong", {"--new", kLong}, {}, 1, std::nullopt, "too long"}),
    [](const ::testing::TestParamInfo<NewCase>& info) { return std::string(info.param.name); });

TEST_F(CommandLineTest, NewWithoutARunningCopyStartsOneWithTheItem) {
    folder_.writeItem(QStringLiteral("前から"), Sjis("もとの文"));
    const auto before = items();
    // This start finds no running copy and becomes it. The item is read with no further wait, so
    // it has to be on disk by the time the token holds the process id.
    ASSERT_NO_FATAL_FAILURE(startRunning({QStringLiteral("--new"), QStringLiteral("最初の一行")}));
    const auto added = newItems(before);
    ASSERT_EQ(added.size(), 1);
    EXPECT_EQ(added.first(), Sjis("最初の一行"));
    ASSERT_NO_FATAL_FAILURE(endRunning());
    EXPECT_EQ(lastItem() + ".txt", cp932::Encode(added.firstKey()));
}

TEST_F(CommandLineTest, RefusedTextWithoutARunningCopyStartsNothing) {
    const Ended ended = run({QStringLiteral("--new"), QStringLiteral("😀")}, {}, kJapanese);
    EXPECT_EQ(ended.code, 1);
    EXPECT_TRUE(QString::fromUtf8(ended.err).contains(QStringLiteral("ﾒﾓに保存できない文字")))
        << ended.err.constData();
    // The text is refused before the start creates anything, so neither the memo folder nor the
    // settings file may be there.
    EXPECT_FALSE(QFileInfo::exists(folder_.memoFolder()));
    EXPECT_FALSE(QFileInfo::exists(folder_.settingsPath()));
}

// A running copy of a version before the versioned requests: it holds the token, takes the bare
// request only, and closes any other connection without a word.
TEST_F(CommandLineTest, ARunningCopyThatRefusesTheRequestIsReported) {
    const QByteArray token =
        QFile::encodeName(runtime_.path() + QStringLiteral("/TfrmPenoka.lock"));
    // A flock lock lasts as long as any descriptor for the same open file. O_CLOEXEC keeps the
    // launched program from inheriting this one, so the lock stays with the test.
    const int held = ::open(token.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Zeroed first, which leaves the ending zero after the path that memcpy copies without one.
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray path =
        QFile::encodeName(runtime_.path() + QStringLiteral("/TfrmPenoka.socket"));
    std::memcpy(address.sun_path, path.constData(), static_cast<size_t>(path.size()));
    ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    // Listening starts before the launch, so the kernel queues the connection even if it comes
    // before accept().
    ASSERT_EQ(::listen(listener, 8), 0);

    // run() can't serve here: it blocks until the start ends, while the start is waiting for this
    // test to answer as the running copy.
    QProcess start;
    ASSERT_NO_FATAL_FAILURE(process::Launch(start, program_,
                                            {QStringLiteral("--new"), QStringLiteral("メモ")},
                                            environment(kJapanese)));
    // As the old copy did: the first bytes that are not its request close the connection.
    pollfd ready{listener, POLLIN, 0};
    // Puts a limit on the wait. accept() alone would hang if the start never connected.
    ASSERT_EQ(::poll(&ready, 1, kWaitMs), 1);
    const int connection = ::accept(listener, nullptr, nullptr);
    ASSERT_GE(connection, 0);
    char first = 0;
    ASSERT_EQ(::recv(connection, &first, 1, 0), 1);
    // The request must differ from the old one at its first byte, since that is where an old copy
    // decides.
    EXPECT_NE(first, 'r');
    ::close(connection);

    ASSERT_TRUE(start.waitForFinished(kWaitMs));
    ::close(listener);
    ::close(held);
    EXPECT_EQ(start.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(start.exitCode(), 3);
    const QString err = QString::fromUtf8(start.readAllStandardError());
    EXPECT_TRUE(err.contains(QStringLiteral("古い版"))) << err.toStdString();
    // The start must not fall back to making the item itself while another copy holds the token.
    EXPECT_FALSE(QFileInfo::exists(folder_.memoFolder()));
}

// --- penoka --show ------------------------------------------------------------------------------

TEST_F(CommandLineTest, ShowOpensTheItemInTheRunningCopy) {
    folder_.writeItem(QStringLiteral("あ"), Sjis("一"));
    folder_.writeItem(QStringLiteral("い"), Sjis("二"));
    // Starts on あ, so that い as the last item can only come from a later request.
    ASSERT_NO_FATAL_FAILURE(startRunning({QStringLiteral("--show"), QStringLiteral("あ")}));
    const auto before = items();

    const struct {
        const char* name;
        QStringList args;
        // The language of the asking start. The running copy is English throughout, yet the answer
        // must come in this one.
        QMap<QString, QString> language;
        int code;
        QString message;
    } cases[] = {
        {"item", {QStringLiteral("--show"), QStringLiteral("い")}, kEnglish, 0, {}},
        {"no item", {QStringLiteral("--show")}, kEnglish, 0, {}},
        {"unknown item, English",
         {QStringLiteral("--show"), QStringLiteral("う")},
         kEnglish,
         1,
         QStringLiteral("there is no item う")},
        {"unknown item, Japanese",
         {QStringLiteral("--show"), QStringLiteral("う")},
         kJapanese,
         1,
         QStringLiteral("項目 う はありません。")},
        {"a name no item can have",
         {QStringLiteral("--show"), QStringLiteral("😀")},
         kEnglish,
         1,
         QStringLiteral("there is no item 😀")},
    };
    // All cases go to the same running copy in turn. Only the first names an item that exists; the
    // others must leave it shown, which the check of the last item relies on.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Ended ended = run(c.args, {}, c.language);
        EXPECT_EQ(ended.code, c.code);
        EXPECT_TRUE(QString::fromUtf8(ended.err).contains(c.message)) << ended.err.constData();
        EXPECT_EQ(running_.state(), QProcess::Running);
    }
    ASSERT_NO_FATAL_FAILURE(endRunning());
    // Showing, or failing to show, must not add, remove or change an item file.
    EXPECT_EQ(items(), before);
    EXPECT_EQ(lastItem(), Sjis("い"));
}

TEST_F(CommandLineTest, ShowWithoutARunningCopyStartsOnTheItemOrNotAtAll) {
    folder_.writeItem(QStringLiteral("あ"), Sjis("一"));
    folder_.writeItem(QStringLiteral("い"), Sjis("二"));

    const Ended unknown = run({QStringLiteral("--show"), QStringLiteral("う")});
    EXPECT_EQ(unknown.code, 1);
    EXPECT_TRUE(unknown.err.contains("there is no item")) << unknown.err.constData();
    // Only the settings can be checked for absence, because writeItem has already made the memo
    // folder.
    EXPECT_FALSE(QFileInfo::exists(folder_.settingsPath()));

    ASSERT_NO_FATAL_FAILURE(startRunning({QStringLiteral("--show"), QStringLiteral("い")}));
    ASSERT_NO_FATAL_FAILURE(endRunning());
    EXPECT_EQ(lastItem(), Sjis("い"));
}

// --- The usage and a start without a display ----------------------------------------------------

// No display at all: what the command line answers itself needs none.
const QMap<QString, QString> kNoDisplay{{QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb")},
                                        {QStringLiteral("DISPLAY"), QString()},
                                        {QStringLiteral("WAYLAND_DISPLAY"), QString()}};

TEST_F(CommandLineTest, UsageVersionAndWrongCommandLines) {
    // An empty out or err matches any output. "-5度" is refused because a word that begins with a
    // dash is read as an option even after --new, and -platform because Qt's own options are not
    // let through.
    const struct {
        QStringList args;
        int code;
        QByteArray out;
        QByteArray err;
    } cases[] = {
        {{QStringLiteral("--help")}, 0, "--new [TEXT]", {}},
        {{QStringLiteral("-h")}, 0, "Exit codes:", {}},
        {{QStringLiteral("--version")}, 0, "penoka 1.", {}},
        {{QStringLiteral("--bogus")}, 2, {}, "unknown option --bogus"},
        {{QStringLiteral("word")}, 2, {}, "unexpected argument word"},
        {{QStringLiteral("--new"), QStringLiteral("-5度")}, 2, {}, "unknown option -5度"},
        {{QStringLiteral("-platform")}, 2, {}, "unknown option -platform"},
        {{QStringLiteral("--new"), QStringLiteral("a"), QStringLiteral("b")}, 2, {}, "argument b"},
        {{QStringLiteral("--new"), QStringLiteral("--show")}, 2, {}, "only one option"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(u' ').toStdString());
        QMap<QString, QString> variables = kEnglish;
        // Merges the display settings into the language ones, so every case shows that the answer
        // comes without a window system.
        variables.insert(kNoDisplay);
        const Ended ended = run(c.args, {}, variables);
        EXPECT_EQ(ended.code, c.code) << ended.err.constData();
        EXPECT_TRUE(ended.out.contains(c.out)) << ended.out.constData();
        EXPECT_TRUE(ended.err.contains(c.err)) << ended.err.constData();
        // Each wrong command line must also point the user to the help.
        if (c.code != 0) {
            EXPECT_TRUE(ended.err.contains("penoka --help")) << ended.err.constData();
        }
    }
    EXPECT_FALSE(QFileInfo::exists(folder_.memoFolder()));
}

TEST_F(CommandLineTest, NoDisplaySaysSoInTheUsersLanguageAndEndsWithOne) {
    QMap<QString, QString> variables = kJapanese;
    variables.insert(kNoDisplay);
    // With no arguments the program wants its window. Had it found a display it would keep
    // running, and run() would time out with -1 instead of 1.
    const Ended ended = run({}, {}, variables);
    EXPECT_EQ(ended.code, 1);
    EXPECT_TRUE(QString::fromUtf8(ended.err).contains(QStringLiteral("画面に表示できません")))
        << ended.err.constData();
    EXPECT_FALSE(QFileInfo::exists(folder_.memoFolder()));
}

}  // namespace
