/*
 * Builds a search row of a text field and three buttons over an initially hidden message line, and
 * turns typing and clicks into signals without searching. Whoever listens runs the search and
 * hands the result back through showOutcome, which picks the text, shows or hides its line and
 * signals when the bar's height changes. Separately, palette changes lead to a check that the
 * bar's texts stand out from the window colour.
 */
#include "widgets/FindBar.h"

#include <QBoxLayout>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

#include "platform/ClearButton.h"
#include "storage/Folding.h"
#include "widgets/Contrast.h"
#include "widgets/MemoFinder.h"

namespace {

// The name serves as both the accessible name and the tooltip, since a face such as "×" says
// little by itself. The parent owns the button.
QToolButton* BarButton(const QString& text, const QString& name, const char* objectName,
                       QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setText(text);
    button->setObjectName(QString::fromLatin1(objectName));
    button->setAccessibleName(name);
    button->setToolTip(name);
    button->setAutoRaise(true);
    // A click leaves the focus where it was, so the user can go on typing in the field.
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

}  // namespace

FindBar::FindBar(QWidget* parent)
    : QWidget(parent), field_(new QLineEdit(this)), message_(new QLabel(this)) {
    setObjectName(QStringLiteral("findBar"));
    setAccessibleName(QStringLiteral("メモ内の検索"));
    field_->setObjectName(QStringLiteral("findField"));
    field_->setPlaceholderText(QStringLiteral("検索する文字"));
    field_->setAccessibleName(QStringLiteral("メモ内を検索"));
    field_->setAccessibleDescription(QStringLiteral(
        "Enter か F3 で次を、Shift+Enter か Shift+F3 で前を検索します。Esc で閉じます。"));
    field_->setMaxLength(MemoFinder::kMaxQueryLength);
    platform::EnableNamedClearButton(field_, QStringLiteral("検索する文字を消す"));
    QToolButton* previous =
        BarButton(QStringLiteral("前へ"), QStringLiteral("前を検索"), "findPreviousButton", this);
    QToolButton* next =
        BarButton(QStringLiteral("次へ"), QStringLiteral("次を検索"), "findNextButton", this);
    QToolButton* close =
        BarButton(QStringLiteral("×"), QStringLiteral("検索を閉じる"), "findCloseButton", this);
    message_->setObjectName(QStringLiteral("findMessage"));
    message_->setAccessibleName(QStringLiteral("検索の結果"));
    message_->setTextFormat(Qt::PlainText);

    // textEdited, unlike textChanged, stays silent when setQuery fills the field, so a listener
    // that calls setQuery does not trigger itself.
    connect(field_, &QLineEdit::textEdited, this, &FindBar::queryEdited);
    connect(previous, &QToolButton::clicked, this, &FindBar::previousRequested);
    connect(next, &QToolButton::clicked, this, &FindBar::nextRequested);
    connect(close, &QToolButton::clicked, this, &FindBar::closeRequested);

    // The field takes the room of the row, as the memo is often narrow; the message, when there
    // is one, has a line of its own under it.
    message_->hide();
    auto* row = new QHBoxLayout;
    row->setSpacing(2);
    row->addWidget(field_, 1);
    row->addWidget(previous);
    row->addWidget(next);
    row->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 2, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(row);
    layout->addWidget(message_);
    // Focus given to the bar as a whole lands in the field.
    setFocusProxy(field_);
    keepTextReadable();
}

void FindBar::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        keepTextReadable();
}

// setPalette sends another PaletteChange, which leads back here through changeEvent. The changed
// flag ends that recursion: a pass that alters no colour sets no palette. The disabled group is
// left as it is.
void FindBar::keepTextReadable() {
    QPalette colours = palette();
    bool changed = false;
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::ButtonText}) {
            const QColor readable = contrast::ReadableOn(colours.color(group, QPalette::Window),
                                                         colours.color(group, role));
            if (readable != colours.color(group, role)) {
                colours.setColor(group, role, readable);
                changed = true;
            }
        }
    }
    if (changed)
        setPalette(colours);
}

QString FindBar::query() const {
    return storage::fold::QueryText(field_->text());
}

void FindBar::setQuery(const QString& text) {
    field_->setText(text);
    showOutcome(Outcome::None);
}

// The bar is shown first because a hidden field cannot take the focus at once. With the old text
// selected, typing replaces it.
void FindBar::open() {
    show();
    field_->setFocus(Qt::ShortcutFocusReason);
    field_->selectAll();
}

void FindBar::showOutcome(Outcome outcome) {
    outcome_ = outcome;
    setMessage(outcome);
    const bool shown = !message_->text().isEmpty();
    // isVisibleTo ignores whether the bar itself is hidden; isVisible would be false for every
    // message then. Going from NotFound to WrappedToStart only swaps the text, so heightChanged is
    // not emitted, while going on to Found hides the line and emits it.
    if (shown != message_->isVisibleTo(this)) {
        message_->setVisible(shown);
        emit heightChanged();
    }
    // A screen reader reads the message as the description of the message's name.
    message_->setAccessibleDescription(message_->text());
}

void FindBar::setMessage(Outcome outcome) {
    // There is no default case: an outcome added to the enum without a case here would keep the
    // previous text.
    switch (outcome) {
        case Outcome::None:
        case Outcome::Found:
            message_->clear();
            break;
        case Outcome::NotFound:
            message_->setText(QStringLiteral("見つかりません"));
            break;
        case Outcome::WrappedToStart:
            message_->setText(QStringLiteral("先頭に戻りました"));
            break;
        case Outcome::WrappedToEnd:
            message_->setText(QStringLiteral("末尾に戻りました"));
            break;
    }
}

QString FindBar::message() const {
    return message_->text();
}
