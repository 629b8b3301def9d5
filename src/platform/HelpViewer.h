#pragma once

#include <QString>
#include <memory>

class QWidget;

namespace platform {

// The help viewer, with exactly its two commands. setInstance() lets tests put a recorder in
// place of the desktop's viewer.
class HelpViewer {
public:
    static constexpr int kCommandQuit = 2;
    static constexpr int kCommandContents = 3;

    virtual ~HelpViewer() = default;

    // Show the contents of the help file (command 3, data 1), owned by the given window.
    virtual void contents(QWidget* owner, const QString& helpFile) = 0;
    // Tell the viewer to quit for the help file (command 2, data 1).
    virtual void quit(const QString& helpFile) = 0;

    static HelpViewer& instance();
    static void setInstance(std::unique_ptr<HelpViewer> viewer);
};

}  // namespace platform
