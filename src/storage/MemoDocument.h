#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringView>

// The memo's text as its document holds it. A line longer than kPieceLength characters goes into
// the document as several blocks (pieces), so that no more than a piece is ever laid out at a
// time; the blocks that continue a line are marked, and every way the text leaves the memo joins
// them again without a line break.
//
// The document's characters, as the recovery journal keeps them: every block ends in a paragraph
// separator (U+2029), the last one included, except that the end of a block that the next one
// continues is kPieceBreak.
namespace storage::document {

inline constexpr int kPieceLength = 4096;
inline constexpr char16_t kPieceBreak = 0xFDEF;  // a noncharacter: never in a memo's text

// What the document takes at a load of an item's text (code page 932, CR LF line breaks): the
// text for the document, and the positions of the blocks that continue a line.
QString LoadForm(const QByteArray& itemText, QList<int>* continuations);

// The document's characters after a load of the item's text.
QString Characters(const QByteArray& itemText);

// The item's text (code page 932, CR LF line breaks) of the document's characters.
QByteArray ItemText(QStringView characters);

}  // namespace storage::document
