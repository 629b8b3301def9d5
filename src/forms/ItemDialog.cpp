/*
 * Implements the dialog that adds an item under a typed name or gives the current item a new one.
 * Forbidden characters are stopped twice: key by key in the typing filters, and again over the
 * whole field when an OK button is clicked. Both OK handlers pass the field's bytes through
 * acceptedName, and only a name that comes back reaches the session, which does the work on the
 * items. Storage errors are shown through ShowingErrors, whose false result keeps the dialog open.
 * The focus decides which of the two OK buttons is the default one.
 */
#include "forms/ItemDialog.h"

#include "ui_ItemDialog.h"

#include <QKeyEvent>

#include <algorithm>

#include "platform/MessageBox.h"
#include "platform/Pictures.h"
#include "session/ItemSession.h"
#include "storage/Cp932.h"
#include "storage/ItemFiles.h"
#include "widgets/ErrorDisplay.h"

const QString ItemDialog::kForbiddenTypedMessage =
    QStringLiteral("「\\/:.,;*?\"<>|」は使用できません");
// One text for each refusal in acceptedName, so it is also what the user sees when the name does
// not fit the file system.
const QString ItemDialog::kRefusedNameMessage =
    QStringLiteral("空白、同名項目、又は「\\/.:,;*?\"<>|」が使われています。");

namespace {

// The size is in pixels, not points, so the text does not grow with the screen's dots per inch.
QFont FormFont(int pixelSize) {
    QFont font(QStringLiteral("ＭＳ Ｐゴシック"));
    font.setPixelSize(pixelSize);
    return font;
}

// Compares whole characters, not cp932 bytes: a double-byte character whose second byte is 0x5C is
// not taken for a backslash.
bool IsForbiddenNameChar(QChar c) {
    for (const char forbidden : storage::ForbiddenNameChars) {
        if (c == QLatin1Char(forbidden))
            return true;
    }
    return false;
}

}  // namespace

// The session is kept by reference and must outlive the dialog.
ItemDialog::ItemDialog(DialogOwner* owner, ItemSession& session)
    : ModelessDialog(owner), ui_(std::make_unique<Ui::ItemDialog>()), session_(session) {
    ui_->setupUi(this);
    setUpLooks();

    ui_->newNameEdit->setTypingFilter([this](QChar key) { return filterNewNameKey(key); });
    ui_->renameEdit->setTypingFilter([this](QChar key) { return filterRenameKey(key); });
    connect(ui_->addOkButton, &QPushButton::clicked, this, &ItemDialog::addTypedItem);
    connect(ui_->renameOkButton, &QPushButton::clicked, this, &ItemDialog::renameToTypedName);
    connect(ui_->closeButton, &QPushButton::clicked, this, &ItemDialog::closeWithoutAction);

    finishSetup(ui_->closeButton);
}

// Defined here, where ui_ItemDialog.h makes Ui::ItemDialog complete; the header only declares it,
// and unique_ptr needs the whole type to delete it.
ItemDialog::~ItemDialog() = default;

void ItemDialog::showForAdding() {
    showDialog();
    ui_->newNameEdit->setFocus();
}

void ItemDialog::setUpLooks() {
    setFont(FormFont(12));
    for (QLabel* heading :
         {ui_->addHeading, ui_->addHeadingShadow, ui_->renameHeading, ui_->renameHeadingShadow})
        heading->setFont(FormFont(27));
    // The grey copies lie 4 pixels right and down under the black ones: a drop shadow.
    for (QLabel* shadow : {ui_->addHeadingShadow, ui_->renameHeadingShadow}) {
        QPalette palette = shadow->palette();
        palette.setColor(QPalette::WindowText, QColor(128, 128, 128));
        shadow->setPalette(palette);
    }
    for (QLabel* heading : {ui_->addHeading, ui_->renameHeading}) {
        QPalette palette = heading->palette();
        palette.setColor(QPalette::WindowText, Qt::black);
        heading->setPalette(palette);
    }
    // The texts may be wider in the fonts at hand than the places laid out for them.
    for (QLabel* label : {ui_->addHeading, ui_->addHeadingShadow, ui_->renameHeading,
                          ui_->renameHeadingShadow, ui_->renameEditLabel})
        label->resize(std::max(label->width(), label->sizeHint().width()), label->height());
    // So may the buttons' texts with their margins: a wider button keeps its right edge.
    for (QPushButton* button : {ui_->addOkButton, ui_->renameOkButton, ui_->closeButton}) {
        const QSize hint = button->sizeHint();
        const QRect place = button->geometry();
        const int width = std::max(place.width(), hint.width());
        const int height = std::max(place.height(), hint.height());
        // QRect::right() is left + width - 1, hence the + 1. A button at left 100, 75 wide, with a
        // hint of 90 moves to 175 - 90 = 85 and still ends at pixel 174.
        button->setGeometry(place.right() + 1 - width, place.top(), width, height);
    }
    const QIcon tick = platform::ToolIcon(QStringLiteral(":/icons/ok.xpm"),
                                          QStringLiteral(":/icons/ok_disabled.xpm"));
    ui_->addOkButton->setIcon(tick);
    ui_->renameOkButton->setIcon(tick);
}

