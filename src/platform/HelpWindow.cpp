/*
 * Shows one help document, HTML or Markdown, in a top-level window with a text browser and a find
 * bar below it. open() loads the file, sets the title and places the window on its owner's screen.
 * Shortcuts, buttons and typing in the find field lead to the same few methods for searching,
 * history and zoom. The browser's text cursor is the search's only memory: each match is its
 * selection, and the next search starts from there. Escape closes the find bar when pressed in its
 * field, and otherwise the window.
 */
#include "platform/HelpWindow.h"

#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QShortcut>
#include <QTextBrowser>
#include <QTextDocument>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include "platform/ClearButton.h"

namespace platform {
namespace {

// The share of the screen's available area that the window may take at most.
constexpr double kScreenShare = 0.9;

// The accessible name is given apart from the text because a sign such as "×" tells a screen
// reader nothing of the button's purpose.
QToolButton* FindButton(const QString& text, const QString& name, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setText(text);
    button->setAccessibleName(name);
    button->setAutoRaise(true);
    return button;
}

}  // namespace

// Qt::Window makes this a window of its own although it has a parent, so it is still deleted along
// with its owner.
HelpWindow::HelpWindow(QWidget* owner)
    : QWidget(owner, Qt::Window),
      text_(new QTextBrowser(this)),
      findBar_(new QWidget(this)),
      findField_(new QLineEdit(findBar_)),
      findStatus_(new QLabel(findBar_)) {
    // Closing deletes the object, so it must be created with new, and whoever keeps a pointer to
    // it needs one that notices the deletion, such as QPointer.
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("HelpWindow"));
    text_->setObjectName(QStringLiteral("HelpText"));
    text_->setOpenExternalLinks(true);
    text_->setAccessibleName(QStringLiteral("ヘルプの本文"));
    // Taken before any zooming, as zoom(0) returns to this font.
    firstFont_ = text_->font();

    findField_->setObjectName(QStringLiteral("HelpFindField"));
    findField_->setPlaceholderText(QStringLiteral("検索する文字"));
    findField_->setAccessibleName(QStringLiteral("ヘルプ内を検索"));
    findField_->setAccessibleDescription(
        QStringLiteral("Enter で次を、Shift+Enter で前を検索します。Esc で検索を閉じます。"));
    EnableNamedClearButton(findField_, QStringLiteral("検索する文字を消す"));
    // Lets eventFilter() see Enter and Escape before the field does.
    findField_->installEventFilter(this);
    auto* findLabel = new QLabel(QStringLiteral("検索(&F):"), findBar_);
    findLabel->setBuddy(findField_);
    QToolButton* previous =
        FindButton(QStringLiteral("前へ"), QStringLiteral("前を検索"), findBar_);
    QToolButton* next = FindButton(QStringLiteral("次へ"), QStringLiteral("次を検索"), findBar_);
    QToolButton* close = FindButton(QStringLiteral("×"), QStringLiteral("検索を閉じる"), findBar_);
    findStatus_->setObjectName(QStringLiteral("HelpFindStatus"));
    connect(previous, &QToolButton::clicked, this, [this] { findNext(true); });
    connect(next, &QToolButton::clicked, this, [this] { findNext(false); });
    connect(close, &QToolButton::clicked, this, &HelpWindow::closeFindBar);
    // textEdited reports the user's edits but not setText(), so filling the field from code starts
    // no search.
    connect(findField_, &QLineEdit::textEdited, this, [this] {
        // Typing searches again from where the last match began.
        QTextCursor cursor = text_->textCursor();
        // Drops the selection and goes back to its start, so a longer word can match at the same
        // place: with "a" found at 10 to 11, typing "ab" searches from 10, not from 11.
        cursor.setPosition(cursor.selectionStart());
        text_->setTextCursor(cursor);
        findNext();
    });

    auto* barLayout = new QHBoxLayout(findBar_);
    barLayout->setContentsMargins(4, 2, 4, 2);
    barLayout->addWidget(findLabel);
    barLayout->addWidget(findField_, 1);
    barLayout->addWidget(previous);
    barLayout->addWidget(next);
    barLayout->addWidget(findStatus_);
    barLayout->addWidget(close);
    // An explicit hide() keeps the bar hidden when the window is shown; otherwise it would appear
    // with its parent.
    findBar_->hide();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(text_, 1);
    layout->addWidget(findBar_);
    setFocusProxy(text_);

    // A QShortcut works by default wherever the focus is within the window, so these keys serve
    // the text and the find field alike.
    const auto shortcut = [this](const QKeySequence& keys, auto slot) {
        connect(new QShortcut(keys, this), &QShortcut::activated, this, slot);
    };
    shortcut(QKeySequence::Find, [this] { openFindBar(); });
    shortcut(QKeySequence::FindNext, [this] { findNext(false); });
    shortcut(QKeySequence::FindPrevious, [this] { findNext(true); });
    shortcut(QKeySequence(Qt::ALT | Qt::Key_Left), [this] { go(false); });
    shortcut(QKeySequence(Qt::ALT | Qt::Key_Right), [this] { go(true); });
    shortcut(QKeySequence::ZoomIn, [this] { zoom(1); });
    shortcut(QKeySequence::ZoomOut, [this] { zoom(-1); });
    // Ctrl with the key that carries "+" unshifted on many keyboards, and with the keypad's keys.
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_Equal), [this] { zoom(1); });
    shortcut(QKeyCombination(Qt::ControlModifier | Qt::KeypadModifier, Qt::Key_Plus),
             [this] { zoom(1); });
    shortcut(QKeyCombination(Qt::ControlModifier | Qt::KeypadModifier, Qt::Key_Minus),
             [this] { zoom(-1); });
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_0), [this] { zoom(0); });
}

