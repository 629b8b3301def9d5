#pragma once

#include <memory>

#include "widgets/ModelessDialog.h"

class MainWindow;

namespace Ui {
class OptionsDialog;
}

// The options dialog: whether the main window stays in front (written to the settings file at
// once), the lock on adding and deleting items, the memo's font and its background colour. The
// memo's look comes from the main window as a value and goes back to it as one.
//
// The controls come from resources/forms/OptionsDialog.ui and carry their names as object names
// (stayInFrontCheck, lockCheck, memoGroup, fontButton, backColorButton, closeButton); they are its
// own. It has no default button and no cancel button.
class OptionsDialog : public ModelessDialog {
    Q_OBJECT
public:
    explicit OptionsDialog(MainWindow* mainWindow);
    ~OptionsDialog() override;

    // --- Handlers ----------------------------------------------------------------------------
    void onStayInFrontToggled();  // runs whenever stayInFrontCheck changes its state
    void onLockToggled();         // runs whenever lockCheck changes its state
    void onStayInFrontKeyRelease(QKeyEvent* event);
    void onLockKeyRelease(QKeyEvent* event);
    void chooseMemoFont();
    void chooseMemoBackColor();
    void onCloseClicked();

protected:
    void onShowing() override;
    void onActivated() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::unique_ptr<Ui::OptionsDialog> ui_;
    MainWindow* const mainWindow_;
};
