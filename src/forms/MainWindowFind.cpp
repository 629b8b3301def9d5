// Find in the memo: the find field under the memo and its commands.
#include <QLineEdit>
#include <QTextBlock>
#include <QTextCursor>

#include "forms/MainWindow.h"
#include "platform/Beep.h"
#include "ui_MainWindow.h"
#include "widgets/FindBar.h"
#include "widgets/MemoEdit.h"
#include "widgets/MemoFinder.h"

void MainWindow::setUpFind() {
    findBar_ = new FindBar(this);
    findBar_->hide();
    finder_ = new MemoFinder(ui_->memo->document(), this);
    findBar_->field()->installEventFilter(this);
    connect(findBar_, &FindBar::queryEdited, this, [this] {
        // As one types the match stays where it began, so that a longer query keeps it in place.
        findFrom(ui_->memo->textCursor().selectionStart(), false, true);
    });
    connect(findBar_, &FindBar::nextRequested, this, [this] { run(Command::FindNext); });
    connect(findBar_, &FindBar::previousRequested, this, [this] { run(Command::FindPrevious); });
    connect(findBar_, &FindBar::closeRequested, this, [this] { run(Command::CloseFind); });
    connect(findBar_, &FindBar::heightChanged, this, [this] {
        if (!findBar_->isHidden())
            layOut();
    });
}

void MainWindow::findInMemo() {
    // A selection on one line is what the user wants to find, as in other editors; in the field,
    // Ctrl+F leaves the query as typed.
    const QTextCursor cursor = ui_->memo->textCursor();
    const QString selected = cursor.selectedText();
    if (!findBar_->field()->hasFocus() && !selected.isEmpty() &&
        selected.size() <= MemoFinder::kMaxQueryLength &&
        !selected.contains(QChar::ParagraphSeparator))
        findBar_->setQuery(selected);
    const bool wasHidden = findBar_->isHidden();
    findBar_->open();
    if (wasHidden) {
        layOut();
        ui_->memo->ensureCursorVisible();
        finder_->foldAhead(cursor.selectionStart());
    }
}

void MainWindow::findNext() {
    if (findBar_->query().isEmpty()) {
        findInMemo();
        return;
    }
    findFrom(ui_->memo->textCursor().selectionEnd(), false);
}

void MainWindow::findPrevious() {
    if (findBar_->query().isEmpty()) {
        findInMemo();
        return;
    }
    findFrom(ui_->memo->textCursor().selectionStart(), true);
}

void MainWindow::closeFind() {
    if (findBar_->isHidden())
        return;
    findBar_->hide();
    findBar_->showOutcome(FindBar::Outcome::None);
    layOut();
    // The match stays selected: typing replaces it, Ctrl+C copies it.
    ui_->memo->setFocus(Qt::ShortcutFocusReason);
    ui_->memo->ensureCursorVisible();
}

void MainWindow::findFrom(int position, bool backwards, bool asTyped) {
    const QString query = findBar_->query();
    if (query.isEmpty()) {
        findBar_->showOutcome(FindBar::Outcome::None);
        return;
    }
    const auto found = finder_->find(
        query, position,
        backwards ? storage::fold::Direction::Backward : storage::fold::Direction::Forward);
    if (!found) {
        findBar_->showOutcome(FindBar::Outcome::NotFound);
        if (findBar_->isHidden())
            platform::Beep::exclamation();
        return;
    }
    // A longer query that keeps the match in place keeps what the field said of how it was found.
    const FindBar::Outcome before = findBar_->outcome();
    const bool inPlace =
        asTyped && !found->wrapped && found->begin == position &&
        (before == FindBar::Outcome::WrappedToStart || before == FindBar::Outcome::WrappedToEnd);
    QTextCursor match(ui_->memo->document());
    match.setPosition(found->begin);
    match.setPosition(found->end, QTextCursor::KeepAnchor);
    ui_->memo->setTextCursor(match);
    ui_->memo->ensureCursorVisible();
    if (inPlace)
        return;
    findBar_->showOutcome(!found->wrapped ? FindBar::Outcome::Found
                          : backwards     ? FindBar::Outcome::WrappedToEnd
                                          : FindBar::Outcome::WrappedToStart);
}
