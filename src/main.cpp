// The program entry: one running copy, the main window, the event loop.
#include <QApplication>
#include <QEvent>
#include <QIcon>
#include <QLibraryInfo>
#include <QTimer>
#include <QTranslator>

#include <cstdio>
#include <functional>

#include "forms/MainWindow.h"
#include "platform/DataFolder.h"
#include "platform/DisplayPlatform.h"
#include "platform/InstanceChannel.h"
#include "platform/MessageBox.h"
#include "platform/Pictures.h"
#include "platform/RuntimeFolder.h"
#include "platform/SessionEnd.h"
#include "platform/SingleInstance.h"
#include "storage/FileSystem.h"
#include "storage/ItemFiles.h"
#include "storage/Journal.h"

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

}  // namespace

int main(int argc, char** argv) {
    // Until the window exists, SIGTERM and SIGHUP end the program at once, writing nothing.
    platform::SessionEnd::endAtOnceUntilInstalled();
    platform::PreferX11UnderWayland();
    QApplication app(argc, argv);
    // The windows and boxes carry the title "ペノカ" themselves. The application's name is the
    // window's class (WM_CLASS), which the desktop matches with its entry: plain ASCII.
    QApplication::setApplicationName(QStringLiteral("penoka"));
    QGuiApplication::setDesktopFileName(QStringLiteral("penoka"));

    // A second copy asks the running one to bring its window forward and ends at once, before
    // it shows or writes anything.
    platform::SingleInstance instance;
    platform::InstanceChannel channel;
    if (!instance.acquire()) {
        if (instance.refused()) {
            // No folder that only this user can enter: another local user could otherwise hold
            // the token or reach the channel.
            const QString refusal = platform::RuntimeFolderRefusal();
            std::fprintf(stderr, "penoka: %s\n", qPrintable(refusal));
            platform::MessageBox::error(nullptr, refusal);
            return 1;
        }
        channel.requestRaise();
        return 0;
    }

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
    QObject::connect(&channel, &platform::InstanceChannel::raiseRequested, &mainWindow_,
                     [&mainWindow_] { platform::BringForward(&mainWindow_); });
    channel.listen();
    instance.setRunning();

    mainWindow_.show();
    app.exec();
    return 0;
}
