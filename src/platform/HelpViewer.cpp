#include "platform/HelpViewer.h"

namespace platform {
namespace {

class NoViewer : public HelpViewer {
public:
    void contents(QWidget*, const QString&) override {}
    void quit(const QString&) override {}
};

std::unique_ptr<HelpViewer>& current() {
    static std::unique_ptr<HelpViewer> viewer = std::make_unique<NoViewer>();
    return viewer;
}

}  // namespace

HelpViewer& HelpViewer::instance() {
    return *current();
}

void HelpViewer::setInstance(std::unique_ptr<HelpViewer> viewer) {
    current() = std::move(viewer);
}

}  // namespace platform