// --- Name rules ------------------------------------------------------------------------------

QByteArray ItemDialog::trimmedName(const QByteArray& fieldBytes) {
    qsizetype begin = 0;
    qsizetype end = fieldBytes.size();
    // The cast matters: where char is signed, lead bytes of double-byte characters are negative
    // and would pass as blanks. For the bytes 20 41 20, begin stops at 1 and end at 2, leaving 41;
    // a field of blanks only gives an empty name.
    while (begin < end && uchar(fieldBytes[begin]) <= 0x20)
        ++begin;
    while (end > begin && uchar(fieldBytes[end - 1]) <= 0x20)
        --end;
    return fieldBytes.mid(begin, end - begin);
}

std::optional<QByteArray> ItemDialog::acceptedName(const QString& dataFolder,
                                                   const QByteArray& fieldBytes) {
    const QByteArray name = trimmedName(fieldBytes);
    // Looks at the untrimmed field. This and the empty check come before the folder is asked about
    // the name.
    if (storage::NameHasForbiddenChar(fieldBytes))
        return std::nullopt;
    if (name.isEmpty())
        return std::nullopt;
    if (storage::ItemExists(dataFolder, name))
        return std::nullopt;
    // A name the file system cannot take is refused now, not at a later save.
    if (!storage::ItemNameFits(name))
        return std::nullopt;
    return name;
}

bool ItemDialog::filterNewNameKey(QChar key) {
    if (!IsForbiddenNameChar(key))
        return true;
    platform::MessageBox::warning(this, kForbiddenTypedMessage);
    return false;
}

bool ItemDialog::filterRenameKey(QChar key) {
    return filterNewNameKey(key);
}

// --- Protocol --------------------------------------------------------------------------------

void ItemDialog::onShowing() {
    // Upper case is for display only; the session's name keeps its spelling. Decoding comes first,
    // so that letters are changed and not the bytes of double-byte characters.
    ui_->currentNameEdit->setText(cp932::Decode(session_.currentItem()).toUpper());
    disableMainWindow();
}

void ItemDialog::onActivated() {
    recordFrontState();
    setMainWindowNormal();
}

void ItemDialog::onNewNameEditFocused() {
    // The other button gives up the default first, so the two OK buttons are not both default.
    ui_->renameOkButton->setDefault(false);
    ui_->addOkButton->setDefault(true);
}

void ItemDialog::onRenameEditFocused() {
    ui_->addOkButton->setDefault(false);
    ui_->renameOkButton->setDefault(true);
}

bool ItemDialog::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusIn) {
        if (watched == ui_->newNameEdit)
            onNewNameEditFocused();
        else if (watched == ui_->renameEdit)
            onRenameEditFocused();
    }
    // The focus event is only observed here; the base class still decides whether it goes on.
    return ModelessDialog::eventFilter(watched, event);
}

// --- Commands --------------------------------------------------------------------------------

void ItemDialog::refuseName(QLineEdit* field) {
    platform::MessageBox::warning(this, kRefusedNameMessage);
    field->clear();
    field->setFocus();
}

void ItemDialog::addTypedItem() {
    // The memo's text is kept first, also when the name is then refused.
    if (!ShowingErrors(this, [&] { session_.saveModifiedMemo(); }))
        return;

    const std::optional<QByteArray> name =
        acceptedName(session_.dataFolder(), ui_->newNameEdit->bytes());
    if (!name) {
        refuseName(ui_->newNameEdit);
        return;
    }
    // The accepted name is already held in its own variable, so the field can be emptied before
    // the item is added. If adding fails, the dialog stays open with an empty field.
    ui_->newNameEdit->clear();
    if (!ShowingErrors(this, [&] { session_.addItem(*name); }))
        return;
    closeDialog();
}

void ItemDialog::renameToTypedName() {
    // The memo is not saved: its newer text goes under the new name at the next save. A rename
    // that the folder refuses is shown, and the dialog stays.
    if (const std::optional<QByteArray> name =
            acceptedName(session_.dataFolder(), ui_->renameEdit->bytes())) {
        if (ShowingErrors(this, [&] { session_.renameCurrentItem(*name); }))
            closeDialog();
    } else {
        refuseName(ui_->renameEdit);
    }
    // Runs after success, after a failed rename and after a refusal alike, so the typed name never
    // stays in the field.
    ui_->renameEdit->clear();
}

void ItemDialog::closeWithoutAction() {
    ui_->newNameEdit->clear();
    ui_->newNameEdit->setFocus();
    closeDialog();
}
