// The program entry: one running copy, the three windows, the event loop.
#include <QApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include "KmUnit.h"
#include "OptUnit.h"
#include "PENUnit.h"
#include "platform/SessionEnd.h"
#include "platform/SingleInstance.h"
#include "storage/FileSystem.h"
#include "storage/ItemFiles.h"

int main(int argc, char** argv) {
    // Until the window exists, SIGTERM and SIGHUP end the program at once, writing nothing.
    platform::SessionEnd::endAtOnceUntilInstalled();

    QApplication app(argc, argv);
    // The name, not the display name, which would be appended to every window title.
    QApplication::setApplicationName(QStringLiteral("ペノカ"));

    // A second copy ends at once, before it shows or writes anything.
    platform::SingleInstance instance;
    if (!instance.acquire())
        return 0;

    // Saves of a copy that was killed while writing leave their temporary files behind. Only this
    // copy runs now; files of a process that still runs (another user's copy) stay.
    const QString baseFolder = QCoreApplication::applicationDirPath() + QLatin1Char('/');
    storage::fs::RemoveLeftoverTemporaryFiles(baseFolder);
    storage::fs::RemoveLeftoverTemporaryFiles(storage::MemoFolderPath(baseFolder));

    // The desktop's own dialogs (font, colour, print) speak Japanese, as the program does.
    QTranslator qtTexts;
    if (qtTexts.load(QStringLiteral("qtbase_ja"),
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtTexts);

    TfrmPenoka frmPenoka(baseFolder);
    TKmset Kmset(&frmPenoka);
    TForm2 Form2(&frmPenoka);
    frmPenoka.setDialogs(&Kmset, &Form2);

    platform::SessionEnd::install([&frmPenoka] { frmPenoka.endSession(); },
                                  [&frmPenoka] { frmPenoka.saveForSessionEnd(); });
    QObject::connect(&frmPenoka, &TfrmPenoka::closed, &app, &QCoreApplication::quit);
    instance.setRunning();

    frmPenoka.show();
    app.exec();
    return 0;
}
