// The program entry: one running copy, the main window, the event loop.
#include <QApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QFile>
#include <QIcon>
#include <QLibraryInfo>
#include <QThread>
#include <QTimer>
#include <QTranslator>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>

#include "forms/MainWindow.h"
#include "platform/CommandLine.h"
#include "platform/DataFolder.h"
#include "platform/DisplayPlatform.h"
#include "platform/InstanceChannel.h"
#include "platform/MessageBox.h"
#include "platform/Pictures.h"
#include "platform/RuntimeFolder.h"
#include "platform/SessionEnd.h"
#include "platform/SingleInstance.h"
#include "storage/Cp932.h"
#include "storage/FileSystem.h"
#include "storage/ItemFiles.h"
#include "storage/Journal.h"
#include "widgets/MemoEdit.h"

namespace {

// Runs work once, just after the window is first painted: what showing the window does not need
// waits until it is shown.
class AfterFirstPaint : public QObject {
public:
    AfterFirstPaint(QWidget* window, std::function<void()> work)
        : QObject(window), work_(std::move(work)) {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && work_) {
            watched->removeEventFilter(this);
            QTimer::singleShot(0, this, [this] {
                const std::function<void()> work = std::move(work_);
                deleteLater();
                work();
            });
        }
        return false;
    }

private:
    std::function<void()> work_;
};

// The program's icon in every size it is drawn in, for sharp pictures at any scale.
QIcon ProgramIcon() {
    return platform::IconReadWhenDrawn(QStringLiteral(":/desktop/icons/penoka-%1.png"),
                                       {16, 22, 24, 32, 48, 64, 128, 256});
}

namespace cli = platform::cli;
using platform::InstanceAnswer;
using platform::InstanceChannel;
using platform::InstanceRequest;

// How long a later start tries to reach the running copy, which may still be starting.
constexpr int kReachMs = 10000;
constexpr int kRetryMs = 20;

void Say(const QString& message) {
    std::fprintf(stderr, "penoka: %s\n", qPrintable(message));
}

// The request of the command line for the running copy: the text of a new item, the item to
// show; nothing for a plain start. An error message when the command line's text or item cannot
// be one.
struct RequestOrError {
    std::optional<InstanceRequest> request;
    QString error;
};

RequestOrError RequestOf(const cli::Invocation& invocation) {
    InstanceRequest request;
    // The desktop's token for bringing a window forward, given to this start.
    request.activationToken = qgetenv("XDG_ACTIVATION_TOKEN");
    if (request.activationToken.isEmpty())
        request.activationToken = qgetenv("DESKTOP_STARTUP_ID");
    switch (invocation.action) {
        case cli::Invocation::Action::New: {
            request.command = InstanceRequest::Command::New;
            constexpr qsizetype maxBytes = MemoEdit::kMaxTypedBytes;
            cli::MemoTextOrError text;
            if (invocation.fromStandardInput) {
                // Read no further than the longest text UTF-8 can give within the limit.
                QFile input;
                if (!input.open(stdin, QIODevice::ReadOnly))
                    return {std::nullopt,
                            cli::InUsersLanguage(QStringLiteral("標準入力を読めません。"),
                                                 QStringLiteral("cannot read standard input"))};
                text = cli::MemoTextOfInput(input.read(3 * maxBytes + 1), maxBytes);
            } else {
                text = cli::MemoTextFor(invocation.argument, maxBytes);
            }
            if (!text.bytes)
                return {std::nullopt, text.error};
            request.argument = *text.bytes;
            return {request, {}};
        }
        case cli::Invocation::Action::Show: {
            request.command = InstanceRequest::Command::Show;
            if (invocation.argument.isEmpty())
                return {request, {}};
            const std::optional<QByteArray> name = cp932::EncodeStrict(invocation.argument);
            if (!name || name->isEmpty())
                return {std::nullopt, cli::UnknownItemMessage(invocation.argument)};
            request.argument = *name;
            return {request, {}};
        }
        default:
            return {};
    }
}

