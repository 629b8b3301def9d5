#include "forms/OptionsDialog.h"

#include "ui_OptionsDialog.h"

#include <QColorDialog>
#include <QKeyEvent>

#include "forms/MainWindow.h"
#include "platform/MessageBox.h"
#include "platform/WindowSystem.h"
#include "storage/Cp932.h"
#include "storage/Settings.h"
#include "widgets/ErrorDisplay.h"
#include "widgets/EscapeOnRelease.h"
#include "widgets/FontColorDialog.h"
#include "widgets/MemoEdit.h"

namespace {

// Style bits as the settings keep them: 1 bold, 2 italic, 4 underline, 8 strike-out.
constexpr int kBold = 1, kItalic = 2, kUnderline = 4, kStrikeOut = 8;
constexpr int kFontStyleBits = kBold | kItalic | kUnderline | kStrikeOut;

int StyleOf(const QFont& font) {
    return (font.bold() ? kBold : 0) | (font.italic() ? kItalic : 0) |
           (font.underline() ? kUnderline : 0) | (font.strikeOut() ? kStrikeOut : 0);
}

storage::ColorValue ColorValueOf(const QColor& color) {
    return storage::ColorValue(color.red() | color.green() << 8 | color.blue() << 16);
}

bool IsEnterKey(const QKeyEvent* event) {
    return event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
}

}  // namespace

OptionsDialog::OptionsDialog(MainWindow* mainWindow)
    : ModelessDialog(mainWindow),
      ui_(std::make_unique<Ui::OptionsDialog>()),
      mainWindow_(mainWindow) {
    ui_->setupUi(this);
    QFont font(QStringLiteral("ＭＳ Ｐゴシック"));
    font.setPixelSize(12);
    setFont(font);

    // A box's click handling runs whenever its state changes: mouse, Space, or the program.
    connect(ui_->stayInFrontCheck, &QCheckBox::toggled, this, &OptionsDialog::onStayInFrontToggled);
    connect(ui_->lockCheck, &QCheckBox::toggled, this, &OptionsDialog::onLockToggled);
    connect(ui_->fontButton, &QPushButton::clicked, this, &OptionsDialog::chooseMemoFont);
    connect(ui_->backColorButton, &QPushButton::clicked, this, &OptionsDialog::chooseMemoBackColor);
    connect(ui_->closeButton, &QPushButton::clicked, this, &OptionsDialog::onCloseClicked);

    finishSetup(ui_->closeButton);
}

OptionsDialog::~OptionsDialog() = default;

// --- Protocol --------------------------------------------------------------------------------

void OptionsDialog::onShowing() {
    disableMainWindow();
    // Where the desktop keeps no window in front, the option says so.
    ui_->stayInFrontCheck->setToolTip(
        platform::WindowSystem::instance().keepsWindowsInFront()
            ? QString()
            : QStringLiteral("このﾃﾞｽｸﾄｯﾌﾟでは、ﾌｫｰﾑを常に前面に出すことはできません"));
}

void OptionsDialog::onActivated() {
    recordFrontState();
    // May run onStayInFrontToggled, which writes "前面". When that write fails, the error is shown
    // and the activation still goes on: the close must find the main window in a state it can undo.
    ui_->stayInFrontCheck->setChecked(frontState_ == storage::FrontState::InFront);
    // The buttons' own state: the whole main window is disabled while the dialog is open.
    ui_->lockCheck->setChecked(mainWindow_->isLocked());
    setMainWindowNormal();
}

bool OptionsDialog::eventFilter(QObject* watched, QEvent* event) {
    if (ModelessDialog::eventFilter(watched, event))
        return true;
    if (event->type() == QEvent::KeyRelease) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (watched == ui_->stayInFrontCheck && IsEnterKey(key) && !key->isAutoRepeat()) {
            onStayInFrontKeyRelease(key);
            return true;
        }
        if (watched == ui_->lockCheck && IsEnterKey(key) && !key->isAutoRepeat()) {
            onLockKeyRelease(key);
            return true;
        }
    }
    return false;
}

// --- The boxes -------------------------------------------------------------------------------

void OptionsDialog::onStayInFrontToggled() {
    // The flag takes the new state before the write, so the main window follows the box at the
    // close even when the settings file cannot be written.
    frontState_ = ui_->stayInFrontCheck->isChecked() ? storage::FrontState::InFront
                                                     : storage::FrontState::Normal;
    ShowingErrors(this,
                  [this] { storage::SaveFrontState(mainWindow_->dataFolder(), frontState_); });
}

void OptionsDialog::onLockToggled() {
    mainWindow_->setLocked(ui_->lockCheck->isChecked());
}

void OptionsDialog::onStayInFrontKeyRelease(QKeyEvent* event) {
    if (IsEnterKey(event))
        ui_->stayInFrontCheck->setChecked(!ui_->stayInFrontCheck->isChecked());
}

void OptionsDialog::onLockKeyRelease(QKeyEvent* event) {
    if (IsEnterKey(event))
        ui_->lockCheck->setChecked(!ui_->lockCheck->isChecked());
}

// --- Font and colour -------------------------------------------------------------------------

void OptionsDialog::chooseMemoFont() {
    storage::MemoLook look = mainWindow_->memoLook();
    QFont memoFont = mainWindow_->memoFont();
    memoFont.setFamily(cp932::Decode(look.fontName));
    if (look.fontSize > 0)
        memoFont.setPointSize(look.fontSize);
    memoFont.setBold(look.fontStyle & kBold);
    memoFont.setItalic(look.fontStyle & kItalic);
    memoFont.setUnderline(look.fontStyle & kUnderline);
    memoFont.setStrikeOut(look.fontStyle & kStrikeOut);

    FontColorDialog dialog(this);
    dialog.setCurrentFont(memoFont);
    dialog.setCurrentColor(look.fontColor);
    if (dialog.exec() == QDialog::Accepted) {
        const QFont chosen = dialog.currentFont();
        look.fontName = cp932::Encode(chosen.family());
        if (chosen.pointSize() > 0)
            look.fontSize = chosen.pointSize();
        // Bits 4 to 7 of the style mean nothing to the font and travel along unchanged.
        look.fontStyle = (look.fontStyle & ~kFontStyleBits) | StyleOf(chosen);
        look.fontColor = dialog.currentColor();
        mainWindow_->setMemoLook(look);
    }
    // After a cancel these are the memo's own.
    mainWindow_->listFollowsMemoFont();
}

void OptionsDialog::chooseMemoBackColor() {
    storage::MemoLook look = mainWindow_->memoLook();
    QColorDialog dialog(ToQColor(look.backColor), this);
    dialog.setOption(QColorDialog::DontUseNativeDialog);
    // Escape closes the colour dialog alone: its release never reaches this dialog.
    new EscapeOnRelease(&dialog);
    if (dialog.exec() == QDialog::Accepted) {
        look.backColor = ColorValueOf(dialog.selectedColor());
        mainWindow_->setMemoLook(look);
    }
    // After a cancel this is the memo's own.
    mainWindow_->listFollowsMemoBackColor();
}

void OptionsDialog::onCloseClicked() {
    closeDialog();
}
