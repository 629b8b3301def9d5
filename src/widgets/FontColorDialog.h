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
// everything but the colour.
class FontColorDialog : public QDialog {
    Q_OBJECT
public:
    struct BasicColor {
        storage::ColorValue value;
        const char* label;  // UTF-8
    };
    // The sixteen basic colours in the order of the colour table (clBlack ... clWhite).
    static const std::array<BasicColor, 16> kBasicColors;

    explicit FontColorDialog(QWidget* parent = nullptr);

    // A face that is not installed is kept as long as the user picks no other face.
    void setCurrentFont(const QFont& font);
    QFont currentFont() const;

    // A colour that is none of the sixteen is offered as one more choice, so that it survives.
    void setCurrentColor(storage::ColorValue color);
    storage::ColorValue currentColor() const;

private:
    QFontDialog* fontDialog_;
    QComboBox* colorBox_;
    QString givenFamily_;    // the face given to the dialog
    QString matchedFamily_;  // the face the toolkit's dialog showed for it
};
