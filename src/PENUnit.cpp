// The main window: start-up, close, layout, the item list and switching, and the key table.
#include "PENUnit.h"

#include "ui_PENUnit.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScreen>
#include <QWindow>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

#include "KmUnit.h"
#include "OptUnit.h"
#include "platform/HelpViewer.h"
#include "platform/MessageBox.h"
#include "platform/Pictures.h"
#include "platform/WindowSystem.h"
#include "storage/Cp932.h"
#include "storage/ItemFiles.h"
#include "storage/Journal.h"
#include "storage/StorageError.h"
#include "widgets/ErrorDisplay.h"
#include "widgets/RecoveryJournal.h"

namespace {

// The first item of a new memo folder.
const QString kFirstItemName = QStringLiteral("メモ1");

// The notice after text kept by the journal was given back.
const QString kRestoredNotice =
    QStringLiteral("前回の終了までに保存されなかったテキストを元に戻しました。");
// The notice after a journal that could not give its text back was set aside.
const QString kNotRestoredNotice = QStringLiteral(
    "前回の終了までに保存されなかったテキストを元に戻せませんでした。ﾌｧｲﾙ %1 に残してあります。");

// The window's designed position, and its fonts in pixels (9 points at 96 dots per inch).
constexpr QPoint kDesignedPosition(201, 169);
constexpr int kWindowFontPixels = 12;
constexpr int kDateButtonFontPixels = 11;
constexpr QSize kToolIconSize(16, 16);
// The smallest client area, as small as the desktop lets a captioned window become: a stored
// width or height of 0 (a settings file without them) still gives a window one can find.
constexpr QSize kMinimumClientSize(128, 12);

// The resize rule on the client area: list and memo end 7 pixels before the right edge, and the
// memo's 56 pixels above it and 4 below it leave its height 60 less than the client area's.
constexpr int kListRightMargin = 7;
constexpr int kMemoHeightAllowance = 60;

QString WithSeparator(QString folder) {
    if (!folder.endsWith(QLatin1Char('/')) && !folder.endsWith(QLatin1Char('\\')))
        folder += QLatin1Char('/');
    return folder;
}

QFont PixelFont(QFont font, int pixels, bool bold) {
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

// The font for a caption of Latin letters: a Latin family of Helvetica's widths (as narrow as the
// Japanese font's own Latin letters, so "Date" still fits its button) ahead of the font's own,
// which stays behind them for what they lack or when neither is installed. Drawn in the Japanese
// family, two short bold captions would load that family's whole bold face at every start.
QFont LatinCaptionFont(QFont font) {
    QStringList families = font.families();
    if (families.isEmpty())
        families.append(font.family());
    families =
        QStringList{QStringLiteral("Nimbus Sans"), QStringLiteral("Liberation Sans")} + families;
    font.setFamilies(families);
    return font;
}

void ReportOnStderr(const storage::StorageError& error) {
    std::fprintf(stderr, "%s.\n", error.message().toLocal8Bit().constData());
}

// One step of an ending that nobody watches: a failure is reported on stderr, and the caller goes
// on with its next step.
template <typename Body>
void step(Body&& body) {
    try {
        body();
    } catch (const storage::StorageError& error) {
        ReportOnStderr(error);
    } catch (const std::bad_alloc&) {
        ReportOnStderr(storage::StorageError(QStringLiteral("メモリが不足しています")));
    }
}

// The relative luminance of a colour, as contrast ratios are measured.
double Luminance(const QColor& color) {
    const auto channel = [](double c) {
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(color.redF()) + 0.7152 * channel(color.greenF()) +
           0.0722 * channel(color.blueF());
}

double Contrast(const QColor& a, const QColor& b) {
    const double la = Luminance(a);
    const double lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The red of the "Date" button's text: pure red on the usual light button face; on a dark one,
// where pure red hardly stands out, a red light enough for the contrast of normal text (4.5:1).
QColor DateTextColor(const QColor& buttonFace) {
    constexpr double kMinimumContrast = 4.5;
    QColor red(255, 0, 0);
    if (Luminance(buttonFace) >= 0.18)
        return red;
    for (int mix = 10; mix <= 200 && Contrast(red, buttonFace) < kMinimumContrast; mix += 10)
        red = QColor(255, mix, mix);
    return red;
}

}  // namespace

// The pictures are compiled into the forms library, a static library, whose resources are
// registered by hand. (At global scope: the macro declares the registering function.)
static void RegisterFormResources() {
    static const bool registered = [] {
        Q_INIT_RESOURCE(penoka);
        return true;
    }();
    Q_UNUSED(registered);
}

TfrmPenoka::TfrmPenoka(const QString& baseFolder, QWidget* parent)
    : QWidget(parent), ui(std::make_unique<Ui::TfrmPenoka>()) {
    RegisterFormResources();
    InstallFontSubstitutes();
    ui->setupUi(this);
    setUpControls();
    connectHandlers();
    BaseFolder = baseFolder;
    // Loads are no edits: the journal begins at the memo's first edit.
    journal_ = std::make_unique<RecoveryJournal>(storage::journal::JournalPath(baseFolder),
                                                 ui->Memo1, [this] { return CurrentItem; });
    FormCreate();
    restoreFromJournal();
}

TfrmPenoka::~TfrmPenoka() {
    // The dialogs go first: they refer to the window.
    Form2_.reset();
    Kmset_.reset();
}

void TfrmPenoka::setHelpFolder(const QString& folder) {
    HelpFolder = folder;
}

void TfrmPenoka::restoreFromJournal() {
    namespace journal = storage::journal;
    journal::Entry entry;
    switch (journal::Take(journal_->path(), &entry)) {
        case journal::Found::None:
            return;
        case journal::Found::Unusable:
        case journal::Found::Damaged: {
            // Given once the program runs, beside the window rather than before it.
            const QString notice =
                kNotRestoredNotice.arg(journal_->path() + QStringLiteral(".bad"));
            QMetaObject::invokeMethod(
                this,
                [this, notice] {
                    std::fprintf(stderr, "%s: %s\n",
                                 qPrintable(QCoreApplication::applicationName()),
                                 qPrintable(notice));
                    platform::MessageBox::notice(this, notice);
                },
                Qt::QueuedConnection);
            return;
        }
        case journal::Found::Valid:
        case journal::Found::Cut:
            break;
    }
    std::optional<storage::ItemText> onDisk;
    try {
        onDisk = storage::ReadItemText(BaseFolder, entry.name);
    } catch (const storage::StorageError&) {
        // The file is gone (or cannot be read): the journal's text is all there is.
    }
    if (onDisk == entry.content) {
        journal::Remove(journal_->path());
        return;
    }
    CurrentItem = entry.name;
    ui->Memo1->setItemText(entry.content);
    ui->Memo1->setModified(true);
    setShownItemName(CurrentItem);
    if (ui->cbFlist->findEntry(ui->cbFlist->shownText()) < 0)
        ui->cbFlist->addEntry(ui->cbFlist->shownText());
    // Given once the program runs, beside the window rather than before it.
    QMetaObject::invokeMethod(
        this,
        [this] {
            std::fprintf(stderr, "%s: %s\n", qPrintable(QCoreApplication::applicationName()),
                         qPrintable(kRestoredNotice));
            platform::MessageBox::notice(this, kRestoredNotice);
        },
        Qt::QueuedConnection);
}

void TfrmPenoka::setUpControls() {
    // Sizeable, with the system menu and the minimise button but no maximise button.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    move(kDesignedPosition);
    setMinimumSize(kMinimumClientSize);

    setFont(PixelFont(font(), kWindowFontPixels, false));
    // The list's size in pixels from the start, as activation sets it: set before the list is
    // filled, the change costs nothing, where later it lays out every entry again.
    ui->cbFlist->setFont(PixelFont(ui->cbFlist->font(), kWindowFontPixels, false));
    ui->SpeedButton5->setFont(
        LatinCaptionFont(PixelFont(ui->SpeedButton5->font(), kWindowFontPixels, true)));
    ui->SpeedButton8->setFont(
        LatinCaptionFont(PixelFont(ui->SpeedButton8->font(), kDateButtonFontPixels, true)));
    applyDateTextColor();
    // The strip in the desktop's button-face colour, not the window's.
    ui->Panel2->setBackgroundRole(QPalette::Button);

    struct Picture {
        QToolButton* button;
        const char* normal;
        const char* disabled;
    };
    const std::array<Picture, 6> pictures = {{
        {ui->SpeedButton1, ":/icons/close.xpm", ":/icons/close_disabled.xpm"},
        {ui->SpeedButton2, ":/icons/add.xpm", nullptr},
        {ui->SpeedButton3, ":/icons/delete.xpm", nullptr},
        {ui->SpeedButton4, ":/icons/itemdialog.xpm", ":/icons/itemdialog_disabled.xpm"},
        {ui->SpeedButton6, ":/icons/print.xpm", ":/icons/print_disabled.xpm"},
        {ui->SpeedButton7, ":/icons/help.xpm", nullptr},
    }};
    for (const Picture& p : pictures) {
        p.button->setIcon(
            platform::ToolIcon(QString::fromLatin1(p.normal),
                               p.disabled ? QString::fromLatin1(p.disabled) : QString()));
        p.button->setIconSize(kToolIconSize);
    }

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    Copy1 = PopupMenu1->addAction(QStringLiteral("ｺﾋﾟｰ"));
    Copy1->setObjectName(QStringLiteral("Copy1"));
    ui->cbFlist->setContextMenu(PopupMenu1);

    // Key presses (for Alt+F4) and releases (the key table) of the memo and the list.
    ui->Memo1->installEventFilter(this);
    ui->cbFlist->installEventFilter(this);
    ui->cbFlist->lineEdit()->installEventFilter(this);
}

void TfrmPenoka::applyDateTextColor() {
    QPalette palette = ui->SpeedButton8->palette();
    // The face as the desktop's palette gives it; the button's own may not have followed yet.
    const QColor face =
        QApplication::palette(ui->SpeedButton8).color(QPalette::Active, QPalette::Button);
    const QColor red = DateTextColor(face);
    palette.setColor(QPalette::Active, QPalette::ButtonText, red);
    palette.setColor(QPalette::Inactive, QPalette::ButtonText, red);
    ui->SpeedButton8->setPalette(palette);
}

void TfrmPenoka::connectHandlers() {
    connect(ui->SpeedButton1, &QToolButton::clicked, this, &TfrmPenoka::SpeedButton1Click);
    connect(ui->SpeedButton2, &QToolButton::clicked, this, &TfrmPenoka::SpeedButton2Click);
    connect(ui->SpeedButton3, &QToolButton::clicked, this, &TfrmPenoka::SpeedButton3Click);
    connect(ui->SpeedButton4, &QToolButton::clicked, this, &TfrmPenoka::SpeedButton4Click);
    connect(ui->SpeedButton5, &QToolButton::clicked, this, &TfrmPenoka::SpeedButton5Click);
    connect(ui->SpeedButton6, &QToolButton::clicked, this, &TfrmPenoka::SpeedButton6Click);
    connect(ui->SpeedButton7, &QToolButton::clicked, this, &TfrmPenoka::SpeedButton7Click);
    connect(ui->SpeedButton8, &QToolButton::clicked, this, &TfrmPenoka::SpeedButton8Click);
    connect(Copy1, &QAction::triggered, this, &TfrmPenoka::Copy1Click);
    connect(ui->cbFlist, &ItemList::userChoice, this, &TfrmPenoka::cbFlistChange);
}

// --- Start-up and close --------------------------------------------------------------------------

void TfrmPenoka::FormCreate() {
    BaseFolder = WithSeparator(BaseFolder);
    if (HelpFolder.isEmpty())
        HelpFolder = BaseFolder;

    // The memo lines up with the list before any setting is applied.
    ui->Memo1->move(ui->cbFlist->x(), ui->Memo1->y());
    ui->Memo1->resize(ui->cbFlist->width(), ui->Memo1->height());
    FormResize();

    ShowingErrors(this, [this] {
        if (storage::SettingsFileExists(BaseFolder))
            storage::LoadSettings(BaseFolder, *this);

        if (QFileInfo(storage::MemoFolderPath(BaseFolder)).isDir()) {
            CurrentItem = storage::LoadLastItemName(BaseFolder);
            LoadItemText(CurrentItem);
            ui->Memo1->setModified(false);
            setShownItemName(CurrentItem);
        } else {
            // First run: the welcome text becomes the first item.
            storage::EnsureMemoFolder(BaseFolder);
            ui->cbFlist->setShownText(kFirstItemName);
            CurrentItem = shownItemName();
            SaveItemText(CurrentItem);
        }

        // Listed once the window is painted, or as soon as anything reads the list; an error
        // of the listing is shown then, as one of this step would be now.
        ui->cbFlist->setEntriesLater([this] {
            QStringList names;
            ShowingErrors(this, [&] { names = storage::ListItemNameTexts(BaseFolder); });
            return names;
        });
    });
}

void TfrmPenoka::FormClose() {
    storage::SaveSettings(BaseFolder, *this);
    platform::HelpViewer::instance().quit(HelpFolder + QStringLiteral("ペノカ.hlp"));
    if (ui->Memo1->isModified())
        SaveItemText(CurrentItem);
    ui->Memo1->setModified(false);
}

bool TfrmPenoka::requestClose() {
    return close();
}

void TfrmPenoka::closeEvent(QCloseEvent* event) {
    ++closeRequests_;
    if (closed_) {
        event->accept();
        return;
    }
    // A request that arrives while the sequence runs (behind its error box) is no new close.
    if (closing_) {
        event->ignore();
        return;
    }
    closing_ = true;
    ui->Memo1->commitComposition();
    const bool done = ShowingErrors(this, [this] { FormClose(); });
    closing_ = false;
    if (!done) {
        event->ignore();
        return;
    }
    closed_ = true;
    journal_->discard();
    journal_->finish();
    event->accept();
    emit closed();
}

void TfrmPenoka::saveForSessionEnd() {
    // Nobody is there to read a box, and the desktop does not wait: each step reports its
    // failure on stderr and the next one runs all the same.
    ui->Memo1->commitComposition();
    step([this] { storage::SaveSettings(BaseFolder, *this); });
    step([this] {
        if (ui->Memo1->isModified())
            SaveItemText(CurrentItem);
        ui->Memo1->setModified(false);
    });
}

void TfrmPenoka::endSession() {
    // Nobody is there to read a box, and the desktop does not wait: each step reports its
    // failure on stderr and the next one runs all the same.
    ui->Memo1->commitComposition();
    step([this] { storage::SaveSettings(BaseFolder, *this); });
    step([this] {
        platform::HelpViewer::instance().quit(HelpFolder + QStringLiteral("ペノカ.hlp"));
    });
    step([this] {
        if (ui->Memo1->isModified())
            SaveItemText(CurrentItem);
        ui->Memo1->setModified(false);
    });
    closed_ = true;
    if (!ui->Memo1->isModified()) {
        journal_->discard();
        journal_->finish();
    }
    emit closed();
    QCoreApplication::exit(0);
}

// --- The memo side of the item files ---------------------------------------------------------

void TfrmPenoka::LoadItemText(const QByteArray& name) {
    ui->Memo1->setItemText(storage::ReadItemText(BaseFolder, name));
}

void TfrmPenoka::SaveItemText(const QByteArray& name) {
    storage::WriteItemText(BaseFolder, name, ui->Memo1->itemText());
    journal_->discard();
}

void TfrmPenoka::openItem(const QByteArray& name) {
    const QByteArray shown = CurrentItem;
    CurrentItem = name;
    try {
        LoadItemText(CurrentItem);
    } catch (const storage::StorageError&) {
        CurrentItem = shown;
        setShownItemName(shown);
        throw;
    }
}

QByteArray TfrmPenoka::shownItemName() const {
    return cp932::Encode(ui->cbFlist->shownText());
}

void TfrmPenoka::setShownItemName(const QByteArray& name) {
    ui->cbFlist->setShownText(cp932::Decode(name));
}

// --- Layout and activation -------------------------------------------------------------------

void TfrmPenoka::FormResize() {
    const int listWidth = std::max(0, width() - kListRightMargin);
    ui->Panel2->resize(width(), ui->Panel2->height());
    ui->cbFlist->resize(listWidth, ui->cbFlist->height());
    ui->Memo1->resize(listWidth, std::max(0, height() - kMemoHeightAllowance));
}

void TfrmPenoka::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    FormResize();
}

void TfrmPenoka::FormActivate() {
    ui->Memo1->setFocus();
    if (isEnabled() && ui->cbFlist->shownText() != cp932::Decode(CurrentItem))
        setShownItemName(CurrentItem);

    // Set only when they differ: each change makes the list lay out all its entries again.
    QPalette colours = ui->cbFlist->palette();
    colours.setColor(QPalette::Base, ToQColor(ui->Memo1->backColor()));
    colours.setColor(QPalette::Text, ToQColor(ui->Memo1->fontColor()));
    if (colours != ui->cbFlist->palette())
        ui->cbFlist->setPalette(colours);
    // Only the name: the list keeps its own size and regular style.
    QFont listFont = ui->cbFlist->font();
    listFont.setFamily(ui->Memo1->fontName());
    listFont = PixelFont(listFont, kWindowFontPixels, false);
    if (listFont != ui->cbFlist->font())
        ui->cbFlist->setFont(listFont);
}

void TfrmPenoka::dialogClosed() {
    activateWindow();
    FormActivate();
}

bool TfrmPenoka::event(QEvent* event) {
    switch (event->type()) {
        case QEvent::WindowActivate: {
            const bool result = QWidget::event(event);
            applyPendingOuterSize();
            pendingOuterWidth_ = pendingOuterHeight_ = -1;
            // Only the first activation comes from the program itself (its start); the dialogs
            // run FormActivate when they close.
            if (!activatedOnce_) {
                activatedOnce_ = true;
                FormActivate();
            }
            return result;
        }
        case QEvent::Move:
        case QEvent::Resize:
            applyPendingOuterSize();
            break;
        default:
            break;
    }
    return QWidget::event(event);
}

// --- The item list and switching ----------------------------------------------------------

void TfrmPenoka::cbFlistChange() {
    ui->Memo1->commitComposition();
    ShowingErrors(this, [this] {
        if (ui->Memo1->isModified())
            SaveItemText(CurrentItem);
        openItem(shownItemName());
        ui->Memo1->setFocus();
    });
}

void TfrmPenoka::stepItem(int direction) {
    // Nothing can be selected in an empty list (after a failed start-up): no item to step to.
    if (ui->cbFlist->count() == 0)
        return;
    ui->Memo1->commitComposition();
    ShowingErrors(this, [&] {
        const int selected = ui->cbFlist->selectedEntry();
        if (ui->Memo1->isModified())
            SaveItemText(CurrentItem);
        const int last = ui->cbFlist->count() - 1;
        const int next = direction > 0 ? std::min(selected + 1, last) : std::max(selected - 1, 0);
        ui->cbFlist->selectEntry(next);
        openItem(shownItemName());
    });
}

// --- Keys --------------------------------------------------------------------------------------

bool TfrmPenoka::isRepeatedRelease(const QKeyEvent* release) {
    if (release->isAutoRepeat())
        return true;
    // A held key repeats as pairs of a release and a press with one time stamp, sent together;
    // the toolkit marks them as repeated only when it happens to see the press already queued.
    // So the program first catches up with the window system: what the X server sent with the
    // release is delivered now, and a press of the same key with the same time stamp among it
    // makes this release one of the repeated ones. The final release has no press after it.
    ReleaseCheck check{release->key(), release->timestamp(), false};
    releaseChecks_.append(&check);
    platform::WindowSystem::instance().catchUp([&check] { return check.repeated; });
    releaseChecks_.removeOne(&check);
    return check.repeated;
}

void TfrmPenoka::Memo1KeyUp(QKeyEvent* event) {
    enum class Modifiers { ExactlyCtrl, ExactlyAlt, Any };
    struct Row {
        int key;
        bool keypad;  // the key of the numeric keypad, not the main keyboard's
        Modifiers modifiers;
        bool gatedByLock;
        void (TfrmPenoka::*action)();
    };
    static const std::array<Row, 12> kRows = {{
        {Qt::Key_F4, false, Modifiers::ExactlyAlt, false, &TfrmPenoka::SpeedButton1Click},
        {Qt::Key_N, false, Modifiers::ExactlyCtrl, true, &TfrmPenoka::SpeedButton2Click},
        {Qt::Key_Plus, true, Modifiers::ExactlyCtrl, true, &TfrmPenoka::SpeedButton2Click},
        {Qt::Key_Delete, false, Modifiers::ExactlyCtrl, true, &TfrmPenoka::SpeedButton3Click},
        {Qt::Key_Minus, true, Modifiers::ExactlyCtrl, true, &TfrmPenoka::SpeedButton3Click},
        {Qt::Key_R, false, Modifiers::ExactlyCtrl, false, &TfrmPenoka::SpeedButton4Click},
        {Qt::Key_O, false, Modifiers::ExactlyCtrl, false, &TfrmPenoka::SpeedButton5Click},
        {Qt::Key_P, false, Modifiers::ExactlyCtrl, false, &TfrmPenoka::SpeedButton6Click},
        {Qt::Key_F1, false, Modifiers::Any, false, &TfrmPenoka::SpeedButton7Click},
        {Qt::Key_D, false, Modifiers::ExactlyCtrl, false, &TfrmPenoka::SpeedButton8Click},
        {Qt::Key_Down, false, Modifiers::ExactlyCtrl, false, nullptr},
        {Qt::Key_Up, false, Modifiers::ExactlyCtrl, false, nullptr},
    }};

    const Qt::KeyboardModifiers held =
        event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    const bool keypad = event->modifiers() & Qt::KeypadModifier;
    for (const Row& row : kRows) {
        if (row.key != event->key() || (row.keypad && !keypad))
            continue;
        if (row.modifiers == Modifiers::ExactlyCtrl && held != Qt::ControlModifier)
            continue;
        if (row.modifiers == Modifiers::ExactlyAlt && held != Qt::AltModifier)
            continue;
        if (row.gatedByLock && !ui->SpeedButton2->isEnabled())
            continue;
        // A held key that repeats acts once, on its final release.
        if (isRepeatedRelease(event))
            return;

        if (row.key == Qt::Key_F4) {
            // Where the desktop closes on the press of Alt+F4 already, the release adds nothing.
            if (closeRequests_ == closeRequestsAtF4Press_)
                SpeedButton1Click();
        } else if (row.key == Qt::Key_Down) {
            stepItem(+1);
        } else if (row.key == Qt::Key_Up) {
            stepItem(-1);
        } else {
            // The handler itself: a shortcut clicks its button even when it is disabled.
            (this->*row.action)();
        }
        return;  // every row has a key of its own
    }
}

bool TfrmPenoka::eventFilter(QObject* watched, QEvent* event) {
    const bool fromList = watched == ui->cbFlist || watched == ui->cbFlist->lineEdit();
    if (watched != ui->Memo1 && !fromList)
        return QWidget::eventFilter(watched, event);

    if (event->type() == QEvent::KeyPress) {
        const auto* press = static_cast<QKeyEvent*>(event);
        for (ReleaseCheck* check : std::as_const(releaseChecks_)) {
            if (press->key() == check->key && press->timestamp() == check->timestamp)
                check->repeated = true;
        }
        if (press->key() == Qt::Key_F4)
            closeRequestsAtF4Press_ = closeRequests_;
    } else if (event->type() == QEvent::KeyRelease) {
        Memo1KeyUp(static_cast<QKeyEvent*>(event));
        // The list's edit field would pass the release on to the list: it is handled once.
        return fromList;
    }
    return false;
}

// --- Stay in front -------------------------------------------------------------------------------

bool TfrmPenoka::staysInFront() const {
    return windowFlags().testFlag(Qt::WindowStaysOnTopHint);
}

void TfrmPenoka::setStaysInFront(bool inFront) {
    if (staysInFront() == inFront)
        return;
    const bool visible = isVisible();
    setWindowFlag(Qt::WindowStaysOnTopHint, inFront);
    // Changing the flags hides the window.
    if (visible)
        show();
}

// --- storage::SettingsTarget -------------------------------------------------------------------

QSize TfrmPenoka::frameExtra() const {
    return frameGeometry().size() - size();
}

void TfrmPenoka::applyPendingOuterSize() {
    if (!isVisible() || (pendingOuterWidth_ < 0 && pendingOuterHeight_ < 0))
        return;
    const QSize extra = frameExtra();
    if (extra.isNull())
        return;  // no frame known yet (or none at all)
    const int width = pendingOuterWidth_ >= 0 ? pendingOuterWidth_ - extra.width() : this->width();
    const int height =
        pendingOuterHeight_ >= 0 ? pendingOuterHeight_ - extra.height() : this->height();
    pendingOuterWidth_ = pendingOuterHeight_ = -1;
    resize(std::max(0, width), std::max(0, height));
}

QPoint TfrmPenoka::outerPosition() const {
    // The native window's own record of where its frame is. A change of the window flags
    // re-creates the native window, and the widget may then keep the outer position as the
    // position of its client area (the frame's extents left out) until the window next moves.
    if (const QWindow* native = windowHandle(); native && native->handle())
        return native->framePosition();
    return frameGeometry().topLeft();
}

int TfrmPenoka::windowLeft() const {
    return outerPosition().x();
}

int TfrmPenoka::windowTop() const {
    return outerPosition().y();
}

int TfrmPenoka::windowWidth() const {
    return frameGeometry().width();
}

int TfrmPenoka::windowHeight() const {
    return frameGeometry().height();
}

void TfrmPenoka::setWindowLeft(int left) {
    move(left, pos().y());
}

void TfrmPenoka::setWindowTop(int top) {
    move(pos().x(), top);
}

// The outer size is at most what the screens have room for: a huge stored size would ask the
// display for a window of gigabytes.
QSize TfrmPenoka::largestOuterSize() const {
    const QScreen* shownOn = screen() ? screen() : QGuiApplication::primaryScreen();
    return shownOn ? shownOn->availableVirtualSize() : QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
}

void TfrmPenoka::setWindowWidth(int width) {
    width = std::min(width, largestOuterSize().width());
    // Before the window is first shown its frame is not known: the outer size is applied
    // again once it is.
    if (!isVisible())
        pendingOuterWidth_ = width;
    resize(std::max(0, width - frameExtra().width()), height());
    FormResize();
}

void TfrmPenoka::setWindowHeight(int height) {
    height = std::min(height, largestOuterSize().height());
    if (!isVisible())
        pendingOuterHeight_ = height;
    resize(width(), std::max(0, height - frameExtra().height()));
    FormResize();
}

storage::ColorValue TfrmPenoka::memoBackColor() const {
    return ui->Memo1->backColor();
}

void TfrmPenoka::setMemoBackColor(storage::ColorValue color) {
    ui->Memo1->setBackColor(color);
}

storage::ColorValue TfrmPenoka::memoFontColor() const {
    return ui->Memo1->fontColor();
}

void TfrmPenoka::setMemoFontColor(storage::ColorValue color) {
    ui->Memo1->setFontColor(color);
}

QByteArray TfrmPenoka::memoFontName() const {
    return cp932::Encode(ui->Memo1->fontName());
}

void TfrmPenoka::setMemoFontName(const QByteArray& name) {
    if (!name.isEmpty())
        ui->Memo1->setFontName(cp932::Decode(name));
}

int TfrmPenoka::memoFontSize() const {
    return ui->Memo1->fontSize();
}

void TfrmPenoka::setMemoFontSize(int points) {
    ui->Memo1->setFontSize(points);
}

int TfrmPenoka::memoFontStyle() const {
    return ui->Memo1->fontStyle();
}

void TfrmPenoka::setMemoFontStyle(int style) {
    ui->Memo1->setFontStyle(style);
}

bool TfrmPenoka::addButtonEnabled() const {
    // The button's own state: while a dialog is open the whole window is disabled, which the
    // button's isEnabled() would report as well.
    return ui->SpeedButton2->isEnabledTo(ui->SpeedButton2->window());
}

void TfrmPenoka::setAddButtonEnabled(bool enabled) {
    ui->SpeedButton2->setEnabled(enabled);
}

void TfrmPenoka::setDeleteButtonEnabled(bool enabled) {
    ui->SpeedButton3->setEnabled(enabled);
}
