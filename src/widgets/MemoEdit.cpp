#include "widgets/MemoEdit.h"

#include <QApplication>
#include <QDropEvent>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QWheelEvent>

#include <array>

#include "storage/Cp932.h"
#include "storage/MemoDocument.h"

namespace {

// The memo's designed font: 9 points, 12 pixels at 96 dots per inch.
const QString kDesignedFontName = QStringLiteral("ＭＳ Ｐゴシック");
constexpr int kDesignedFontSize = 9;

// In the file every line break is CR LF: two bytes for the one character the memo holds.
bool IsLineBreak(QChar c) {
    return c == u'\n' || c == QChar::ParagraphSeparator || c == QChar::LineSeparator;
}

qsizetype BytesOf(QStringView text) {
    qsizetype lineBreaks = 0;
    for (QChar c : text)
        lineBreaks += IsLineBreak(c) ? 1 : 0;
    return cp932::EncodedLength(text) + lineBreaks;
}

// Text that comes from outside (the clipboard, a drop) with its line breaks as the memo keeps
// them, and every character the file cannot hold as the file will hold it.
QString AsEntered(const QString& text) {
    QString entered = text;
    entered.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    entered.replace(u'\r', u'\n');
    return cp932::Representable(entered);
}

// Ctrl or Ctrl+Shift, with a key of the numeric keypad or not: such a key types nothing (the
// toolkit's own rule leaves out the keypad, whose keys then type their digit or sign).
bool IsControlChord(const QKeyEvent* event) {
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    return modifiers == Qt::ControlModifier ||
           modifiers == (Qt::ShiftModifier | Qt::ControlModifier);
}

// Text that a key press types (the rule QPlainTextEdit applies to accept it as typing).
bool IsTypedText(const QKeyEvent* event) {
    const QString text = event->text();
    if (text.isEmpty())
        return false;
    if (IsControlChord(event))
        return false;
    const QChar c = text.at(0);
    if (c.category() == QChar::Other_Format)
        return true;
    return c.isPrint() || c.category() == QChar::Other_PrivateUse || c.isHighSurrogate();
}

bool IsEnterKey(const QKeyEvent* event) {
    return event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
}

}  // namespace

MemoEdit::MemoEdit(QWidget* parent) : QPlainTextEdit(parent) {
    InstallFontSubstitutes();
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // Japanese text has no spaces to break at: words where there are any, else anywhere.
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTabChangesFocus(true);
    setAttribute(Qt::WA_InputMethodEnabled, true);
    setAccessibleName(QStringLiteral("メモ"));
    setAccessibleDescription(QStringLiteral(
        "表示中の項目の本文。ほかの項目に移るときとウィンドウを閉じるときに保存されます。"));

    QFont designed(kDesignedFontName);
    designed.setPointSize(kDesignedFontSize);
    setFont(designed);
    fontSize_ = kDesignedFontSize;
    applyPalette();

    connect(document(), &QTextDocument::contentsChange, this,
            [this](int from, int removed, int added) {
                if (editDepth_ > 0 && (firstChange_ < 0 || from < firstChange_))
                    firstChange_ = from;
                if (removed != 0 || added != 0) {
                    // Every change but a load and an emptying is the user's, undo and redo
                    // included. (Text set as a whole, as the form's designed text is, goes in with
                    // undo off.)
                    if (!replacingText_ && document()->isUndoRedoEnabled()) {
                        modified_ = true;
                        emit edited(from, removed, added);
                    }
                    loadedTextValid_ = false;
                    asLoaded_ = false;
                }
            });
}

// --- Content -----------------------------------------------------------------------------------

storage::ItemText MemoEdit::itemText() const {
    // Kept until the next change: a save, and the journal's next base, take it from there.
    if (!loadedTextValid_) {
        loadedText_ = encodeDocument();
        loadedTextValid_ = true;
    }
    return {loadedText_, tail_};
}

QString MemoEdit::rawLines() const {
    return hasPieces_ ? joinedText(0, document()->characterCount() - 1) : document()->toRawText();
}

