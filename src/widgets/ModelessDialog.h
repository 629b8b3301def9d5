#pragma once

#include <QDialog>

#include "storage/Settings.h"

class DialogOwner;
class QAbstractButton;
class QKeyEvent;

// The common behaviour of the item dialog and the options dialog.
//
// Such a dialog is a window of its own (not a child of the main window, which is disabled while
// the dialog is visible), with a fixed size and a close box as its only title-bar button. It
// opens centred on the screen the first time and afterwards where it was last. Closing only
// hides it, so its controls keep their state.
//
// The protocol with the main window (the dialog's owner, see DialogOwner):
//  - onShowing, before the dialog becomes visible: the dialog disables the main window;
//  - onActivated, once per showing, when the dialog first takes the focus: the main window's
//    stay-in-front state goes into frontState() and the main window is set to normal. Coming back
//    from a message box or a common dialog is no new activation;
//  - closeDialog, on every way of closing (the dialog's buttons, Escape, the title bar's close
//    box): the main window is enabled and takes its stay-in-front state from frontState(), the
//    dialog hides, and the main window takes the focus and runs its activation handling.
//
// Escape acts on release only, without Alt, by clicking the dialog's close button; its press closes
// nothing, and a release whose press the dialog did not see (an input method used it to cancel a
// composition) closes nothing either (EscapeOnRelease).
class ModelessDialog : public QDialog {
    Q_OBJECT
public:
    // Whether the main window stays in front, recorded at the activation.
    storage::FrontState frontState() const { return frontState_; }

    // Shows the dialog modeless and asks for the focus.
    void showDialog();

    // The close of every path.
    void closeDialog();

    // True between the showing and the dialog's first activation after it.
    bool activationPending() const { return activationPending_; }

protected:
    explicit ModelessDialog(DialogOwner* owner);

    // Call at the end of the subclass's constructor, once its controls exist: fixes the client
    // size, sets the window flags and has the dialog's eventFilter see the events of every
    // control. The release of Escape clicks closeButton.
    void finishSetup(QAbstractButton* closeButton);

    // The handlers of the protocol that differ between the dialogs.
    virtual void onShowing() = 0;
    virtual void onActivated() = 0;
    // The release of Escape in the dialog whose press it saw, before the focused control sees it:
    // without Alt it clicks the close button.
    void onEscapeReleased(const QKeyEvent& release);

    // Steps the handlers above are made of.
    void disableMainWindow();
    void recordFrontState();
    void setMainWindowNormal();

    // The main window's stay-in-front state as recorded at the activation; the close restores it.
    storage::FrontState frontState_ = storage::FrontState::Normal;

    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

public slots:
    // Every other way the toolkit has of closing a dialog runs the same close.
    void reject() override;

private:
    void placeOnFirstShowing();

    DialogOwner* const owner_;
    QAbstractButton* closeButton_ = nullptr;

    bool placed_ = false;
    bool activationPending_ = false;
};
