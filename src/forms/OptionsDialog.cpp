#include "forms/OptionsDialog.h"

#include "ui_OptionsDialog.h"

#include <QColorDialog>
#include <QKeyEvent>

#include "forms/MainWindow.h"
#include "platform/MessageBox.h"
#include "storage/Cp932.h"
#include "storage/Settings.h"
#include "widgets/ErrorDisplay.h"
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

TForm2::TForm2(TfrmPenoka* mainWindow)
    : ModelessDialog(mainWindow),
      ui(std::make_unique<Ui::TForm2>()),
      frmPenoka(mainWindow),
      memoSettings(*mainWindow) {
    ui->setupUi(this);
    QFont font(QStringLiteral("ＭＳ Ｐゴシック"));
    font.setPixelSize(12);
    setFont(font);

    // A box's click handling runs whenever its state changes: mouse, Space, or the program.
    connect(ui->chZen, &QCheckBox::toggled, this, &TForm2::chZenClick);
    connect(ui->chLock, &QCheckBox::toggled, this, &TForm2::chLockClick);
    connect(ui->Button1, &QPushButton::clicked, this, &TForm2::Button1Click);
    connect(ui->Button2, &QPushButton::clicked, this, &TForm2::Button2Click);
    connect(ui->Button3, &QPushButton::clicked, this, &TForm2::Button3Click);

    finishSetup(ui->Button3);
}

TForm2::~TForm2() = default;

// --- Protocol --------------------------------------------------------------------------------

void TForm2::FormShow() {
    disableMainWindow();
}

void TForm2::FormActivate() {
    recordFrontFlag();
    // May run chZenClick, which writes "前面". When that write fails, the error is shown and
    // the activation still goes on: the close must find the main window in a state it can undo.
    ui->chZen->setChecked(FrontFlag == 1);
    // The buttons' own state: the whole main window is disabled while the dialog is open.
    ui->chLock->setChecked(frmPenoka->isLocked());
    setMainWindowNormal();
}

bool TForm2::eventFilter(QObject* watched, QEvent* event) {
    if (ModelessDialog::eventFilter(watched, event))
        return true;
    if (event->type() == QEvent::KeyRelease) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (watched == ui->chZen && IsEnterKey(key) && !key->isAutoRepeat()) {
            chZenKeyUp(key);
            return true;
        }
        if (watched == ui->chLock && IsEnterKey(key) && !key->isAutoRepeat()) {
            chLockKeyUp(key);
            return true;
        }
    }
    return false;
}

// --- The boxes -------------------------------------------------------------------------------

void TForm2::chZenClick() {
    // The flag takes the new state before the write, so the main window follows the box at the
    // close even when the settings file cannot be written.
    FrontFlag = ui->chZen->isChecked() ? 1 : 2;
    ShowingErrors(this, [this] { storage::SaveFrontFlag(frmPenoka->baseFolder(), FrontFlag); });
}

void TForm2::chLockClick() {
    frmPenoka->setLocked(ui->chLock->isChecked());
}

void TForm2::chZenKeyUp(QKeyEvent* event) {
    if (IsEnterKey(event))
        ui->chZen->setChecked(!ui->chZen->isChecked());
}

void TForm2::chLockKeyUp(QKeyEvent* event) {
    if (IsEnterKey(event))
        ui->chLock->setChecked(!ui->chLock->isChecked());
}

// --- Font and colour -------------------------------------------------------------------------

void TForm2::Button1Click() {
    QFont memoFont = frmPenoka->memoFont();
    memoFont.setFamily(cp932::Decode(memoSettings.memoFontName()));
    if (memoSettings.memoFontSize() > 0)
        memoFont.setPointSize(memoSettings.memoFontSize());
    const int memoStyle = memoSettings.memoFontStyle();
    memoFont.setBold(memoStyle & kBold);
    memoFont.setItalic(memoStyle & kItalic);
    memoFont.setUnderline(memoStyle & kUnderline);
    memoFont.setStrikeOut(memoStyle & kStrikeOut);

    FontColorDialog dialog(this);
    dialog.setCurrentFont(memoFont);
    dialog.setCurrentColor(memoSettings.memoFontColor());
    if (dialog.exec() == QDialog::Accepted) {
        const QFont chosen = dialog.currentFont();
        memoSettings.setMemoFontName(cp932::Encode(chosen.family()));
        if (chosen.pointSize() > 0)
            memoSettings.setMemoFontSize(chosen.pointSize());
        // Bits 4 to 7 of the style mean nothing to the font and travel along unchanged.
        memoSettings.setMemoFontStyle((memoStyle & ~kFontStyleBits) | StyleOf(chosen));
        memoSettings.setMemoFontColor(dialog.currentColor());
    }
    // After a cancel these are the memo's own.
    frmPenoka->listFollowsMemoFont();
}

void TForm2::Button2Click() {
    QColorDialog dialog(ToQColor(memoSettings.memoBackColor()), this);
    dialog.setOption(QColorDialog::DontUseNativeDialog);
    if (dialog.exec() == QDialog::Accepted)
        memoSettings.setMemoBackColor(ColorValueOf(dialog.selectedColor()));
    // After a cancel this is the memo's own.
    frmPenoka->listFollowsMemoBackColor();
}

void TForm2::Button3Click() {
    FormClose();
}
