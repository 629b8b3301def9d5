#include "widgets/ModelessDialog.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QWindow>

#include "widgets/DialogOwner.h"
#include "widgets/EscapeOnRelease.h"

ModelessDialog::ModelessDialog(DialogOwner* owner)
    // No parent widget: a child window would be disabled together with the main window.
    : QDialog(nullptr), owner_(owner) {
    setModal(false);
}

void ModelessDialog::finishSetup(QAbstractButton* closeButton) {
    closeButton_ = closeButton;
    setFixedSize(size());
    setSizeGripEnabled(false);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);

    // Enter is handled by keyPressEvent: QDialog would otherwise make the first push button the
    // default at the showing and let every focused button take the default's place.
    for (QPushButton* button : findChildren<QPushButton*>())
        button->setAutoDefault(false);

    // The subclasses watch the events of the dialog and of every control (their eventFilter).
    installEventFilter(this);
    for (QWidget* child : findChildren<QWidget*>())
        child->installEventFilter(this);
    new EscapeOnRelease(this, [this](const QKeyEvent& release) { onEscapeReleased(release); });
}

void ModelessDialog::showDialog() {
    placeOnFirstShowing();
    // Kept above the main window by the window system, without being its child widget.
    create();
    if (QWindow* window = windowHandle())
        window->setTransientParent(owner_->ownerWindow()->window()->windowHandle());
    show();
    raise();
    activateWindow();
}

void ModelessDialog::placeOnFirstShowing() {
    if (placed_)
        return;
    placed_ = true;
    QScreen* screen = owner_->ownerWindow()->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    QRect frame = frameGeometry();
    frame.moveCenter(screen->geometry().center());
    move(frame.topLeft());
}

void ModelessDialog::disableMainWindow() {
    owner_->setOwnerEnabled(false);
}

void ModelessDialog::recordFrontState() {
    frontState_ =
        owner_->staysInFront() ? storage::FrontState::InFront : storage::FrontState::Normal;
}

void ModelessDialog::setMainWindowNormal() {
    if (!owner_->staysInFront())
        return;
    owner_->setStaysInFront(false);
    // The window system may hand the focus to the main window when its flags change; the
    // dialog takes it back (which is no new activation of the dialog).
    raise();
    activateWindow();
}

void ModelessDialog::closeDialog() {
    owner_->setOwnerEnabled(true);
    owner_->setStaysInFront(frontState_ == storage::FrontState::InFront);
    activationPending_ = false;
    hide();
    owner_->dialogClosed();
}

void ModelessDialog::reject() {
    if (isVisible())
        closeDialog();
}

bool ModelessDialog::event(QEvent* event) {
    // The first activation after each showing is the dialog's activation; returning from a
    // message box or a common dialog that the dialog opened is none.
    if (event->type() == QEvent::WindowActivate && activationPending_) {
        activationPending_ = false;
        const bool result = QDialog::event(event);
        onActivated();
        return result;
    }
    return QDialog::event(event);
}

void ModelessDialog::showEvent(QShowEvent* event) {
    // A spontaneous show is the window system's (for instance restoring a minimised window).
    if (!event->spontaneous()) {
        activationPending_ = true;
        onShowing();
    }
    QDialog::showEvent(event);
}

void ModelessDialog::closeEvent(QCloseEvent* event) {
    // The title bar's close box: the dialog hides itself as part of closeDialog.
    if (!isVisible()) {
        event->accept();
        return;
    }
    closeDialog();
    event->ignore();
}

void ModelessDialog::keyPressEvent(QKeyEvent* event) {
    // Escape closes the dialog on its release (onEscapeReleased), not on its press.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    // Enter on a focused button clicks that button. Elsewhere, Enter without Shift, Ctrl and
    // Alt clicks the default button, if there is one (QDialog does that).
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (auto* button = qobject_cast<QPushButton*>(focusWidget())) {
            event->accept();
            button->click();
            return;
        }
    }
    QDialog::keyPressEvent(event);
}

void ModelessDialog::onEscapeReleased(const QKeyEvent& release) {
    if (!(release.modifiers() & Qt::AltModifier) && closeButton_)
        closeButton_->click();
}
