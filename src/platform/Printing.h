#pragma once

#include <QString>
#include <QStringList>
#include <memory>

class QPagedPaintDevice;
class QWidget;

namespace platform {

// The printer that serves as the default: the desktop's default printer, or, when printers are
// installed but none is marked as the default, the first of them; empty when none is installed.
inline QString DefaultPrinterName(const QString& desktopDefault, const QStringList& installed) {
    if (!desktopDefault.isEmpty())
        return desktopDefault;
    return installed.isEmpty() ? QString() : installed.first();
}

// The desktop's printers: whether there is a default printer, and the modal print dialog.
// setInstance() lets tests answer the dialog themselves and print into a PDF file.
//
// The desktop's own layer needs Qt Print Support, which the program file does not link: it lives
// in the print module (PrintModuleFileName()) beside the program file, loaded the first time
// printing is asked for. When that file is missing or is no such module, the layer knows no
// printer at all.
class Printing {
public:
    virtual ~Printing() = default;

    virtual bool hasDefaultPrinter() const = 0;

    // Shows the print dialog, with the choice of printing to a (PDF) file, without those of a
    // page range and of a selection. Returns the chosen printer (a QPrinter), set up as the user
    // left it, with jobTitle as the title of its print job, or nullptr when the user cancelled. The
    // printer may be deleted through the returned pointer: QPaintDevice's destructor is virtual,
    // and the module that made it stays loaded for the rest of the process.
    virtual std::unique_ptr<QPagedPaintDevice> choosePrinter(QWidget* parent,
                                                             const QString& jobTitle) = 0;

    static Printing& instance();
    // Puts a printing layer in place of the desktop's; nullptr brings the desktop's back.
    static void setInstance(std::unique_ptr<Printing> printing);
};

// The file name of the print module, which lies in the program file's folder.
QString PrintModuleFileName();

// The printing layer of the print module at path (an absolute file path), loaded the first time
// it is asked anything. A missing file, a file that is no loadable library and a library without
// the module's entry point give a layer without printers.
std::unique_ptr<Printing> PrintingFromModule(const QString& path);

}  // namespace platform

// The print module's entry point, looked up by this name: returns a new printing layer, which the
// caller owns and deletes (same Qt, same C++ library, hence the same allocator on both sides).
// The number in the name is the version of this interface; a module of another version is
// treated as missing.
#define PENOKA_PRINT_MODULE_ENTRY "penokaPrintingV1"
extern "C" {
using PenokaPrintModuleEntry = platform::Printing* (*)();
}
