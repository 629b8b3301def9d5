#pragma once

#include <QPlainTextEdit>

#include <optional>

#include "session/MemoText.h"
#include "storage/Colors.h"
#include "storage/ItemFiles.h"
#include "storage/MemoDocument.h"

// The memo: a word-wrapping plain-text field that holds exactly what the item file will hold.
//
// Typed and pasted text is limited to kMaxTypedBytes bytes of code page 932 (a loaded text is
// never cut), and every character enters as the file will hold it: the forms that other tables
// of the code page give (cp932::Folded) as the code page's own, any other character that code
// page 932 cannot hold as "?". Ctrl and Ctrl+Shift with any key type nothing. Bytes of a loaded
// file that have no exact Unicode form are kept as escape characters, and the bytes from a zero
// byte on are kept aside until the next load or emptying, so a loaded and unedited text saves back
// to the very same bytes.
class MemoEdit : public QPlainTextEdit, public MemoText {
    Q_OBJECT
public:
    static constexpr qsizetype kMaxTypedBytes = 33699;

    explicit MemoEdit(QWidget* parent = nullptr);

    // The memo's content as the item file holds it: code page 932, CR LF line breaks.
    storage::ItemText itemText() const override;
    // Replaces the text (when it differs), clears the modified mark and shows the beginning.
    // Returns false when the text was already the memo's, leaving text and mark alone (the
    // bytes kept aside are those of the new content either way).
    bool setItemText(const storage::ItemText& content) override;

    // setItemText for a newer text of the same item: the caret, the selection and the scrolling
    // stay where they were as far as the new text reaches; a selection whose text changed gives
    // way to the caret at its start.
    void reloadItemText(const storage::ItemText& content) override;

    // The modified mark, the memo's own: set by every change of the text but a load and an
    // emptying (typing, pasting, cutting, undo and redo alike), cleared by a load, an emptying
    // or setModified(false). It never follows the undo history.
    bool isModified() const override;
    void setModified(bool modified) override;

    // Empties the memo; the modified mark is cleared only when there was text to remove.
    void clearText() override;

    // Replaces the selection (or inserts at the caret) with text, as typing would, but without
    // an undo step: the undo history ends here. Characters that code page 932 cannot hold
    // become "?". Like a typed character the text goes in whole or not at all: returns false,
    // changing nothing, when the byte limit leaves no room for it. Sets the modified mark.
    bool replaceSelectionNoUndo(const QString& text);

    // Moves the selected text to a position of the document, as dragging it within the memo
    // does: it leaves its place and goes in at the other as the same characters, the pieces of a
    // long line joined, with no line break gained or lost and no byte limit (it adds no byte).
    // One step for undo. Nothing changes when the position lies within the selection.
    void moveSelection(int position);

    // The memo's text as its lines, the pieces of a long line joined, "\n" between lines: the
    // text that leaves the memo for anything that counts lines (the search index).
    QString lines() const;
    // Where the line (from 1, a long line counted once) begins in the document; -1 past the end.
    int positionOfLine(int line) const;

    // The document's characters from one position to another (characterCount() at most), as the
    // recovery journal keeps them (storage/MemoDocument.h). Its cost grows with the range only.
    QString documentCharacters(int from, int to) const;
    // The content when the document is the one a load of it makes, known without encoding the
    // document: after a load or an emptying and before any change since.
    std::optional<storage::ItemText> unchangedText() const;
    // The bytes kept aside from a zero byte on.
    QByteArray tailBytes() const { return tail_; }

    // Commits text still being composed in the input method, so that a save takes it along.
    void commitComposition();

    // Number of bytes the memo's text takes in the file (the bytes kept aside not counted).
    qsizetype byteLength() const;
    // Number of bytes the selected text takes in the file.
    qsizetype selectedBytes() const;
    // Whether text fits the byte limit whole in place of the selection, as typed text must. A
    // memo far beyond the limit refuses it without counting its bytes.
    bool fitsWhole(const QString& text) const;

    // A line longer than kPieceLength characters is held as several blocks of the document, so
    // that the widget never lays out more than a piece at a time; the blocks that continue a
    // line carry this block format property. Every way the text leaves the memo (saving,
    // copying, the byte counts) joins them without a line break.
    static constexpr int kPieceLength = storage::document::kPieceLength;
    static constexpr int kContinuesLine = QTextFormat::UserProperty + 1;

