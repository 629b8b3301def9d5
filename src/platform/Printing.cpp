#include "platform/Printing.h"
#include "platform/Replaceable.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibrary>
#include <QPagedPaintDevice>

namespace platform {
namespace {

// The layer in place of a print module that cannot be loaded: no printer is installed.
class NoPrinting : public Printing {
public:
    bool hasDefaultPrinter() const override { return false; }
    std::unique_ptr<QPagedPaintDevice> choosePrinter(QWidget*, const QString&) override {
        return nullptr;
    }
};

std::unique_ptr<Printing> LoadModule(const QString& path) {
    // An absolute path: the loader looks in its folder only, never in the current folder or a
    // folder of the library search path. A loaded module is never unloaded, since the layer and
    // the printers it makes run its code.
    QLibrary library(path);
    const auto entry =
        reinterpret_cast<PenokaPrintModuleEntry>(library.resolve(PENOKA_PRINT_MODULE_ENTRY));
    if (!entry) {
        const bool loaded = library.isLoaded();
        qWarning("The print module %s cannot be used: %s", qUtf8Printable(path),
                 loaded ? "it has no entry point " PENOKA_PRINT_MODULE_ENTRY
                        : qUtf8Printable(library.errorString()));
        // Nothing of a library without the entry point is in use.
        if (loaded)
            library.unload();
        return std::make_unique<NoPrinting>();
    }
    std::unique_ptr<Printing> printing(entry());
    return printing ? std::move(printing) : std::make_unique<NoPrinting>();
}

// The layer of a print module, loaded when it is first asked anything.
class ModulePrinting : public Printing {
public:
    explicit ModulePrinting(QString path) : path_(std::move(path)) {}

    bool hasDefaultPrinter() const override { return loaded().hasDefaultPrinter(); }

    std::unique_ptr<QPagedPaintDevice> choosePrinter(QWidget* parent,
                                                     const QString& jobTitle) override {
        return loaded().choosePrinter(parent, jobTitle);
    }

private:
    Printing& loaded() const {
        if (!loaded_)
            loaded_ = LoadModule(path_);
        return *loaded_;
    }

    QString path_;
    mutable std::unique_ptr<Printing> loaded_;
};

// The desktop's printers, through the print module in the program file's folder; never one found
// through the current folder or a search path.
class DesktopPrinting : public ModulePrinting {
public:
    DesktopPrinting()
        : ModulePrinting(
              QDir(QCoreApplication::applicationDirPath()).filePath(PrintModuleFileName())) {}
};

}  // namespace

Printing& Printing::instance() {
    return Replaceable<Printing, DesktopPrinting>::get();
}

void Printing::setInstance(std::unique_ptr<Printing> printing) {
    Replaceable<Printing, DesktopPrinting>::replace(std::move(printing));
}

QString PrintModuleFileName() {
    return QStringLiteral("penoka-print.so");
}

std::unique_ptr<Printing> PrintingFromModule(const QString& path) {
    return std::make_unique<ModulePrinting>(path);
}

}  // namespace platform
