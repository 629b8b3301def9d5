#pragma once

#include <QString>
#include <QStringList>
#include <memory>

class QPrinter;
class QWidget;

namespace platform {

// The printer that serves as the default: the desktop's default printer, or, when printers are
// installed but none is marked as the default, the first of them; empty when none is installed.
QString DefaultPrinterName(const QString& desktopDefault, const QStringList& installed);

// The desktop's printers: whether there is a default printer, and the modal print dialog.
// setInstance() lets tests answer the dialog themselves and print into a PDF file.
class Printing {
public:
    virtual ~Printing() = default;

    virtual bool hasDefaultPrinter() const = 0;

    // Shows the print dialog, without the choices of printing to a file, of a page range and of
    // a selection. Returns the chosen printer, set up as the user left it, or nullptr when the
    // user cancelled.
    virtual std::unique_ptr<QPrinter> choosePrinter(QWidget* parent) = 0;

    static Printing& instance();
    // Puts a printing layer in place of the desktop's; nullptr brings the desktop's back.
    static void setInstance(std::unique_ptr<Printing> printing);
};

}  // namespace platform
