/*
 * Shows search matches as a list, one row per matching line: the item's name, the line's text and
 * the matches marked in it. Results enter through setResults, which replaces the list, or
 * appendResults, which extends it. The model turns each result into its row text and shifted match
 * ranges at that moment, so that painting merely reads them. The delegate lets the style draw the
 * row's background and then lays the text over it with the match colours. currentResult hands back
 * the original match behind the current row, not the shortened text on display.
 */
#include "widgets/SearchResultList.h"

#include <QAbstractListModel>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTextLayout>

#include "storage/Cp932.h"
#include "widgets/Contrast.h"

#include <algorithm>
#include <cmath>

namespace {

// A match that begins after this many characters of its line is shown from kContextBefore
// characters before it, after an ellipsis.
constexpr qsizetype kLongPrefix = 40;
// Must stay below kLongPrefix, so that a cut stays inside the line: the earliest match to be
// shortened begins at 41, which gives a cut at 25.
constexpr qsizetype kContextBefore = 16;
const QString kEllipsis = QStringLiteral("…");
const QString kSeparator = QStringLiteral(": ");

// A row as it is drawn: its text and the matches in it.
struct ShownRow {
    QString text;
    QList<storage::fold::SourceRange> ranges;
};

// Joins name, separator and line, and moves the ranges from places in the line to places in the
// joined text. The cut is taken from the first range, so that one has to be the leftmost; a match
// further left would fall outside the shown text.
ShownRow Shown(const search::LineMatch& line, const QString& itemText) {
    QString lineText = line.text;
    qsizetype cut = 0;
    if (!line.ranges.isEmpty() && line.ranges.first().begin > kLongPrefix) {
        cut = line.ranges.first().begin - kContextBefore;
        // Never between the halves of a character.
        if (cut > 0 && lineText[cut].isLowSurrogate())
            --cut;
        lineText = kEllipsis + lineText.sliced(cut);
        // The ellipsis takes one place itself, so the text moves left by one less than was cut.
        // With the name "Memo" and a match at 50, the cut is 34 and becomes 33; the offset is 4 +
        // 2 - 33 = -27, and the match is shown at 23.
        cut -= kEllipsis.size();
    }
    ShownRow row{itemText + kSeparator + lineText, {}};
    const qsizetype offset = itemText.size() + kSeparator.size() - cut;
    for (const storage::fold::SourceRange& range : line.ranges)
        row.ranges.append({range.begin + offset, range.end + offset});
    return row;
}

QColor Mix(const QColor& a, const QColor& b, double share) {
    return QColor::fromRgbF(float(a.redF() * share + b.redF() * (1 - share)),
                            float(a.greenF() * share + b.greenF() * (1 - share)),
                            float(a.blueF() * share + b.blueF() * (1 - share)));
}

}  // namespace

// Keeps two lists in step: the same row number finds the result in lines_ and its drawn form in
// rows_, so both have to change together.
class SearchResultList::Model : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

    void set(const QList<search::LineMatch>& lines) {
        beginResetModel();
        lines_ = lines;
        rows_.clear();
        rows_.reserve(lines.size());
        for (const search::LineMatch& line : lines)
            rows_.append(Shown(line, cp932::Decode(line.item)));
        endResetModel();
    }

    void append(const QList<search::LineMatch>& lines) {
        if (lines.isEmpty())
            return;
        // The last row is inclusive: two lines added to three rows announce rows 3 to 4. An empty
        // list would announce a last row before the first, hence the return above.
        beginInsertRows({}, int(rows_.size()), int(rows_.size() + lines.size() - 1));
        for (const search::LineMatch& line : lines) {
            lines_.append(line);
            rows_.append(Shown(line, cp932::Decode(line.item)));
        }
        endInsertRows();
    }

    const search::LineMatch& line(int row) const { return lines_[row]; }
    const ShownRow& shown(int row) const { return rows_[row]; }

    // A flat list: rows exist under the invalid root index, and no row has children.
    int rowCount(const QModelIndex& parent) const override {
        return parent.isValid() ? 0 : int(rows_.size());
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() >= rows_.size())
            return {};
        if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
            return rows_[index.row()].text;
        return {};
    }

private:
    QList<search::LineMatch> lines_;
    QList<ShownRow> rows_;
};

class SearchResultList::Delegate : public QStyledItemDelegate {
public:
    Delegate(const Model& model, QObject* parent) : QStyledItemDelegate(parent), model_(model) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyleOptionViewItem item = option;
        initStyleOption(&item, index);
        // With the text emptied, the style draws the rest of the row, such as the selection; the
        // text follows below, because the style's own drawing cannot mark ranges within it.
        item.text.clear();
        const QWidget* widget = option.widget;
        QStyle* style = widget ? widget->style() : nullptr;
        if (!style)
            return;
        // The selected row on the palette's selection colour, its text readable on it.
        if (option.state & QStyle::State_Selected)
            item.palette.setColor(QPalette::HighlightedText, textColor(option.palette, true));
        style->drawControl(QStyle::CE_ItemViewItem, &item, painter, widget);

