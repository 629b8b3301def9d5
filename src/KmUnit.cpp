/*
 * Runs the dialog that adds an item or renames the current one, leaving the work on the files to
 * the main window. A typed name passes two gates: each key goes through the typing filter, and the
 * whole field through AcceptedName when a button is pressed, since text can be unfit in ways no
 * single key shows. An accepted name goes to frmPenoka and the dialog closes; a refused one is
 * explained, and its field is emptied and focused. The focused field decides which button is the
 * default.
 */
#include "KmUnit.h"

#include "ui_KmUnit.h"

#include <QKeyEvent>

#include <algorithm>

#include "PENUnit.h"
#include "platform/MessageBox.h"
#include "platform/Pictures.h"
#include "storage/Cp932.h"
#include "storage/ItemFiles.h"
#include "widgets/ErrorDisplay.h"

const QString TKmset::kForbiddenTypedMessage = QStringLiteral("「\\/:.,;*?\"<>|」は使用できません");
const QString TKmset::kRefusedNameMessage =
    QStringLiteral("空白、同名項目、又は「\\/.:,;*?\"<>|」が使われています。");
const QString TKmset::kTooLongNameMessage = QStringLiteral("項目名が長すぎます。");

namespace {

// Sized in pixels, not points, so the text does not grow with the screen's resolution while the
// layout stays as it is.
QFont FormFont(int pixelSize) {
    QFont font(QStringLiteral("ＭＳ Ｐゴシック"));
    font.setPixelSize(pixelSize);
    return font;
}

// Only the character itself matches: ":" is refused, while its full-width form "：" passes.
bool IsForbiddenNameChar(QChar c) {
    for (const char forbidden : storage::ForbiddenNameChars) {
        if (c == QLatin1Char(forbidden))
            return true;
    }
    return false;
}

}  // namespace

// setupUi creates the controls, so it must come before the looks, the filters and the connections
// that use them. The main window is only referred to, not owned.
TKmset::TKmset(TfrmPenoka* mainWindow)
    : ModelessDialog(mainWindow), ui(std::make_unique<Ui::TKmset>()), frmPenoka(mainWindow) {
    ui->setupUi(this);
    setUpLooks();

    ui->edKmk->setTypingFilter([this](QChar key) { return edKmkKeyPress(key); });
    ui->edKmk2->setTypingFilter([this](QChar key) { return edKmk2KeyPress(key); });
    connect(ui->BitBtn1, &QPushButton::clicked, this, &TKmset::BitBtn1Click);
    connect(ui->BitBtn4, &QPushButton::clicked, this, &TKmset::BitBtn4Click);
    connect(ui->Button3, &QPushButton::clicked, this, &TKmset::Button3Click);

    finishSetup(ui->Button3);
}

TKmset::~TKmset() = default;

// The focus is set after the dialog is shown, so that it ends in this field whatever showing did
// with it.
void TKmset::showForAdding() {
    showDialog();
    ui->edKmk->setFocus();
}

void TKmset::setUpLooks() {
    setFont(FormFont(12));
    for (QLabel* heading : {ui->Label1, ui->Label2, ui->Label3, ui->Label4})
        heading->setFont(FormFont(27));
    // The grey copies lie 4 pixels right and down under the black ones: a drop shadow.
    for (QLabel* shadow : {ui->Label2, ui->Label4}) {
        QPalette palette = shadow->palette();
        palette.setColor(QPalette::WindowText, QColor(128, 128, 128));
        shadow->setPalette(palette);
    }
    for (QLabel* heading : {ui->Label1, ui->Label3}) {
        QPalette palette = heading->palette();
        palette.setColor(QPalette::WindowText, Qt::black);
        heading->setPalette(palette);
    }
    // The texts may be wider in the fonts at hand than the places laid out for them.
    for (QLabel* label : {ui->Label1, ui->Label2, ui->Label3, ui->Label4, ui->Label5})
        label->resize(std::max(label->width(), label->sizeHint().width()), label->height());
    // So may the buttons' texts with their margins: a wider button keeps its right edge.
    for (QPushButton* button : {ui->BitBtn1, ui->BitBtn4, ui->Button3}) {
        // QRect::right() is left + width - 1, hence the + 1 below. A button at 100 with width 75
        // has right() 174; if its hint is 90 wide, it moves to 174 + 1 - 90 = 85 and still ends at
        // 175.
        const QSize hint = button->sizeHint();
        const QRect place = button->geometry();
        const int width = std::max(place.width(), hint.width());
        const int height = std::max(place.height(), hint.height());
        button->setGeometry(place.right() + 1 - width, place.top(), width, height);
    }
    const QIcon tick = platform::ToolIcon(QStringLiteral(":/icons/ok.xpm"),
                                          QStringLiteral(":/icons/ok_disabled.xpm"));
    ui->BitBtn1->setIcon(tick);
    ui->BitBtn4->setIcon(tick);
}

// --- Name rules ------------------------------------------------------------------------------

