// The main window: start-up, close, layout, the item list and switching, and the key table.
#include "PENUnit.h"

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

TfrmPenoka::TfrmPenoka(const QString& baseFolder, QWidget* parent) : QWidget(parent) {
    RegisterFormResources();
    InstallFontSubstitutes();
    setupUi(this);
    setUpControls();
    connectHandlers();
    BaseFolder = baseFolder;
    journal_ = std::make_unique<RecoveryJournal>(
        storage::journal::JournalPath(baseFolder),
        [this]() -> std::optional<storage::journal::Entry> {
            if (!Memo1->isModified())
                return std::nullopt;
            return storage::journal::Entry{CurrentItem, Memo1->itemText()};
        });
    FormCreate();
    restoreFromJournal();
    // Connected after the start: its loads are no edits.
    connect(Memo1, &QPlainTextEdit::textChanged, journal_.get(), &RecoveryJournal::changed);
    connect(Memo1, &QPlainTextEdit::modificationChanged, journal_.get(), [this](bool modified) {
        if (!modified)
            journal_->discard();
    });
}

TfrmPenoka::~TfrmPenoka() = default;

void TfrmPenoka::restoreFromJournal() {
    namespace journal = storage::journal;
    journal::Entry entry;
    switch (journal::Take(journal_->path(), &entry)) {
        case journal::Found::None:
        case journal::Found::BadName:
            return;
        case journal::Found::Damaged:
            std::fprintf(stderr, "%s: damaged journal kept aside as %s.bad.\n",
                         qPrintable(QCoreApplication::applicationName()),
                         qPrintable(journal_->path()));
            return;
        case journal::Found::Valid:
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
    Memo1->setItemText(entry.content);
    Memo1->setModified(true);
    setShownItemName(CurrentItem);
    if (cbFlist->findEntry(cbFlist->shownText()) < 0)
        cbFlist->addEntry(cbFlist->shownText());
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

void TfrmPenoka::setDialogs(TKmset* kmset, TForm2* form2) {
    Kmset_ = kmset;
    Form2_ = form2;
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
    cbFlist->setFont(PixelFont(cbFlist->font(), kWindowFontPixels, false));
    SpeedButton5->setFont(PixelFont(SpeedButton5->font(), kWindowFontPixels, true));
    SpeedButton8->setFont(PixelFont(SpeedButton8->font(), kDateButtonFontPixels, true));
    applyDateTextColor();
    // The strip in the desktop's button-face colour, not the window's.
    Panel2->setBackgroundRole(QPalette::Button);

    struct Picture {
        QToolButton* button;
        const char* normal;
        const char* disabled;
    };
    const std::array<Picture, 6> pictures = {{
        {SpeedButton1, ":/icons/close.xpm", ":/icons/close_disabled.xpm"},
        {SpeedButton2, ":/icons/add.xpm", nullptr},
        {SpeedButton3, ":/icons/delete.xpm", nullptr},
        {SpeedButton4, ":/icons/itemdialog.xpm", ":/icons/itemdialog_disabled.xpm"},
        {SpeedButton6, ":/icons/print.xpm", ":/icons/print_disabled.xpm"},
        {SpeedButton7, ":/icons/help.xpm", nullptr},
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
    cbFlist->setContextMenu(PopupMenu1);

    // Key presses (for Alt+F4) and releases (the key table) of the memo and the list.
    Memo1->installEventFilter(this);
    cbFlist->installEventFilter(this);
    cbFlist->lineEdit()->installEventFilter(this);
}

void TfrmPenoka::applyDateTextColor() {
    QPalette palette = SpeedButton8->palette();
    // The face as the desktop's palette gives it; the button's own may not have followed yet.
    const QColor face =
        QApplication::palette(SpeedButton8).color(QPalette::Active, QPalette::Button);
    const QColor red = DateTextColor(face);
    palette.setColor(QPalette::Active, QPalette::ButtonText, red);
    palette.setColor(QPalette::Inactive, QPalette::ButtonText, red);
    SpeedButton8->setPalette(palette);
}

void TfrmPenoka::connectHandlers() {
    connect(SpeedButton1, &QToolButton::clicked, this, &TfrmPenoka::SpeedButton1Click);
    connect(SpeedButton2, &QToolButton::clicked, this, &TfrmPenoka::SpeedButton2Click);
    connect(SpeedButton3, &QToolButton::clicked, this, &TfrmPenoka::SpeedButton3Click);
    connect(SpeedButton4, &QToolButton::clicked, this, &TfrmPenoka::SpeedButton4Click);
    connect(SpeedButton5, &QToolButton::clicked, this, &TfrmPenoka::SpeedButton5Click);
    connect(SpeedButton6, &QToolButton::clicked, this, &TfrmPenoka::SpeedButton6Click);
    connect(SpeedButton7, &QToolButton::clicked, this, &TfrmPenoka::SpeedButton7Click);
    connect(SpeedButton8, &QToolButton::clicked, this, &TfrmPenoka::SpeedButton8Click);
    connect(Copy1, &QAction::triggered, this, &TfrmPenoka::Copy1Click);
    connect(cbFlist, &ItemList::userChoice, this, &TfrmPenoka::cbFlistChange);
}

// --- Start-up and close --------------------------------------------------------------------------

void TfrmPenoka::FormCreate() {
    BaseFolder = WithSeparator(BaseFolder);
    if (HelpFolder.isEmpty())
        HelpFolder = BaseFolder;

    // The memo lines up with the list before any setting is applied.
    Memo1->move(cbFlist->x(), Memo1->y());
    Memo1->resize(cbFlist->width(), Memo1->height());
    FormResize();

    ShowingErrors(this, [this] {
        if (storage::SettingsFileExists(BaseFolder))
            storage::LoadSettings(BaseFolder, *this);

        if (QFileInfo(storage::MemoFolderPath(BaseFolder)).isDir()) {
            CurrentItem = storage::LoadLastItemName(BaseFolder);
            LoadItemText(CurrentItem);
            Memo1->setModified(false);
            setShownItemName(CurrentItem);
        } else {
            // First run: the welcome text becomes the first item.
            storage::EnsureMemoFolder(BaseFolder);
            cbFlist->setShownText(kFirstItemName);
            CurrentItem = shownItemName();
            SaveItemText(CurrentItem);
        }

        // Listed once the window is painted, or as soon as anything reads the list; an error
        // of the listing is shown then, as one of this step would be now.
        cbFlist->setEntriesLater([this] {
            QStringList names;
            ShowingErrors(this, [&] { names = storage::ListItemNameTexts(BaseFolder); });
            return names;
        });
    });
}

void TfrmPenoka::FormClose() {
    storage::SaveSettings(BaseFolder, *this);
    platform::HelpViewer::instance().quit(HelpFolder + QStringLiteral("ペノカ.hlp"));
    if (Memo1->isModified())
        SaveItemText(CurrentItem);
    Memo1->setModified(false);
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
    Memo1->commitComposition();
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
    Memo1->commitComposition();
    step([this] { storage::SaveSettings(BaseFolder, *this); });
    step([this] {
        if (Memo1->isModified())
            SaveItemText(CurrentItem);
        Memo1->setModified(false);
    });
}

void TfrmPenoka::endSession() {
    // Nobody is there to read a box, and the desktop does not wait: each step reports its
    // failure on stderr and the next one runs all the same.
    Memo1->commitComposition();
    step([this] { storage::SaveSettings(BaseFolder, *this); });
    step([this] {
        platform::HelpViewer::instance().quit(HelpFolder + QStringLiteral("ペノカ.hlp"));
    });
    step([this] {
        if (Memo1->isModified())
            SaveItemText(CurrentItem);
        Memo1->setModified(false);
    });
    closed_ = true;
    if (!Memo1->isModified()) {
        journal_->discard();
        journal_->finish();
    }
    emit closed();
    QCoreApplication::exit(0);
}

// --- The memo side of the item files ---------------------------------------------------------

void TfrmPenoka::LoadItemText(const QByteArray& name) {
    Memo1->setItemText(storage::ReadItemText(BaseFolder, name));
}

void TfrmPenoka::SaveItemText(const QByteArray& name) {
    storage::WriteItemText(BaseFolder, name, Memo1->itemText());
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
    return cp932::Encode(cbFlist->shownText());
}

void TfrmPenoka::setShownItemName(const QByteArray& name) {
    cbFlist->setShownText(cp932::Decode(name));
}

// --- Layout and activation -------------------------------------------------------------------

void TfrmPenoka::FormResize() {
    const int listWidth = std::max(0, width() - kListRightMargin);
    Panel2->resize(width(), Panel2->height());
    cbFlist->resize(listWidth, cbFlist->height());
    Memo1->resize(listWidth, std::max(0, height() - kMemoHeightAllowance));
}

void TfrmPenoka::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    FormResize();
}

void TfrmPenoka::FormActivate() {
    Memo1->setFocus();
    if (isEnabled() && cbFlist->shownText() != cp932::Decode(CurrentItem))
        setShownItemName(CurrentItem);

    // Set only when they differ: each change makes the list lay out all its entries again.
    QPalette colours = cbFlist->palette();
    colours.setColor(QPalette::Base, ToQColor(Memo1->backColor()));
    colours.setColor(QPalette::Text, ToQColor(Memo1->fontColor()));
    if (colours != cbFlist->palette())
        cbFlist->setPalette(colours);
    // Only the name: the list keeps its own size and regular style.
    QFont listFont = cbFlist->font();
    listFont.setFamily(Memo1->fontName());
    listFont = PixelFont(listFont, kWindowFontPixels, false);
    if (listFont != cbFlist->font())
        cbFlist->setFont(listFont);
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
    Memo1->commitComposition();
    ShowingErrors(this, [this] {
        if (Memo1->isModified())
            SaveItemText(CurrentItem);
        openItem(shownItemName());
        Memo1->setFocus();
    });
}

void TfrmPenoka::stepItem(int direction) {
    // Nothing can be selected in an empty list (after a failed start-up): no item to step to.
    if (cbFlist->count() == 0)
        return;
    Memo1->commitComposition();
    ShowingErrors(this, [&] {
        const int selected = cbFlist->selectedEntry();
        if (Memo1->isModified())
            SaveItemText(CurrentItem);
        const int last = cbFlist->count() - 1;
        const int next = direction > 0 ? std::min(selected + 1, last) : std::max(selected - 1, 0);
        cbFlist->selectEntry(next);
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
        if (row.gatedByLock && !SpeedButton2->isEnabled())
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
    const bool fromList = watched == cbFlist || watched == cbFlist->lineEdit();
    if (watched != Memo1 && !fromList)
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
    return Memo1->backColor();
}

void TfrmPenoka::setMemoBackColor(storage::ColorValue color) {
    Memo1->setBackColor(color);
}

storage::ColorValue TfrmPenoka::memoFontColor() const {
    return Memo1->fontColor();
}

void TfrmPenoka::setMemoFontColor(storage::ColorValue color) {
    Memo1->setFontColor(color);
}

QByteArray TfrmPenoka::memoFontName() const {
    return cp932::Encode(Memo1->fontName());
}

void TfrmPenoka::setMemoFontName(const QByteArray& name) {
    if (!name.isEmpty())
        Memo1->setFontName(cp932::Decode(name));
}

int TfrmPenoka::memoFontSize() const {
    return Memo1->fontSize();
}

void TfrmPenoka::setMemoFontSize(int points) {
    Memo1->setFontSize(points);
}

int TfrmPenoka::memoFontStyle() const {
    return Memo1->fontStyle();
}

void TfrmPenoka::setMemoFontStyle(int style) {
    Memo1->setFontStyle(style);
}

bool TfrmPenoka::addButtonEnabled() const {
    // The button's own state: while a dialog is open the whole window is disabled, which the
    // button's isEnabled() would report as well.
    return SpeedButton2->isEnabledTo(SpeedButton2->window());
}

void TfrmPenoka::setAddButtonEnabled(bool enabled) {
    SpeedButton2->setEnabled(enabled);
}

void TfrmPenoka::setDeleteButtonEnabled(bool enabled) {
    SpeedButton3->setEnabled(enabled);
}
