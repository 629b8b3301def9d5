#pragma once

class QWidget;

// The window that opens a modeless dialog (see ModelessDialog) and is disabled while the dialog
// is up: what the dialog's protocol needs of it.
class DialogOwner {
public:
    // The owner's window: the dialog opens centred on its screen and is kept above it.
    virtual QWidget* ownerWindow() = 0;

    // The owner's stay-in-front state.
    virtual bool staysInFront() const = 0;
    virtual void setStaysInFront(bool inFront) = 0;

    // Disabled while the dialog is visible, enabled again at its close.
    virtual void setOwnerEnabled(bool enabled) = 0;

    // The dialog has closed: the owner takes the focus and runs its activation handling.
    virtual void dialogClosed() = 0;

protected:
    ~DialogOwner() = default;
};
