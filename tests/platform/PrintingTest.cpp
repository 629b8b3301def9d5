#include <gtest/gtest.h>

#include <QApplication>
#include <QPrintDialog>
#include <QPrinter>
#include <QTimer>

#include "platform/Printing.h"

namespace {

// The desktop's print dialog, answered from inside its own event loop.
TEST(DesktopPrinting, DialogOffersNoFileRangeOrSelectionAndCancelGivesNoPrinter) {
    platform::Printing::setInstance(nullptr);
    bool seen = false;
    QAbstractPrintDialog::PrintDialogOptions options;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        poll.stop();
        seen = true;
        options = dialog->options();
        dialog->reject();
    });
    poll.start();
    const std::unique_ptr<QPrinter> printer = platform::Printing::instance().choosePrinter(nullptr);

    ASSERT_TRUE(seen);
    EXPECT_FALSE(options.testFlag(QAbstractPrintDialog::PrintToFile));
    EXPECT_FALSE(options.testFlag(QAbstractPrintDialog::PrintPageRange));
    EXPECT_FALSE(options.testFlag(QAbstractPrintDialog::PrintSelection));
    EXPECT_FALSE(options.testFlag(QAbstractPrintDialog::PrintCurrentPage));
    EXPECT_EQ(printer, nullptr);
}

TEST(DefaultPrinterName, TheFirstInstalledPrinterServesWhenNoneIsTheDefault) {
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
