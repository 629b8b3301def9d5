#pragma once

#include <QListView>
#include <QTextCharFormat>

#include <optional>

#include "search/SearchIndex.h"

class QPalette;

// The lines found by a search across the items: one row per line, the item's name and the line's
// text, with the matched characters marked. A line whose match lies far to its right is shown
// from a little before the match, so that the match is in sight.
//
// The rows' text (name, a colon and the line) is what a screen reader reads for them.
class SearchResultList : public QListView {
    Q_OBJECT
public:
    explicit SearchResultList(QWidget* parent = nullptr);

    // Shows the lines in the order given; the first one becomes current (and selected).
    void setResults(const QList<search::LineMatch>& lines);
    // Adds lines after those shown; the current row stays.
    void appendResults(const QList<search::LineMatch>& lines);
    void clearResults() { setResults({}); }
    qsizetype resultCount() const;

    // The line of the current row, if any.
    std::optional<search::LineMatch> currentResult() const;
    // Moves the current row by steps (negative: up), staying at the ends.
    void moveCurrent(int steps);

    // How the matched characters are drawn on a row, selected or not, under the palette: bold,
    // and on a row that is not selected on a mark colour that keeps the text readable.
    static QTextCharFormat matchFormat(const QPalette& palette, bool selected);
    // The colour of a row's text, selected or not: readable on the row's background.
    static QColor textColor(const QPalette& palette, bool selected);

private:
    class Model;
    class Delegate;
    Model* model_;
};
