#pragma once

#include <QFont>
#include <QString>
#include <QStringList>

class QPagedPaintDevice;
class QPlainTextEdit;

// The memo's display lines: every line as the memo shows it at this moment, wrapped at its
// width, each wrapped piece a line of its own. When the text ends in a line break, the empty
// last line that the memo shows for it is left out; an empty memo has no display lines.
QStringList MemoDisplayLines(const QPlainTextEdit& memo);

// Prints lines of plain text the way a text channel to a printer does.
//
// Each line starts a printed line at the left edge; the first one at the top left corner of
// the printable area, with no margins, header, footer or page numbers of its own. A line wider
// than the printable area goes on in the next printed line, broken between two characters. A
// tab moves on to the next multiple of eight average character widths, a form feed (U+000C)
// begins a new page, and a full page goes on at the top of the next one. No lines at all give
// one empty page.
class MemoPrinter {
public:
    // "ＭＳ Ｐゴシック" of 9 points, or an installed Japanese font in its place.
    static QFont printFont();

    // Prints the lines onto the device and closes the job, also after a failure. Returns an
    // empty text when all went well, else the printing layer's message.
    static QString print(QPagedPaintDevice& device, const QStringList& lines);
};