bool HelpWindow::open(const QString& file) {
    QFile source(file);
    if (!source.open(QIODevice::ReadOnly))
        return false;
    // Read here only to prove the file readable and to tell HTML from Markdown; the browser loads
    // the file itself through setSource().
    const QString content = QString::fromUtf8(source.readAll());
    // Relative names in the document, such as those of images, are looked up in its own folder.
    text_->setSearchPaths({QFileInfo(file).absolutePath()});
    // Through its address, so that the first page is the first step of the history and the
    // links within it can be followed back.
    text_->setSource(QUrl::fromLocalFile(QFileInfo(file).absoluteFilePath()),
                     Qt::mightBeRichText(content) ? QTextDocument::HtmlResource
                                                  : QTextDocument::MarkdownResource);
    const QString title = text_->documentTitle();
    setWindowTitle(title.isEmpty() ? QStringLiteral("ペノカ ヘルプ") : title);
    text_->moveCursor(QTextCursor::Start);
    fitToScreen(parentWidget());
    return true;
}

void HelpWindow::fitToScreen(QWidget* owner) {
    QScreen* screen = owner ? owner->screen() : QGuiApplication::primaryScreen();
    if (!screen) {
        resize(kPreferredSize);
        return;
    }
    const QRect available = screen->availableGeometry();
    // The frame of the window manager comes on top of the window's own size.
    const QSize room(int(available.width() * kScreenShare), int(available.height() * kScreenShare));
    // The smaller value counts for width and height separately: an available area of 800 by 600
    // leaves room for at most 720 by 540.
    const QSize size = kPreferredSize.boundedTo(room);
    resize(size);
    QRect placed(QPoint(), size);
    placed.moveCenter(owner && owner->isVisible() ? owner->frameGeometry().center()
                                                  : available.center());
    // Within the available area, whatever the owner's place.
    placed.moveLeft(qBound(available.left(), placed.left(), available.right() - size.width()));
    // For an area from 0 with a height of 1080, bottom() is 1079, so a window 500 high gets a top
    // between 0 and 579. The cap on the size keeps the upper limit above the lower one, as qBound
    // requires.
    placed.moveTop(qBound(available.top(), placed.top(), available.bottom() - size.height()));
    move(placed.topLeft());
}

// Also false while the window itself is not shown, since isVisible() depends on the parents too.
bool HelpWindow::findBarVisible() const {
    return findBar_->isVisible();
}

void HelpWindow::openFindBar() {
    findBar_->show();
    findField_->setFocus(Qt::ShortcutFocusReason);
    findField_->selectAll();
}

// The field keeps its text, so the find-next and find-previous shortcuts still work with the bar
// hidden.
void HelpWindow::closeFindBar() {
    findBar_->hide();
    findStatus_->clear();
    text_->setFocus(Qt::OtherFocusReason);
}

// Selects the next match, or the previous one, and wraps round once at the document's end. Without
// FindCaseSensitively in the flags, upper and lower case match each other. A sole match is found
// again by the wrap, so the result stays true.
bool HelpWindow::findNext(bool backwards) {
    const QString wanted = findField_->text();
    if (wanted.isEmpty()) {
        findStatus_->clear();
        return false;
    }
    const QTextDocument::FindFlags flags =
        backwards ? QTextDocument::FindBackward : QTextDocument::FindFlags();
    bool found = text_->find(wanted, flags);
    if (!found) {
        // On from the other end of the document.
        const QTextCursor before = text_->textCursor();
        text_->moveCursor(backwards ? QTextCursor::End : QTextCursor::Start);
        found = text_->find(wanted, flags);
        // The failed search has left the cursor at one end of the document; putting it back
        // restores the reader's place and selection.
        if (!found)
            text_->setTextCursor(before);
    }
    findStatus_->setText(found ? QString() : QStringLiteral("見つかりません"));
    return found;
}

void HelpWindow::go(bool forward) {
    if (forward ? !text_->isForwardAvailable() : !text_->isBackwardAvailable())
        return;
    if (forward)
        text_->forward();
    else
        text_->backward();
    // The browser puts back the scroll position it noted when the page was left, which within
    // one document is not always the anchor's place; a step to an anchor shows the anchor.
    const QString anchor = text_->source().fragment();
    if (!anchor.isEmpty())
        text_->scrollToAnchor(anchor);
}

// A positive number enlarges and a negative one shrinks, as zoomIn() accepts both; 0 is kept for
// the return to the first font.
void HelpWindow::zoom(int steps) {
    if (steps == 0)
        text_->setFont(firstFont_);
    else
        text_->zoomIn(steps);
}

void HelpWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool HelpWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == findField_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Returning true ends the event here; passed on, Escape could reach keyPressEvent() and
        // close the whole window instead of the bar.
        if (key->key() == Qt::Key_Escape) {
            closeFindBar();
            return true;
        }
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            findNext(key->modifiers() & Qt::ShiftModifier);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace platform