// What the running copy answered, as the exit code, with its message on standard error.
int Reported(const InstanceAnswer& answer, const cli::Invocation& invocation) {
    switch (answer.result) {
        case InstanceAnswer::Result::Done:
            return cli::kExitDone;
        case InstanceAnswer::Result::NoSuchItem:
            Say(cli::UnknownItemMessage(invocation.argument));
            return cli::kExitNotDone;
        case InstanceAnswer::Result::NotText:
            Say(cli::NotTextMessage());
            return cli::kExitNotDone;
        case InstanceAnswer::Result::Busy:
            Say(cli::BusyMessage());
            return cli::kExitNotDone;
        case InstanceAnswer::Result::Failed:
            Say(answer.message);
            return cli::kExitNotDone;
        case InstanceAnswer::Result::Unknown:
            break;
    }
    Say(cli::NotKnownMessage());
    return cli::kExitNotAnswered;
}

// Hands the request to the running copy; the exit code, or nullopt when no copy runs and this
// one is to start (or there is no private runtime folder, which the start then says). A copy that
// holds the token but does not listen yet is starting: it is asked again until it listens or the
// time runs out.
std::optional<int> HandedToRunningCopy(platform::SingleInstance& instance,
                                       const InstanceChannel& channel, const RequestOrError& asked,
                                       const cli::Invocation& invocation) {
    const QDeadlineTimer deadline(kReachMs);
    while (!instance.acquire()) {
        if (instance.refused())
            return std::nullopt;  // said once there is a window system to say it with
        const int remaining = static_cast<int>(qMax<qint64>(deadline.remainingTime(), 1));
        if (!asked.request) {
            if (channel.requestRaise(remaining))
                return cli::kExitDone;
        } else {
            const InstanceChannel::Delivery delivery = channel.send(*asked.request, remaining);
            switch (delivery.outcome) {
                case InstanceChannel::Delivery::Outcome::Answered:
                    return Reported(delivery.answer, invocation);
                case InstanceChannel::Delivery::Outcome::NoAnswer:
                    // A copy before the versioned requests still knows the bare one.
                    if (asked.request->command == InstanceRequest::Command::Show &&
                        asked.request->argument.isEmpty() && channel.requestRaise(remaining))
                        return cli::kExitDone;
                    Say(cli::NotKnownMessage());
                    return cli::kExitNotAnswered;
                case InstanceChannel::Delivery::Outcome::NoRunningCopy:
                    break;
            }
        }
        if (deadline.hasExpired()) {
            Say(cli::NotAnsweredMessage());
            return cli::kExitNotAnswered;
        }
        QThread::msleep(kRetryMs);
    }
    return std::nullopt;
}

// Qt ends the program when no platform plugin can show a window; it says so in the user's
// language and ends with kExitNotDone instead of an abort.
QtMessageHandler qtMessages = nullptr;

void NoDisplayExplained(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type == QtFatalMsg && text.contains(QLatin1String("no Qt platform plugin could be"))) {
        std::fprintf(stderr, "%s\n", qPrintable(text));
        Say(cli::NoDisplayMessage());
        std::fflush(stderr);
        std::_Exit(cli::kExitNotDone);
    }
    if (qtMessages)
        qtMessages(type, context, text);
}

}  // namespace