QByteArray MemoEdit::encodeDocument() const {
    QString raw = rawLines();
    raw.replace(QChar::ParagraphSeparator, QLatin1String("\r\n"));
    raw.replace(QChar::LineSeparator, QLatin1String("\r\n"));
    return cp932::Encode(raw);
}

QString MemoEdit::lines() const {
    QString text = rawLines();
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    text.replace(QChar::LineSeparator, QLatin1Char('\n'));
    return text;
}

int MemoEdit::positionOfLine(int line) const {
    int counted = 0;
    QTextBlock block = document()->firstBlock();
    for (; block.isValid(); block = block.next()) {
        if (hasPieces_ && continuesLine(block))
            continue;
        if (++counted == line)
            return block.position();
    }
    return -1;
}

bool MemoEdit::setItemText(const storage::ItemText& content) {
    tail_ = content.tail;
    if (itemText().text == content.text)
        return false;
    // A long line goes in as several blocks, each laid out on its own.
    QList<int> continuations;
    const QString text = storage::document::LoadForm(content.text, &continuations);
    replacingText_ = true;
    setPlainText(text);
    if (!continuations.isEmpty()) {
        document()->setUndoRedoEnabled(false);
        QTextBlockFormat continues;
        continues.setProperty(kContinuesLine, true);
        QTextCursor cursor(document());
        cursor.beginEditBlock();
        for (int start : continuations) {
            cursor.setPosition(start);
            cursor.mergeBlockFormat(continues);
        }
        cursor.endEditBlock();
        document()->setUndoRedoEnabled(true);
    }
    hasPieces_ = !continuations.isEmpty();
    replacingText_ = false;
    loadedText_ = content.text;
    loadedTextValid_ = true;
    asLoaded_ = true;
    setModified(false);
    moveCursor(QTextCursor::Start);
    return true;
}

void MemoEdit::reloadItemText(const storage::ItemText& content) {
    // Positions, not a cursor: a cursor follows the document's change.
    const int anchor = textCursor().anchor();
    const int position = textCursor().position();
    const QString selected = textCursor().selectedText();
    const int vertical = verticalScrollBar()->value();
    const int horizontal = horizontalScrollBar()->value();
    if (!setItemText(content))
        return;
    const int last = document()->characterCount() - 1;
    QTextCursor cursor(document());
    cursor.setPosition(qMin(anchor, last));
    cursor.setPosition(qMin(position, last), QTextCursor::KeepAnchor);
    // A selection stays only over the very text it held: over other text, typing would replace
    // what the user never chose. It then gives way to the caret at its start.
    if (cursor.hasSelection() && cursor.selectedText() != selected)
        cursor.setPosition(cursor.selectionStart());
    setTextCursor(cursor);
    verticalScrollBar()->setValue(vertical);
    horizontalScrollBar()->setValue(horizontal);
}

QString MemoEdit::documentCharacters(int from, int to) const {
    const QTextDocument* doc = document();
    to = qMin(to, doc->characterCount());
    QString characters;
    if (from >= to)
        return characters;
    characters.reserve(to - from);
    // The end of a block that the next one continues is a piece break.
    const auto blockEnd = [&](int position) {
        if (!hasPieces_ || position + 1 >= doc->characterCount())
            return QChar(QChar::ParagraphSeparator);
        return continuesLine(doc->findBlock(position + 1)) ? QChar(storage::document::kPieceBreak)
                                                           : QChar(QChar::ParagraphSeparator);
    };
    if (to - from > 1024 * 1024) {
        // Much of the document: its raw text, then the piece breaks.
        characters = doc->toRawText();
        characters.append(QChar(QChar::ParagraphSeparator));
        if (hasPieces_) {
            for (QTextBlock block = doc->begin().next(); block.isValid(); block = block.next()) {
                if (continuesLine(block))
                    characters[block.position() - 1] = QChar(storage::document::kPieceBreak);
            }
        }
        return characters.sliced(from, to - from);
    }
    if (to - from <= 64) {
        for (int i = from; i < to; ++i) {
            const QChar c = doc->characterAt(i);
            characters.append(c == QChar::ParagraphSeparator ? blockEnd(i) : c);
        }
        return characters;
    }
    for (QTextBlock block = doc->findBlock(from); block.isValid() && block.position() < to;
         block = block.next()) {
        const int start = block.position();
        const QString text = block.text();
        const int begin = qMax(from - start, 0);
        const int end = qMin(to - start, int(text.size()));
        if (end > begin)
            characters.append(QStringView(text).mid(begin, end - begin));
        const int endPosition = start + int(text.size());
        if (endPosition >= from && endPosition < to) {
            const QTextBlock next = block.next();
            characters.append(next.isValid() && hasPieces_ && continuesLine(next)
                                  ? QChar(storage::document::kPieceBreak)
                                  : QChar(QChar::ParagraphSeparator));
        }
    }
    return characters;
}