QByteArray TKmset::TrimmedName(const QByteArray& fieldBytes) {
    qsizetype begin = 0;
    qsizetype end = fieldBytes.size();
    // The cast matters where char is signed: the bytes of Japanese characters from 0x80 up would
    // be negative and be trimmed as blanks. A field of blanks only ends with begin == end and
    // gives an empty name.
    while (begin < end && uchar(fieldBytes[begin]) <= 0x20)
        ++begin;
    while (end > begin && uchar(fieldBytes[end - 1]) <= 0x20)
        --end;
    return fieldBytes.mid(begin, end - begin);
}

// Tests the field in steps and returns the trimmed name only when all pass. The empty name is
// refused before the file checks, so they are never asked about it.
std::optional<QByteArray> TKmset::AcceptedName(const QString& baseFolder,
                                               const QByteArray& fieldBytes) {
    const QByteArray name = TrimmedName(fieldBytes);
    if (storage::NameHasForbiddenChar(fieldBytes))
        return std::nullopt;
    if (name.isEmpty())
        return std::nullopt;
    if (storage::ItemExists(baseFolder, name))
        return std::nullopt;
    // A name the file system cannot take is refused now, not at a later save.
    if (!storage::ItemNameFits(name))
        return std::nullopt;
    return name;
}

QString TKmset::RefusalMessage(const QByteArray& fieldBytes) {
    const QByteArray name = TrimmedName(fieldBytes);
    // Repeats the checks of AcceptedName except the one for an existing item, for which it has no
    // folder. The two must be kept in step, or the message no longer fits the refusal.
    const bool onlyTooLong = !storage::NameHasForbiddenChar(fieldBytes) && !name.isEmpty() &&
                             !storage::ItemNameFits(name);
    return onlyTooLong ? kTooLongNameMessage : kRefusedNameMessage;
}

bool TKmset::edKmkKeyPress(QChar key) {
    if (!IsForbiddenNameChar(key))
        return true;
    platform::MessageBox::warning(this, kForbiddenTypedMessage);
    return false;
}

bool TKmset::edKmk2KeyPress(QChar key) {
    return edKmkKeyPress(key);
}

// --- Protocol --------------------------------------------------------------------------------

void TKmset::FormShow() {
    // The upper case is for display only. The rename takes the new name alone and never reads this
    // field back.
    ui->Edit1->setText(cp932::Decode(frmPenoka->currentItem()).toUpper());
    disableMainWindow();
}

void TKmset::FormActivate() {
    recordFrontFlag();
    setMainWindowNormal();
}

void TKmset::edKmkEnter() {
    // The other button gives up the default first, so that Enter acts on the half of the dialog
    // being typed in.
    ui->BitBtn4->setDefault(false);
    ui->BitBtn1->setDefault(true);
}

void TKmset::edKmk2Enter() {
    ui->BitBtn1->setDefault(false);
    ui->BitBtn4->setDefault(true);
}

// Only watches the focus: the event is still passed to the base class, whose answer is returned,
// so the field receives it as usual.
bool TKmset::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusIn) {
        if (watched == ui->edKmk)
            edKmkEnter();
        else if (watched == ui->edKmk2)
            edKmk2Enter();
    }
    return ModelessDialog::eventFilter(watched, event);
}

// --- Commands --------------------------------------------------------------------------------

void TKmset::refuseName(NameEdit* field) {
    // The message is worked out from the field's bytes, so it must come before the field is
    // cleared.
    platform::MessageBox::warning(this, RefusalMessage(field->bytes()));
    field->clear();
    field->setFocus();
}

// Saves the memo, checks the name, then adds the item. If saving fails, the dialog stays open with
// the typed name still in its field; if adding fails, it stays open with the field already
// emptied.
void TKmset::BitBtn1Click() {
    // The memo's text is kept first, also when the name is then refused.
    if (!ShowingErrors(this, [&] { frmPenoka->saveModifiedMemo(); }))
        return;

    const std::optional<QByteArray> name =
        AcceptedName(frmPenoka->baseFolder(), ui->edKmk->bytes());
    if (!name) {
        refuseName(ui->edKmk);
        return;
    }
    // The name was copied out above, so clearing the field does not affect the call below.
    ui->edKmk->clear();
    if (!ShowingErrors(this, [&] { frmPenoka->addItem(*name); }))
        return;
    FormClose();
}

void TKmset::BitBtn4Click() {
    // The memo is not saved: its newer text goes under the new name at the next save.
    if (const std::optional<QByteArray> name =
            AcceptedName(frmPenoka->baseFolder(), ui->edKmk2->bytes())) {
        frmPenoka->renameCurrentItem(*name);
        FormClose();
    } else {
        refuseName(ui->edKmk2);
    }
    // refuseName has already emptied the field; this is for the accepted name, which would
    // otherwise still stand there when the dialog is next shown.
    ui->edKmk2->clear();
}

// Leaves the upper field empty and focused before closing; neither the memo nor an item is
// touched.
void TKmset::Button3Click() {
    ui->edKmk->clear();
    ui->edKmk->setFocus();
    FormClose();
}
