/*
 * Loads the print module from its file and checks the default printer, the print dialog's options,
 * the printer that OK or Cancel gives, and what is left when the module cannot be loaded. The
 * dialog is modal, so a helper starts a polling timer before asking for a printer and answers from
 * within the dialog's event loop. The last test covers the choice of the default printer's name
 * alone, with no module.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>
#include <optional>

#include "platform/Printing.h"
#include "support/ToolsSupport.h"

namespace {

// The print module as the built program has it: in the program file's folder.
QString ModuleBesideProgram() {
    return QFileInfo(QStringLiteral(PENOKA_PROGRAM))
        .dir()
        .filePath(platform::PrintModuleFileName());
}

// Runs choosePrinter and answers the print dialog, if one opens, from inside its own event loop.
struct DialogRun {
    bool seen = false;
    QAbstractPrintDialog::PrintDialogOptions options;
    // Makes the struct movable but not copyable. It is null after Cancel or when no dialog opened.
    std::unique_ptr<QPagedPaintDevice> printer;
};
DialogRun ChooseAndAnswer(platform::Printing& printing, const QString& jobTitle, bool accept) {
    DialogRun run;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        // Null while nothing modal is open, and the cast also gives null for another kind of
        // widget; the timer then simply tries again.
        auto* dialog = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        // Stopped before answering, so that a further timeout cannot answer the same dialog twice.
        poll.stop();
        run.seen = true;
        run.options = dialog->options();
        if (accept)
            dialog->accept();
        else
            dialog->reject();
    });
    // Has to run before choosePrinter, which does not return while the dialog is open. If no
    // dialog opens, the timer ends with this function and seen stays false.
    poll.start();
    run.printer = printing.choosePrinter(nullptr, jobTitle);
    return run;
}

TEST(PrintModule, IsBuiltBesideTheProgramFile) {
    EXPECT_EQ(QFileInfo(QStringLiteral(PENOKA_PRINT_MODULE)).canonicalFilePath(),
              QFileInfo(ModuleBesideProgram()).canonicalFilePath());
    // Needed beside the comparison above: canonicalFilePath is empty for a missing file, so two
    // missing files would compare equal.
    EXPECT_TRUE(QFileInfo::exists(ModuleBesideProgram()));
}

TEST(PrintModule, KnowsTheDesktopsDefaultPrinter) {
    const std::unique_ptr<platform::Printing> printing =
        platform::PrintingFromModule(ModuleBesideProgram());
    // Worked out from the printers of the machine the test runs on, so the test holds with or
    // without any installed.
    const bool expected = !platform::DefaultPrinterName(QPrinterInfo::defaultPrinterName(),
                                                        QPrinterInfo::availablePrinterNames())
                               .isEmpty();
    EXPECT_EQ(printing->hasDefaultPrinter(), expected);
}

// The desktop's print dialog, answered from inside its own event loop.
TEST(PrintModule, DialogOffersAFileButNoRangeOrSelectionAndCancelGivesNoPrinter) {
    const std::unique_ptr<platform::Printing> printing =
        platform::PrintingFromModule(ModuleBesideProgram());
    const DialogRun run = ChooseAndAnswer(*printing, QString(), false);

    ASSERT_TRUE(run.seen);
    EXPECT_TRUE(run.options.testFlag(QAbstractPrintDialog::PrintToFile));
    EXPECT_FALSE(run.options.testFlag(QAbstractPrintDialog::PrintPageRange));
    EXPECT_FALSE(run.options.testFlag(QAbstractPrintDialog::PrintSelection));
    EXPECT_FALSE(run.options.testFlag(QAbstractPrintDialog::PrintCurrentPage));
    EXPECT_EQ(run.printer, nullptr);
}

// OK gives the dialog's printer, a real one: sent into a PDF file, it prints there, with the job
// title asked for.
TEST(PrintModule, OkGivesAPrinterThatPrintsWithTheJobTitle) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::unique_ptr<platform::Printing> printing =
        platform::PrintingFromModule(ModuleBesideProgram());
    // The empty title comes second and uses the same Printing object, so a title left over from
    // the first round would show.
    for (const QString& title : {QStringLiteral("メモ"), QString()}) {
        SCOPED_TRACE(title.toStdString());
        DialogRun run = ChooseAndAnswer(*printing, title, true);
        ASSERT_TRUE(run.seen);
        // choosePrinter hands out the base class; the document name and the PDF output below
        // belong to QPrinter.
        auto* printer = dynamic_cast<QPrinter*>(run.printer.get());
        ASSERT_NE(printer, nullptr);
        EXPECT_EQ(printer->docName(), title);

        const QString pdf = dir.filePath(QStringLiteral("printed.pdf"));
        // Both rounds use one file name; without this the second could read the first one's
        // output.
        QFile::remove(pdf);
        // Format and file name are set before painting begins, because QPrinter does not take such
        // changes while a painter is active on it.
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(pdf);
        QPainter painter;
        ASSERT_TRUE(painter.begin(printer));
        painter.setFont(QFont(QStringLiteral("DejaVu Sans"), 12));
        painter.drawText(QPointF(100, 400), QStringLiteral("printed"));
        ASSERT_TRUE(painter.end());
        run.printer.reset();  // deleted on this side, where the module made it

        EXPECT_EQ(tools::PdfPages(pdf), (QList<QStringList>{{QStringLiteral("printed")}}));
        EXPECT_EQ(tools::PdfTitle(pdf), title);
    }
}

// A print module that cannot be loaded leaves printing as with no printer installed: no default
// printer, and no dialog.
TEST(PrintModule, UnloadableModuleGivesNoPrinter) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const struct {
        const char* what;
        QString path;
        // The first byte of the garbage content stands in a literal of its own because the hex
        // escape would otherwise take in the E that follows.
        QByteArray content;  // written to path when not empty
    } cases[] = {
        {"no such file", dir.filePath(QStringLiteral("missing/penoka-print.so")), {}},
        {"empty file", dir.filePath(QStringLiteral("empty.so")), {}},
        {"not a library", dir.filePath(QStringLiteral("garbage.so")),
         QByteArray("\x7f"
                    "ELF\x02\x01\x01 and then nothing that loads")},
        {"a library without the entry point", QStringLiteral(PENOKA_OTHER_MODULE), {}},
    };
    {
        // Opening for writing creates the file. The loop below skips empty content, so without
        // this the row would only repeat the missing file. The index ties this to the second row.
        QFile empty(cases[1].path);
        ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.content.isEmpty()) {
            // Closed at the end of this block, so the content is on disk before the module is
            // loaded.
            QFile file(c.path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            ASSERT_EQ(file.write(c.content), c.content.size());
        }
        const std::unique_ptr<platform::Printing> printing = platform::PrintingFromModule(c.path);
        EXPECT_FALSE(printing->hasDefaultPrinter());
        // Set to accept, so a dialog that did open would be closed and reported through seen
        // instead of blocking the test.
        const DialogRun run = ChooseAndAnswer(*printing, QString(), true);
        EXPECT_FALSE(run.seen);
        EXPECT_EQ(run.printer, nullptr);
    }
}

TEST(DefaultPrinterName, TheFirstInstalledPrinterServesWhenNoneIsTheDefault) {
    // The desktop's default wins although it is listed second; with no default the first name,
    // "hall", is taken. An empty result means no printer, which is how the module test above reads
    // it.
    const struct {
        const char* what;
        QString desktopDefault;
        QStringList installed;
        QString expected;
    } cases[] = {
        {"the desktop's default",
         QStringLiteral("office"),
         {QStringLiteral("hall"), QStringLiteral("office")},
         QStringLiteral("office")},
        {"none marked: the first",
         QString(),
         {QStringLiteral("hall"), QStringLiteral("office")},
         QStringLiteral("hall")},
        {"no printer: none", QString(), {}, QString()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::DefaultPrinterName(c.desktopDefault, c.installed), c.expected)
            << c.what;
}

}  // namespace