std::optional<storage::ItemText> MemoEdit::unchangedText() const {
    if (!asLoaded_)
        return std::nullopt;
    return storage::ItemText{loadedText_, tail_};
}

bool MemoEdit::isModified() const {
    return modified_;
}

void MemoEdit::setModified(bool modified) {
    modified_ = modified;
}

void MemoEdit::clearText() {
    tail_.clear();
    if (document()->isEmpty())
        return;
    replacingText_ = true;
    clear();
    replacingText_ = false;
    hasPieces_ = false;
    loadedText_.clear();
    loadedTextValid_ = true;
    asLoaded_ = true;
    setModified(false);
}

qsizetype MemoEdit::byteLength() const {
    if (loadedTextValid_)
        return loadedText_.size();
    return BytesOf(hasPieces_ ? joinedText(0, document()->characterCount() - 1)
                              : document()->toRawText());
}

// --- Pieces of long lines ----------------------------------------------------------------------

bool MemoEdit::continuesLine(const QTextBlock& block) {
    return block.blockFormat().boolProperty(kContinuesLine);
}

QString MemoEdit::joinedText(int from, int to) const {
    QString text;
    for (QTextBlock block = document()->findBlock(from); block.isValid() && block.position() <= to;
         block = block.next()) {
        const int start = block.position();
        if (start > from && !continuesLine(block))
            text.append(QChar::ParagraphSeparator);
        const QString blockText = block.text();
        const int begin = qMax(from - start, 0);
        const int end = qMin(to - start, int(blockText.size()));
        text.append(QStringView(blockText).mid(begin, end - begin));
    }
    return text;
}

void MemoEdit::setContinuesLine(int blockStart, bool continues) {
    QTextCursor cursor(document());
    cursor.setPosition(blockStart);
    QTextBlockFormat format = cursor.blockFormat();
    if (continues)
        format.setProperty(kContinuesLine, true);
    else
        format.clearProperty(kContinuesLine);
    // One undo step with the edit that called for it.
    cursor.joinPreviousEditBlock();
    cursor.setBlockFormat(format);
    cursor.endEditBlock();
}

void MemoEdit::unmarkBlocksAfter(int from) {
    if (!hasPieces_)
        return;
    const int to = textCursor().position();
    for (QTextBlock block = document()->findBlock(from); block.isValid() && block.position() <= to;
         block = block.next()) {
        if (block.position() > from && continuesLine(block))
            setContinuesLine(block.position(), false);
    }
}

template <typename Edit>
auto MemoEdit::keepingMarks(Edit edit) {
    if (!hasPieces_ || editDepth_ > 0)
        return edit();
    // The marks of the blocks where an edit at the caret can begin.
    QList<std::pair<int, bool>> before;
    QTextBlock block = document()->findBlock(textCursor().selectionStart());
    for (int i = 0; i < 4 && block.isValid(); ++i, block = block.previous())
        before.append({block.position(), continuesLine(block)});
    ++editDepth_;
    firstChange_ = -1;
    struct Done {
        MemoEdit& memo;
        const QList<std::pair<int, bool>>& before;
        ~Done() {
            --memo.editDepth_;
            const int first = memo.firstChange_;
            if (first <= 0)
                return;
            const QTextBlock changed = memo.document()->findBlock(first);
            if (!changed.isValid() || changed.position() != first)
                return;
            for (const auto& [start, continues] : before) {
                if (start == first && continuesLine(changed) != continues)
                    memo.setContinuesLine(first, continues);
            }
        }
    } done{*this, before};
    return edit();
}