    // The font. The name is kept as set, also when no font of that name is installed (the
    // memo then shows a Japanese font of the platform in its place). Size in whole points;
    // 0 leaves the height to the platform and is kept as 0.
    QString fontName() const;
    void setFontName(const QString& name);
    int fontSize() const { return fontSize_; }
    void setFontSize(int points);

    // The zoom of this run: Ctrl with the wheel makes the text larger or smaller, a point a
    // notch, between kMinZoomedPoints and kMaxZoomedPoints. It changes only what the memo
    // shows: fontSize() stays the size set, and setting a size ends the zoom.
    static constexpr int kMinZoomedPoints = 4;
    static constexpr int kMaxZoomedPoints = 144;
    int zoomSteps() const { return zoomSteps_; }
    void zoom(int steps);
    // The font without the zoom: the size set (or the platform's own height for 0).
    QFont fontAsSet() const;

    // Colour values as the settings file keeps them (see storage/Colors.h).
    storage::ColorValue backColor() const { return backColor_; }
    void setBackColor(storage::ColorValue color);
    storage::ColorValue fontColor() const { return fontColor_; }
    void setFontColor(storage::ColorValue color);

    // Style bits: 1 bold, 2 italic, 4 underline, 8 strike-out; bits 4 to 7 are kept as given.
    int fontStyle() const { return fontStyle_; }
    void setFontStyle(int style);

signals:
    // A change of the document that sets the modified mark (every change but a load and an
    // emptying), in the document's positions, as QTextDocument::contentsChange gives it. While it
    // is emitted, unchangedText() still gives the content before the change when it knew it.
    void edited(int position, int removed, int added);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;
    bool canInsertFromMimeData(const QMimeData* source) const override;
    void dropEvent(QDropEvent* event) override;
    QMimeData* createMimeDataFromSelection() const override;
    bool event(QEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // The document's text with the pieces of a long line joined and a paragraph separator
    // between lines.
    QString rawLines() const;
    // The memo's text encoded from the document (the cache aside).
    QByteArray encodeDocument() const;
    // The text between two positions of the document with the pieces of a line joined and
    // every line break as a paragraph separator.
    QString joinedText(int from, int to) const;
    static bool continuesLine(const QTextBlock& block);
    void setContinuesLine(int blockStart, bool continues);
    // Line breaks the user made between from and the caret are never piece boundaries.
    void unmarkBlocksAfter(int from);
    // Backspace or Delete at a piece boundary: deletes the neighbouring character.
    bool deleteAcrossPieceBoundary(bool backwards);
    void enterComposition(QInputMethodEvent* event);
    // Runs an event or an edit and then gives the block that begins where the document
    // changed first the mark it had before: a removal from the start of a block through its
    // end leaves the document with the format of the last block it reaches.
    template <typename Edit>
    auto keepingMarks(Edit edit);
    // The part of text that fits the byte limit in place of the selection, cut between
    // characters.
    QString fitToLimit(const QString& text) const;
    void applyPalette();
    void applyFont();
    // The size set in points, or the platform's own height for 0.
    qreal sizeAsSet() const;

    // The bytes of the text as last loaded or encoded, valid while the document has not changed
    // since; asLoaded_ while the document is the very one a load of them made.
    mutable QByteArray loadedText_;
    mutable bool loadedTextValid_ = false;
    bool asLoaded_ = false;
    QByteArray tail_;
    bool modified_ = false;
    bool replacingText_ = false;  // a load or an emptying is changing the document
    bool hasPieces_ = false;      // the document may hold a line in several blocks
    int editDepth_ = 0;
    int firstChange_ = -1;  // the first position changed by the edit being watched
    storage::ColorValue backColor_ = storage::kColorNone;
    storage::ColorValue fontColor_ = 0;
    int fontStyle_ = 0;
    int fontSize_ = 9;
    int zoomSteps_ = 0;
    int wheelRest_ = 0;  // the part of a notch turned with Ctrl held and not yet zoomed
};

// The colour a colour value stands for on this desktop: RGB as it is, a system colour from the
// matching palette role, "none" as white.
QColor ToQColor(storage::ColorValue color);

// Makes the memo's designed font, and any font of that kind, show a Japanese font of the
// platform where it is not installed itself. Safe to call more than once.
void InstallFontSubstitutes();