int main(int argc, char** argv) {
    // Until the window exists, SIGTERM and SIGHUP end the program at once, writing nothing.
    platform::SessionEnd::endAtOnceUntilInstalled();

    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    const cli::Invocation invocation = cli::Parse(arguments);
    switch (invocation.action) {
        case cli::Invocation::Action::Help:
            std::fputs(qPrintable(cli::HelpText()), stdout);
            return cli::kExitDone;
        case cli::Invocation::Action::Version:
            std::fputs(qPrintable(cli::VersionText()), stdout);
            return cli::kExitDone;
        case cli::Invocation::Action::Wrong:
            Say(invocation.error);
            return cli::kExitUsage;
        default:
            break;
    }
    const RequestOrError asked = RequestOf(invocation);
    if (!asked.error.isEmpty() ||
        (invocation.action != cli::Invocation::Action::Start && !asked.request)) {
        Say(asked.error);
        return cli::kExitNotDone;
    }

    // A later start hands its request to the running copy and ends at once, before it shows or
    // writes anything.
    platform::SingleInstance instance;
    platform::InstanceChannel channel;
    if (const std::optional<int> handed = HandedToRunningCopy(instance, channel, asked, invocation))
        return *handed;

    platform::PreferX11UnderWayland();
    qtMessages = qInstallMessageHandler(NoDisplayExplained);
    QApplication app(argc, argv);
    qInstallMessageHandler(qtMessages);
    if (instance.refused()) {
        // No folder that only this user can enter: another local user could otherwise hold the
        // token or reach the channel.
        const QString refusal = platform::RuntimeFolderRefusal();
        std::fprintf(stderr, "penoka: %s\n", qPrintable(refusal));
        platform::MessageBox::error(nullptr, refusal);
        return cli::kExitNotDone;
    }
    // The windows and boxes carry the title "ペノカ" themselves. The application's name is the
    // window's class (WM_CLASS), which the desktop matches with its entry: plain ASCII.
    QApplication::setApplicationName(QStringLiteral("penoka"));
    QGuiApplication::setDesktopFileName(QStringLiteral("penoka"));

    // The desktop's own dialogs (font, colour, print) speak Japanese, as the program does.
    QTranslator qtTexts;
    if (qtTexts.load(QStringLiteral("qtbase_ja"),
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtTexts);

    // Memos and settings beside the program when its folder is writable, otherwise in the
    // user's data folder; the help file always beside the program.
    const QString programFolder = QCoreApplication::applicationDirPath() + QLatin1Char('/');
    const QString dataFolder = platform::DataFolder(programFolder);
    const QString movedNotice = platform::MovedMemosNotice(programFolder, dataFolder);

    // Saves and journals of a copy that was killed while writing leave their temporary files
    // behind. Only this copy runs now; files of a process that still runs (another user's copy)
    // stay. The memo folder, which may hold many items, is cleared once the window is shown.
    storage::fs::RemoveLeftoverTemporaryFiles(dataFolder);
    storage::fs::RemoveLeftoverTemporaryFiles(storage::journal::StateFolder());

    // An item to show that is not there: the start goes no further.
    if (asked.request && asked.request->command == InstanceRequest::Command::Show &&
        !asked.request->argument.isEmpty() &&
        !storage::ItemExists(dataFolder, asked.request->argument)) {
        Say(cli::UnknownItemMessage(invocation.argument));
        return cli::kExitNotDone;
    }

    MainWindow mainWindow_(dataFolder);
    mainWindow_.setHelpFolder(programFolder);
    // The item dialog and the options dialog are built the first time they are shown.
    new AfterFirstPaint(&mainWindow_, [dataFolder, movedNotice, &mainWindow_] {
        storage::fs::RemoveLeftoverTemporaryFiles(storage::MemoFolderPath(dataFolder));
        QApplication::setWindowIcon(ProgramIcon());
        if (!movedNotice.isEmpty()) {
            std::fprintf(stderr, "penoka: %s\n", qPrintable(movedNotice));
            platform::MessageBox::notice(&mainWindow_, movedNotice);
        }
    });

    platform::SessionEnd::install([&mainWindow_] { mainWindow_.endSession(); },
                                  [&mainWindow_] { mainWindow_.saveForSessionEnd(); });
    QObject::connect(&mainWindow_, &MainWindow::closed, &app, &QCoreApplication::quit);
    // The request of this start's command line, carried out before later starts are heard.
    if (asked.request && asked.request->command == InstanceRequest::Command::New)
        mainWindow_.addItemFromOutside(asked.request->argument);
    else if (asked.request && !asked.request->argument.isEmpty())
        mainWindow_.showItemFromOutside(asked.request->argument);

    channel.setRequestHandler([&mainWindow_](const InstanceRequest& request) {
        InstanceAnswer answer;
        switch (request.command) {
            case InstanceRequest::Command::New:
                answer = mainWindow_.addItemFromOutside(request.argument);
                break;
            case InstanceRequest::Command::Show:
                if (!request.argument.isEmpty())
                    answer = mainWindow_.showItemFromOutside(request.argument);
                break;
            case InstanceRequest::Command::Raise:
                break;
            case InstanceRequest::Command::Unknown:
                return InstanceAnswer{InstanceAnswer::Result::Unknown, {}};
        }
        // The window comes forward also when the request could not be carried out: the user
        // sees why (a dialog that is open, the error).
        if (answer.result != InstanceAnswer::Result::NoSuchItem &&
            answer.result != InstanceAnswer::Result::NotText)
            platform::BringForward(&mainWindow_, request.activationToken);
        return answer;
    });
    channel.listen();
    instance.setRunning();

    mainWindow_.show();
    app.exec();
    return 0;
}