        const ShownRow& row = model_.shown(index.row());
        const bool selected = option.state & QStyle::State_Selected;
        const QRect area = style->subElementRect(QStyle::SE_ItemViewItemText, &item, widget);
        QList<QTextLayout::FormatRange> formats;
        const QTextCharFormat mark = matchFormat(option.palette, selected);
        // Ranges end just past their last character, while a format wants a start and a length: 23
        // to 26 becomes start 23, length 3.
        for (const storage::fold::SourceRange& range : row.ranges)
            formats.append({int(range.begin), int(range.end - range.begin), mark});
        QTextLayout layout(row.text, option.font);
        layout.beginLayout();
        QTextLine line = layout.createLine();
        line.setLineWidth(1e6);  // one line, cut at the row's end
        layout.endLayout();
        // The clip keeps a long line inside its text area; save and restore keep clip and pen from
        // reaching whatever is painted next.
        painter->save();
        painter->setClipRect(area);
        painter->setPen(textColor(option.palette, selected));
        const qreal top = area.top() + (area.height() - line.height()) / 2;
        layout.draw(painter, QPointF(area.left() + 2, top), formats);
        painter->restore();
    }

private:
    const Model& model_;
};

// The model has to exist before the delegate, which keeps a reference to it. Both are children of
// the list and are deleted with it.
SearchResultList::SearchResultList(QWidget* parent) : QListView(parent), model_(new Model(this)) {
    setModel(model_);
    setItemDelegate(new Delegate(*model_, this));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setUniformItemSizes(true);  // a long list lays out at once
    setTextElideMode(Qt::ElideRight);
}

// The model's reset drops the current row, so the first result is made current anew; with no
// results there is no current row.
void SearchResultList::setResults(const QList<search::LineMatch>& lines) {
    model_->set(lines);
    if (!lines.isEmpty())
        setCurrentIndex(model_->index(0));
}

void SearchResultList::appendResults(const QList<search::LineMatch>& lines) {
    // Asked before the append, which would change the answer. Just the first batch to arrive sets
    // the current row; later ones leave the user's choice alone.
    const bool wasEmpty = model_->rowCount({}) == 0;
    model_->append(lines);
    if (wasEmpty && !lines.isEmpty())
        setCurrentIndex(model_->index(0));
}

qsizetype SearchResultList::resultCount() const {
    return model_->rowCount({});
}

// Returns a copy, not a reference into the model, whose list the next setResults replaces.
std::optional<search::LineMatch> SearchResultList::currentResult() const {
    const QModelIndex current = currentIndex();
    if (!current.isValid())
        return std::nullopt;
    return model_->line(current.row());
}

void SearchResultList::moveCurrent(int steps) {
    const int count = model_->rowCount({});
    if (count == 0)
        return;
    const int from = currentIndex().isValid() ? currentIndex().row() : 0;
    // Stops at either end without wrapping: in ten rows, 5 steps from row 8 lead to row 9. The
    // empty list has returned already, as std::clamp needs an upper bound not below the lower.
    const QModelIndex to = model_->index(std::clamp(from + steps, 0, count - 1));
    setCurrentIndex(to);
    scrollTo(to);
}

QColor SearchResultList::textColor(const QPalette& palette, bool selected) {
    if (!selected)
        return palette.color(QPalette::Active, QPalette::Text);
    // The palette's text on its selection colour where that is readable (4.5:1), black or white
    // where it is not (many themes pair white with a middle blue).
    return contrast::ReadableOn(palette.color(QPalette::Active, QPalette::Highlight),
                                palette.color(QPalette::Active, QPalette::HighlightedText));
}

// The look of a match, laid over the row's text. A selected row gets no background here, so its
// selection colour stays visible behind the match.
QTextCharFormat SearchResultList::matchFormat(const QPalette& palette, bool selected) {
    QTextCharFormat format;
    format.setFontWeight(QFont::Bold);
    if (selected) {
        // On the selection colour, underlined.
        format.setFontUnderline(true);
        format.setForeground(textColor(palette, true));
        return format;
    }
    const QColor text = palette.color(QPalette::Active, QPalette::Text);
    const QColor base = palette.color(QPalette::Active, QPalette::Base);
    const QColor highlight = palette.color(QPalette::Active, QPalette::Highlight);
    // As much of the selection's colour over the base as keeps the text readable (4.5:1).
    QColor mark = base;
    // Tries the strongest tint first, 45 percent, then goes down in steps of 5 and stops at the
    // first readable one. If none passes, mark stays the plain base colour and the match has no
    // visible tint.
    for (double share = 0.45; share > 0.05; share -= 0.05) {
        const QColor mixed = Mix(highlight, base, share);
        if (contrast::Ratio(text, mixed) >= contrast::kReadable) {
            mark = mixed;
            break;
        }
    }
    format.setForeground(text);
    format.setBackground(mark);
    return format;
}
