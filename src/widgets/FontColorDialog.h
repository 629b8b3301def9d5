#pragma once

#include <QDialog>
#include <QFont>
#include <QString>
#include <array>

#include "storage/Colors.h"

class QComboBox;
class QFontDialog;

// The font dialog of the memo: face, size, style, the strike-out and underline effects, and the
// colour, chosen from the sixteen basic colours. The toolkit's own font dialog is embedded for
// everything but the colour, whose row lines up with the rows of the embedded dialog. Its lists
// show kListRows rows where the screen has room.
//
// Escape closes the dialog when it is released (EscapeOnRelease), so that the release stays in
// this dialog and never reaches the window behind it.
class FontColorDialog : public QDialog {
    Q_OBJECT
public:
    struct BasicColor {
        storage::ColorValue value;
        const char* label;  // UTF-8
    };
    // The sixteen basic colours in the order of the colour table (clBlack ... clWhite).
    static const std::array<BasicColor, 16> kBasicColors;

    static constexpr int kListRows = 8;

    explicit FontColorDialog(QWidget* parent = nullptr);

    // A face that is not installed is kept as long as the user picks no other face.
    void setCurrentFont(const QFont& font);
    QFont currentFont() const;

    // A colour that is none of the sixteen is offered as one more choice, so that it survives.
    void setCurrentColor(storage::ColorValue color);
    storage::ColorValue currentColor() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Japanese names for the embedded dialog's controls, whatever language it speaks.
    void nameForScreenReaders();
    // The lists' height for kListRows rows, as far as the screen's available height allows.
    void fitListsToScreen();

    QFontDialog* fontDialog_;
    QComboBox* colorBox_;
    QString givenFamily_;    // the face given to the dialog
    QString matchedFamily_;  // the face the toolkit's dialog showed for it
};
