#include "platform/Printing.h"
#include "platform/Replaceable.h"

#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>

namespace platform {
namespace {

QString DesktopDefaultPrinterName() {
    return DefaultPrinterName(QPrinterInfo::defaultPrinterName(),
                              QPrinterInfo::availablePrinterNames());
}

class DesktopPrinting : public Printing {
public:
    bool hasDefaultPrinter() const override { return !DesktopDefaultPrinterName().isEmpty(); }

    std::unique_ptr<QPrinter> choosePrinter(QWidget* parent) override {
        auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        const QString name = DesktopDefaultPrinterName();
        if (!name.isEmpty())
            printer->setPrinterName(name);
        QPrintDialog dialog(printer.get(), parent);
        dialog.setOption(QAbstractPrintDialog::PrintToFile, false);
        dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
        dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
        dialog.setOption(QAbstractPrintDialog::PrintCurrentPage, false);
        if (dialog.exec() != QDialog::Accepted)
            return nullptr;
        return printer;
    }
};

}  // namespace

QString DefaultPrinterName(const QString& desktopDefault, const QStringList& installed) {
    if (!desktopDefault.isEmpty())
        return desktopDefault;
    return installed.isEmpty() ? QString() : installed.first();
}

Printing& Printing::instance() {
    return Replaceable<Printing, DesktopPrinting>::get();
}

void Printing::setInstance(std::unique_ptr<Printing> printing) {
    Replaceable<Printing, DesktopPrinting>::replace(std::move(printing));
}

}  // namespace platform