bool MemoEdit::event(QEvent* event) {
    return keepingMarks([&] { return QPlainTextEdit::event(event); });
}

bool MemoEdit::viewportEvent(QEvent* event) {
    return keepingMarks([&] { return QPlainTextEdit::viewportEvent(event); });
}

bool MemoEdit::deleteAcrossPieceBoundary(bool backwards) {
    QTextCursor cursor = textCursor();
    if (!hasPieces_ || cursor.hasSelection())
        return false;
    const QTextDocument* doc = document();
    const int at = cursor.position();
    int other = at;
    if (backwards) {
        // Back over the boundaries (and empty pieces) to the character before.
        QTextBlock block = cursor.block();
        if (block.position() != at || !continuesLine(block))
            return false;
        while (block.isValid() && block.position() == other && continuesLine(block)) {
            other = block.position() - 1;
            block = block.previous();
        }
        if (other == 0)
            return false;
        --other;
        if (other > 0 && doc->characterAt(other).isLowSurrogate() &&
            doc->characterAt(other - 1).isHighSurrogate())
            --other;
    } else {
        QTextBlock block = cursor.block();
        if (at != block.position() + block.length() - 1 || !block.next().isValid() ||
            !continuesLine(block.next()))
            return false;
        block = block.next();
        other = block.position();
        while (block.length() == 1 && block.next().isValid() && continuesLine(block.next())) {
            block = block.next();
            other = block.position();
        }
        if (other >= doc->characterCount() - 1)
            return false;
        if (doc->characterAt(other).isHighSurrogate() &&
            doc->characterAt(other + 1).isLowSurrogate())
            ++other;
        ++other;
    }
    cursor.setPosition(other);
    cursor.setPosition(at, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    setTextCursor(cursor);
    ensureCursorVisible();
    return true;
}

// --- Entering text ----------------------------------------------------------------------------

qsizetype MemoEdit::selectedBytes() const {
    const QTextCursor cursor = textCursor();
    if (!cursor.hasSelection())
        return 0;
    return BytesOf(hasPieces_ ? joinedText(cursor.selectionStart(), cursor.selectionEnd())
                              : cursor.selectedText());
}

bool MemoEdit::fitsWhole(const QString& text) const {
    return fitToLimit(text) == text;
}

QString MemoEdit::fitToLimit(const QString& text) const {
    // Each character takes at least half a byte per UTF-16 unit (a surrogate pair becomes one
    // "?"), so a text far beyond the limit is refused without being encoded.
    const QTextCursor cursor = textCursor();
    // (The boundaries between pieces of a line are no characters of the text; there are fewer
    // than blocks.)
    const qsizetype keptUnits = document()->characterCount() - 1 -
                                (hasPieces_ ? document()->blockCount() : 0) -
                                (cursor.selectionEnd() - cursor.selectionStart());
    if (keptUnits / 2 >= kMaxTypedBytes)
        return {};
    const qsizetype room = kMaxTypedBytes - (byteLength() - selectedBytes());
    if (room <= 0)
        return {};
    if (BytesOf(text) <= room)
        return text;

    qsizetype used = 0;
    qsizetype end = 0;
    while (end < text.size()) {
        const qsizetype width = text.at(end).isHighSurrogate() && end + 1 < text.size() &&
                                        text.at(end + 1).isLowSurrogate()
                                    ? 2
                                    : 1;
        const qsizetype bytes = BytesOf(QStringView(text).mid(end, width));
        if (used + bytes > room)
            break;
        used += bytes;
        end += width;
    }
    return text.left(end);
}

void MemoEdit::keyPressEvent(QKeyEvent* event) {
    // Ctrl+Delete is the window's command to delete the item; the memo does not delete a word
    // with it (its text is saved or dropped by that command, never cut short by the key).
    if (event->matches(QKeySequence::DeleteEndOfWord)) {
        event->accept();
        return;
    }
    // The X11 desktop binds editing actions to Ctrl and a letter (Ctrl+D deletes the next
    // character, Ctrl+K the rest of the line). The window uses Ctrl and a letter for its commands,
    // on release, and the edit control the memo stands for has no such binding: the press edits
    // nothing, so no command takes a character with it.
    if ((event->matches(QKeySequence::Delete) && event->key() != Qt::Key_Delete) ||
        event->matches(QKeySequence::DeleteEndOfLine)) {
        event->accept();
        return;
    }
    if (IsEnterKey(event)) {
        if (fitToLimit(QStringLiteral("\n")).isEmpty()) {
            event->accept();
            return;
        }
        // Shift+Enter would put a line separator of its own into the text; every line break
        // of the memo is one paragraph break, which the file holds as CR LF.
        QKeyEvent plain(event->type(), event->key(), event->modifiers() & Qt::KeypadModifier,
                        event->text(), event->isAutoRepeat(), event->count());
        const int from = textCursor().selectionStart();
        QPlainTextEdit::keyPressEvent(&plain);
        unmarkBlocksAfter(from);
        event->setAccepted(plain.isAccepted());
        return;
    }
    // At a boundary between pieces of a line the neighbouring character goes.
    if ((event->key() == Qt::Key_Backspace && !(event->modifiers() & ~Qt::ShiftModifier) &&
         deleteAcrossPieceBoundary(true)) ||
        (event->matches(QKeySequence::Delete) && deleteAcrossPieceBoundary(false))) {
        event->accept();
        return;
    }
    if (IsControlChord(event) && !event->text().isEmpty()) {
        // The editing keys (copy, paste, undo, ...) act as ever; only the text is left out.
        QKeyEvent textless(event->type(), event->key(), event->modifiers(), QString(),
                           event->isAutoRepeat(), event->count());
        QPlainTextEdit::keyPressEvent(&textless);
        event->setAccepted(textless.isAccepted());
        return;
    }
    if (IsTypedText(event)) {
        const QString entered = cp932::Representable(event->text());
        if (fitToLimit(entered) != entered) {
            event->accept();  // no room: the key types nothing
            return;
        }
        if (entered != event->text()) {
            QKeyEvent replaced(event->type(), event->key(), event->modifiers(), entered,
                               event->isAutoRepeat(), event->count());
            QPlainTextEdit::keyPressEvent(&replaced);
            event->setAccepted(replaced.isAccepted());
            return;
        }
    }
    QPlainTextEdit::keyPressEvent(event);
}

void MemoEdit::inputMethodEvent(QInputMethodEvent* event) {
    const int from = textCursor().selectionStart();
    enterComposition(event);
    unmarkBlocksAfter(from);
}

void MemoEdit::enterComposition(QInputMethodEvent* event) {
    const QString commit = event->commitString();
    if (commit.isEmpty() && event->replacementLength() == 0) {
        // Text still being composed is no change of the text (the document reports it as one).
        const bool modified = modified_;
        QPlainTextEdit::inputMethodEvent(event);
        modified_ = modified;
        return;
    }
    if (!commit.isEmpty()) {
        const QString entered = fitToLimit(cp932::Representable(commit));
        if (entered != commit) {
            QInputMethodEvent replaced(event->preeditString(), event->attributes());
            replaced.setCommitString(entered, event->replacementStart(),
                                     event->replacementLength());
            QPlainTextEdit::inputMethodEvent(&replaced);
            event->setAccepted(replaced.isAccepted());
            return;
        }
    }
    QPlainTextEdit::inputMethodEvent(event);
}

bool MemoEdit::canInsertFromMimeData(const QMimeData* source) const {
    return source->hasText();
}

void MemoEdit::insertFromMimeData(const QMimeData* source) {
    if (!source->hasText())
        return;
    const QString entered = fitToLimit(AsEntered(source->text()));
    if (entered.isEmpty())
        return;
    QMimeData plain;
    plain.setText(entered);
    const int from = textCursor().selectionStart();
    QPlainTextEdit::insertFromMimeData(&plain);
    unmarkBlocksAfter(from);
}

void MemoEdit::dropEvent(QDropEvent* event) {
    // The widget would take a move within itself as one change, the removal and the insertion
    // together, so that only the first place changed had its line marks looked after: the memo
    // moves the text itself, as two changes. (The widget's drags start from its viewport.)
    const bool ownMove = event->dropAction() == Qt::MoveAction &&
                         (event->source() == viewport() || event->source() == this) &&
                         !isReadOnly() && textCursor().hasSelection();
    if (!ownMove) {
        QPlainTextEdit::dropEvent(event);
        return;
    }
    // The drag ends here: the widget drops its drag state and the mark of the drop position.
    QDragLeaveEvent leave;
    QPlainTextEdit::dragLeaveEvent(&leave);
    moveSelection(cursorForPosition(event->position().toPoint()).position());
    event->acceptProposedAction();
}

void MemoEdit::moveSelection(int position) {
    QTextCursor cursor = textCursor();
    const int from = cursor.selectionStart();
    const int to = cursor.selectionEnd();
    if (from == to || (position >= from && position <= to))
        return;
    QString text = hasPieces_ ? joinedText(from, to) : cursor.selectedText();
    text.replace(QChar::ParagraphSeparator, u'\n');
    text.replace(QChar::LineSeparator, u'\n');
    // Each of the two changes gives the block where it happens its mark back (a removal from
    // the start of a block takes the mark of the last block it reaches) and the blocks that a
    // line break of the text begins no mark.
    const auto keepingMarkAt = [this](int at, auto change) {
        const QTextBlock block = document()->findBlock(at);
        const int start = block.position();
        const bool continues = continuesLine(block);
        change();
        if (hasPieces_ && start > 0 && continuesLine(document()->findBlock(start)) != continues)
            setContinuesLine(start, continues);
    };
    keepingMarkAt(from, [&] {
        cursor.beginEditBlock();
        cursor.removeSelectedText();
        cursor.endEditBlock();
    });
    const int at = position > to ? position - (to - from) : position;
    cursor.setPosition(at);
    keepingMarkAt(at, [&] {
        // Both changes are one step for undo.
        cursor.joinPreviousEditBlock();
        cursor.insertText(text);
        cursor.endEditBlock();
    });
    setTextCursor(cursor);
    unmarkBlocksAfter(at);
    ensureCursorVisible();
}

QMimeData* MemoEdit::createMimeDataFromSelection() const {
    const QTextCursor cursor = textCursor();
    if (!hasPieces_)
        return QPlainTextEdit::createMimeDataFromSelection();
    QString text = joinedText(cursor.selectionStart(), cursor.selectionEnd());
    if (text == cursor.selectedText())
        return QPlainTextEdit::createMimeDataFromSelection();
    // The pieces of a line joined, the text otherwise as the widget gives it.
    text.replace(QChar::ParagraphSeparator, u'\n');
    text.replace(QChar::LineSeparator, u'\n');
    text.replace(QChar::Nbsp, u' ');
    auto* data = new QMimeData;
    data->setText(text);
    return data;
}

bool MemoEdit::replaceSelectionNoUndo(const QString& text) {
    const QString entered = AsEntered(text);
    // Like a typed character, the text goes in whole or not at all.
    if (fitToLimit(entered) != entered)
        return false;
    QTextCursor cursor = textCursor();
    if (entered.isEmpty() && !cursor.hasSelection())
        return true;
    // Switching undo off clears its history, so the change cannot be undone.
    document()->setUndoRedoEnabled(false);
    keepingMarks([&] {
        const int from = cursor.selectionStart();
        cursor.insertText(entered);
        setTextCursor(cursor);
        unmarkBlocksAfter(from);
    });
    document()->setUndoRedoEnabled(true);
    setTextCursor(cursor);
    setModified(true);
    return true;
}

void MemoEdit::commitComposition() {
    if (hasFocus())
        QGuiApplication::inputMethod()->commit();
    // Where the platform's input method did not hand the text over, it is taken as it stands.
    QTextLayout* layout = textCursor().block().layout();
    const QString pending = layout ? layout->preeditAreaText() : QString();
    if (pending.isEmpty())
        return;
    QInputMethodEvent commit;
    commit.setCommitString(pending);
    inputMethodEvent(&commit);
    if (hasFocus())
        QGuiApplication::inputMethod()->reset();
}

// --- Font and colours --------------------------------------------------------------------------

QString MemoEdit::fontName() const {
    return font().family();
}

void MemoEdit::setFontName(const QString& name) {
    QFont changed = font();
    changed.setFamily(name);
    setFont(changed);
}

void MemoEdit::setFontSize(int points) {
    fontSize_ = points;
    zoomSteps_ = 0;
    wheelRest_ = 0;
    applyFont();
}

void MemoEdit::zoom(int steps) {
    zoomSteps_ += steps;
    applyFont();
}

void MemoEdit::wheelEvent(QWheelEvent* event) {
    if (!(event->modifiers() & Qt::ControlModifier)) {
        wheelRest_ = 0;
        QPlainTextEdit::wheelEvent(event);
        return;
    }
    // A notch is 120; a touchpad sends smaller parts, which add up to notches.
    constexpr int kNotch = QWheelEvent::DefaultDeltasPerStep;
    wheelRest_ += event->angleDelta().y();
    const int notches = wheelRest_ / kNotch;
    wheelRest_ -= notches * kNotch;
    if (notches != 0)
        zoom(notches);
    event->accept();
}

void MemoEdit::setFontStyle(int style) {
    fontStyle_ = style & 0xFF;
    applyFont();
}

qreal MemoEdit::sizeAsSet() const {
    if (fontSize_ > 0)
        return fontSize_;
    return QApplication::font().pointSizeF() > 0 ? QApplication::font().pointSizeF()
                                                 : qreal(kDesignedFontSize);
}

QFont MemoEdit::fontAsSet() const {
    QFont set = font();
    if (zoomSteps_ != 0) {
        if (fontSize_ > 0)
            set.setPointSize(fontSize_);
        else
            set.setPointSizeF(sizeAsSet());
    }
    return set;
}

void MemoEdit::applyFont() {
    QFont changed = font();
    // The size set, or the platform's own height.
    const qreal set = sizeAsSet();
    if (zoomSteps_ != 0) {
        // The zoom stops at the bounds, where a turn back starts to count at once.
        zoomSteps_ = qBound(int(kMinZoomedPoints - set), zoomSteps_, int(kMaxZoomedPoints - set));
        changed.setPointSizeF(qMax<qreal>(1, set + zoomSteps_));
    } else if (fontSize_ > 0) {
        changed.setPointSize(fontSize_);
    } else {
        changed.setPointSizeF(set);
    }
    changed.setBold(fontStyle_ & 1);
    changed.setItalic(fontStyle_ & 2);
    changed.setUnderline(fontStyle_ & 4);
    changed.setStrikeOut(fontStyle_ & 8);
    setFont(changed);
}

void MemoEdit::setBackColor(storage::ColorValue color) {
    backColor_ = color;
    applyPalette();
}

void MemoEdit::setFontColor(storage::ColorValue color) {
    fontColor_ = color;
    applyPalette();
}

void MemoEdit::applyPalette() {
    QPalette colours = palette();
    colours.setColor(QPalette::Base, ToQColor(backColor_));
    colours.setColor(QPalette::Text, ToQColor(fontColor_));
    setPalette(colours);
}

void MemoEdit::changeEvent(QEvent* event) {
    // System colours follow the desktop's.
    if (event->type() == QEvent::ApplicationPaletteChange)
        applyPalette();
    QPlainTextEdit::changeEvent(event);
}

// --- Helpers -----------------------------------------------------------------------------------

QColor ToQColor(storage::ColorValue color) {
    if (color == storage::kColorNone)
        return QColor(Qt::white);
    if (color < 0) {
        // The desktop's system colours, numbered as the settings file numbers them, taken from
        // the palette roles that stand for the same parts of the user interface.
        struct Role {
            QPalette::ColorGroup group;
            QPalette::ColorRole role;
        };
        static constexpr std::array<Role, 25> kSystemColors = {{
            {QPalette::Active, QPalette::Button},             // 0 scroll bar
            {QPalette::Active, QPalette::Dark},               // 1 desktop
            {QPalette::Active, QPalette::Highlight},          // 2 active caption
            {QPalette::Inactive, QPalette::Highlight},        // 3 inactive caption
            {QPalette::Active, QPalette::Window},             // 4 menu
            {QPalette::Active, QPalette::Base},               // 5 window
            {QPalette::Active, QPalette::Shadow},             // 6 window frame
            {QPalette::Active, QPalette::WindowText},         // 7 menu text
            {QPalette::Active, QPalette::Text},               // 8 window text
            {QPalette::Active, QPalette::HighlightedText},    // 9 caption text
            {QPalette::Active, QPalette::Window},             // 10 active border
            {QPalette::Inactive, QPalette::Window},           // 11 inactive border
            {QPalette::Active, QPalette::Mid},                // 12 application work space
            {QPalette::Active, QPalette::Highlight},          // 13 highlight
            {QPalette::Active, QPalette::HighlightedText},    // 14 highlight text
            {QPalette::Active, QPalette::Button},             // 15 button face
            {QPalette::Active, QPalette::Dark},               // 16 button shadow
            {QPalette::Disabled, QPalette::Text},             // 17 grey text
            {QPalette::Active, QPalette::ButtonText},         // 18 button text
            {QPalette::Inactive, QPalette::HighlightedText},  // 19 inactive caption text
            {QPalette::Active, QPalette::Light},              // 20 button highlight
            {QPalette::Active, QPalette::Shadow},             // 21 3D dark shadow
            {QPalette::Active, QPalette::Midlight},           // 22 3D light
            {QPalette::Active, QPalette::ToolTipText},        // 23 tooltip text
            {QPalette::Active, QPalette::ToolTipBase},        // 24 tooltip background
        }};
        const int number = color & 0xFF;
        if (number >= int(kSystemColors.size()))
            return QColor(Qt::black);  // the desktop gives black for numbers it does not know
        const Role& r = kSystemColors[number];
        return QApplication::palette().color(r.group, r.role);
    }
    // Red in the low byte, then green and blue; the top byte only says how a palette picks it.
    return QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
}

void InstallFontSubstitutes() {
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    const QStringList gothic = {
        QStringLiteral("Noto Sans CJK JP"), QStringLiteral("IPAPGothic"),
        QStringLiteral("VL PGothic"),       QStringLiteral("TakaoPGothic"),
        QStringLiteral("IPAexGothic"),      QStringLiteral("Source Han Sans JP")};
    const QStringList mincho = {QStringLiteral("Noto Serif CJK JP"), QStringLiteral("IPAPMincho"),
                                QStringLiteral("IPAexMincho"),
                                QStringLiteral("Source Han Serif JP")};
    for (const QString& family : {QStringLiteral("ＭＳ Ｐゴシック"),
                                  QStringLiteral("ＭＳ ゴシック"), QStringLiteral("MS PGothic"),
                                  QStringLiteral("MS Gothic"), QStringLiteral("MS UI Gothic")})
        QFont::insertSubstitutions(family, gothic);
    for (const QString& family : {QStringLiteral("ＭＳ Ｐ明朝"), QStringLiteral("ＭＳ 明朝"),
                                  QStringLiteral("MS PMincho"), QStringLiteral("MS Mincho")})
        QFont::insertSubstitutions(family, mincho);
}
