#pragma once

#include <QPointer>
#include <QString>
#include <memory>

class QProcess;
class QWidget;

namespace platform {

class HelpWindow;

// The help viewer, with exactly its two commands. setInstance() lets tests put a recorder in
// place of the desktop's viewer.
class HelpViewer {
public:
    static constexpr int kCommandQuit = 2;
    static constexpr int kCommandContents = 3;
    // The data value sent with both commands.
    static constexpr int kCommandData = 1;

    virtual ~HelpViewer() = default;

    // Show the contents of the help file (command 3, data 1), owned by the given window.
    virtual void contents(QWidget* owner, const QString& helpFile) = 0;
    // Tell the viewer to quit for the help file (command 2, data 1).
    virtual void quit(const QString& helpFile) = 0;

    static HelpViewer& instance();
    // Puts a viewer in place of the desktop's; nullptr brings the desktop's viewer back.
    static void setInstance(std::unique_ptr<HelpViewer> viewer);
};

// The viewer of the help file.
//
// A help document (HTML, or Markdown when it holds no markup) is shown in a small window of the
// program's own (HelpWindow), owned by the given window: contents opens it at the document's top,
// or brings it forward when it is already open; quit closes it.
//
// A file in the original binary help format (recognised by its signature) goes to the desktop's
// viewer: the program that the desktop opens files of the help file's type with. contents starts
// that program on the file and keeps it as a child process, so that quit can close it again.
// A missing file or a desktop without a program for its type shows nothing.
// On Linux the program is found as the desktop does it: the file's type by its name, the
// desktop's default application for that type ("xdg-mime query default"), and the Exec line of
// that application's .desktop file. The file is passed as an argument, never through a shell.
class DesktopHelpViewer : public HelpViewer {
public:
    DesktopHelpViewer();
    ~DesktopHelpViewer() override;

    void contents(QWidget* owner, const QString& helpFile) override;
    void quit(const QString& helpFile) override;

    // Whether the program that contents started is still running.
    bool viewerRunning() const;
    // The window that shows a help document; nullptr when none is open.
    HelpWindow* documentWindow() const;

    // Whether the file begins with the signature of the original binary help format.
    static bool isBinaryHelpFile(const QString& helpFile);

private:
    void showDocument(QWidget* owner, const QString& helpFile);
    void closeDocument();
    void stopViewer();

    std::unique_ptr<QProcess> viewer_;
    QString viewerFile_;
    QPointer<HelpWindow> document_;
    QString documentFile_;
};

}  // namespace platform
