#pragma once

#include <QString>
#include <QStringView>

#include <optional>
#include <vector>

// The folding that makes searches find what a Japanese reader takes for the same text: letter
// case, full-width and half-width forms (ＡＢＣ and ABC, ｶﾞ and ガ, the half-width voiced marks
// joined with their katakana), compatibility forms and hiragana and katakana (to katakana) all
// fold to one form. It is a table computed from Unicode's own data at build time (see
// tools/GenerateFoldingTable.cpp); folding folded text changes nothing.
namespace storage::fold {

// Folded text with the way back to the text it was folded from.
struct FoldedText {
    QString text;
    // origins[i] is where in the source the character that unit i of text came from begins, so
    // that the units of one character share their origin; origins[text.size()] is the source's
    // size. Never decreasing. A character folds to one unit or more, never to none, except a
    // voiced mark joined with the katakana before it, which belongs to that katakana.
    std::vector<qint32> origins;
};

QString Fold(QStringView source);
FoldedText FoldWithOrigins(QStringView source);

// A query as typed or pasted into a find field: the line breaks at either end left out (a line
// copied whole brings its break along), the rest as it is.
QString QueryText(QStringView typed);

// A range of the source, [begin, end) in UTF-16 units.
struct SourceRange {
    qsizetype begin = 0;
    qsizetype end = 0;
    bool operator==(const SourceRange&) const = default;
};

// The characters of the source that the folded units [begin, end) came from: whole characters,
// a joined voiced mark with its katakana.
SourceRange ToSource(const FoldedText& folded, qsizetype begin, qsizetype end);

// The first unit of the folded text whose character begins at or after the source position.
qsizetype ToFolded(const FoldedText& folded, qsizetype sourcePosition);

enum class Direction { Forward, Backward };

struct Match {
    SourceRange range;
    bool wrapped = false;  // found only by going on from the other end
    bool operator==(const Match&) const = default;
};

// Finds the folded query (Fold of what was typed) in the folded text. Forward: the first match
// that begins at or after the source position from; backward: the last one that begins before
// it. With wrap the search goes on from the other end of the text. Nothing for an empty query.
std::optional<Match> Find(const FoldedText& text, QStringView foldedQuery, qsizetype from,
                          Direction direction, bool wrap = true);

}  // namespace storage::fold
