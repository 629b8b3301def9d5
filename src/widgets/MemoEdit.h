#pragma once

#include <QPlainTextEdit>

#include "storage/Colors.h"
#include "storage/ItemFiles.h"

// The memo: a word-wrapping plain-text field that holds exactly what the item file will hold.
//
// Typed and pasted text is limited to kMaxTypedBytes bytes of code page 932 (a loaded text is
// never cut), and every character enters as the file will hold it: the forms that other tables
// of the code page give (cp932::Folded) as the code page's own, any other character that code
// page 932 cannot hold as "?". Ctrl and Ctrl+Shift with any key type nothing. Bytes of a loaded
// file that have no exact Unicode form are kept as escape characters, and the bytes from a zero
// byte on are kept aside until the next load or emptying, so a loaded and unedited text saves back
// to the very same bytes.
class MemoEdit : public QPlainTextEdit {
    Q_OBJECT
public:
    static constexpr qsizetype kMaxTypedBytes = 33699;

    explicit MemoEdit(QWidget* parent = nullptr);

    // The memo's content as the item file holds it: code page 932, CR LF line breaks.
    storage::ItemText itemText() const;
    // Replaces the text (when it differs), clears the modified mark and shows the beginning.
    // Returns false when the text was already the memo's, leaving text and mark alone (the
    // bytes kept aside are those of the new content either way).
    bool setItemText(const storage::ItemText& content);

    // The modified mark, the memo's own: set by every change of the text but a load and an
    // emptying (typing, pasting, cutting, undo and redo alike), cleared by a load, an emptying
    // or setModified(false). It never follows the undo history.
    bool isModified() const;
    void setModified(bool modified);

    // Empties the memo; the modified mark is cleared only when there was text to remove.
    void clearText();

    // Replaces the selection (or inserts at the caret) with text, as typing would, but without
    // an undo step: the undo history ends here. Characters that code page 932 cannot hold
    // become "?". Like a typed character the text goes in whole or not at all: returns false,
    // changing nothing, when the byte limit leaves no room for it. Sets the modified mark.
    bool replaceSelectionNoUndo(const QString& text);

    // Commits text still being composed in the input method, so that a save takes it along.
    void commitComposition();

    // Number of bytes the memo's text takes in the file (the bytes kept aside not counted).
    qsizetype byteLength() const;

    // The font. The name is kept as set, also when no font of that name is installed (the
    // memo then shows a Japanese font of the platform in its place). Size in whole points;
    // 0 leaves the height to the platform and is kept as 0.
    QString fontName() const;
    void setFontName(const QString& name);
    int fontSize() const { return fontSize_; }
    void setFontSize(int points);

    // Colour values as the settings file keeps them (see storage/Colors.h).
    storage::ColorValue backColor() const { return backColor_; }
    void setBackColor(storage::ColorValue color);
    storage::ColorValue fontColor() const { return fontColor_; }
    void setFontColor(storage::ColorValue color);

    // Style bits: 1 bold, 2 italic, 4 underline, 8 strike-out; bits 4 to 7 are kept as given.
    int fontStyle() const { return fontStyle_; }
    void setFontStyle(int style);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;
    bool canInsertFromMimeData(const QMimeData* source) const override;
    void changeEvent(QEvent* event) override;

private:
    // The memo's text encoded from the document (the cache aside).
    QByteArray encodeDocument() const;
    // The part of text that fits the byte limit in place of `replaced` bytes of the present
    // text, cut between characters.
    QString fitToLimit(const QString& text, qsizetype replacedBytes) const;
    qsizetype selectedBytes() const;
    void applyPalette();
    void applyFont();

    // The bytes of the text as last loaded, valid while the document has not changed since.
    QByteArray loadedText_;
    bool loadedTextValid_ = false;
    QByteArray tail_;
    bool modified_ = false;
    bool replacingText_ = false;  // a load or an emptying is changing the document
    storage::ColorValue backColor_ = storage::kColorNone;
    storage::ColorValue fontColor_ = 0;
    int fontStyle_ = 0;
    int fontSize_ = 9;
};

// The colour a colour value stands for on this desktop: RGB as it is, a system colour from the
// matching palette role, "none" as white.
QColor ToQColor(storage::ColorValue color);

// Makes the memo's designed font, and any font of that kind, show a Japanese font of the
// platform where it is not installed itself. Safe to call more than once.
void InstallFontSubstitutes();
