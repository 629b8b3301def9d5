// The print module: the desktop's printing layer, the part of the program that needs Qt Print
// Support. The program loads it from its own folder the first time it prints.
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>

#include "platform/Printing.h"

namespace {

QString DesktopDefaultPrinterName() {
    return platform::DefaultPrinterName(QPrinterInfo::defaultPrinterName(),
                                        QPrinterInfo::availablePrinterNames());
}

class DesktopPrinting : public platform::Printing {
public:
    bool hasDefaultPrinter() const override { return !DesktopDefaultPrinterName().isEmpty(); }

    std::unique_ptr<QPagedPaintDevice> choosePrinter(QWidget* parent,
                                                     const QString& jobTitle) override {
        auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        const QString name = DesktopDefaultPrinterName();
        if (!name.isEmpty())
            printer->setPrinterName(name);
        QPrintDialog dialog(printer.get(), parent);
        // The dialog's printing to a file (PDF) as well.
        dialog.setOption(QAbstractPrintDialog::PrintToFile, true);
        dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
        dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
        dialog.setOption(QAbstractPrintDialog::PrintCurrentPage, false);
        if (dialog.exec() != QDialog::Accepted)
            return nullptr;
        printer->setDocName(jobTitle);
        return printer;
    }
};

}  // namespace

extern "C" Q_DECL_EXPORT platform::Printing* penokaPrintingV1() {
    return new DesktopPrinting;
}
