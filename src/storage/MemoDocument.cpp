#include "storage/MemoDocument.h"

#include "storage/Cp932.h"

namespace storage::document {
namespace {

// Characters that end a block when the document takes a text.
bool EndsBlock(QChar c) {
    return c == u'\n' || c == u'\r' || c == QChar::ParagraphSeparator || c == QChar(0xFDD0) ||
           c == QChar(0xFDD1);
}

// Whether the character at i has to stay in one piece with the one before it.
bool StaysWithPrevious(const QString& text, qsizetype i) {
    const QChar c = text.at(i);
    if (c.isLowSurrogate() && text.at(i - 1).isHighSurrogate())
        return true;
    const QChar::Category category = c.category();
    return category == QChar::Mark_NonSpacing || category == QChar::Mark_SpacingCombining ||
           category == QChar::Mark_Enclosing;
}

// The text with a line break after every piece of a line longer than a piece: after a space
// near the end of the piece where there is one, never inside a character. The positions where
// the continuing pieces begin go to continuations.
QString CutIntoPieces(const QString& text, QList<int>* continuations) {
    constexpr qsizetype kPiece = kPieceLength;
    QString pieces;
    qsizetype copied = 0;
    qsizetype pieceStart = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (EndsBlock(text.at(i))) {
            pieceStart = i + 1;
            continue;
        }
        if (i - pieceStart < kPiece)
            continue;
        if (continuations->isEmpty())
            pieces.reserve(text.size() + text.size() / (kPiece / 2));
        qsizetype cut = i;
        for (qsizetype j = i; j > i - kPiece / 8; --j) {
            if (text.at(j - 1) == u' ' || text.at(j - 1) == u'\t' ||
                text.at(j - 1) == QChar(0x3000)) {
                cut = j;
                break;
            }
        }
        while (cut > pieceStart + 1 && StaysWithPrevious(text, cut))
            --cut;
        pieces.append(QStringView(text).mid(copied, cut - copied));
        pieces.append(u'\n');
        continuations->append(int(pieces.size()));
        copied = cut;
        pieceStart = cut;
    }
    if (continuations->isEmpty())
        return text;
    pieces.append(QStringView(text).mid(copied));
    return pieces;
}

// Whether the document can take the decoded text as it stands, every line no longer than a
// piece: it takes each CR LF pair as one line break, as it takes LF. (It would take a CR before
// such a pair as a line break of its own, which the line break after it does not make.) The
// lines are found with the library's search for a character; only a stretch between two LF
// longer than a piece is looked at character by character.
bool TakenAsItStands(QStringView text) {
    constexpr qsizetype kPiece = kPieceLength;
    for (qsizetype lineStart = 0; lineStart < text.size();) {
        qsizetype end = text.indexOf(u'\n', lineStart);
        if (end < 0)
            end = text.size();
        if (end - lineStart > kPiece) {
            qsizetype blockStart = lineStart;
            for (qsizetype i = lineStart; i < end; ++i) {
                if (EndsBlock(text[i]))
                    blockStart = i + 1;
                else if (i - blockStart >= kPiece)
                    return false;
            }
        }
        if (end - lineStart >= 2 && text[end - 1] == u'\r' && text[end - 2] == u'\r')
            return false;
        lineStart = end + 1;
    }
    return true;
}

}  // namespace

QString LoadForm(const QByteArray& itemText, QList<int>* continuations) {
    // Every line break of a loaded text is CR LF, which the document takes as one line break.
    QString text = cp932::Decode(itemText);
    if (!TakenAsItStands(text)) {
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        text = CutIntoPieces(text, continuations);
    }
    return text;
}

QString Characters(const QByteArray& itemText) {
    QList<int> continuations;
    const QString text = LoadForm(itemText, &continuations);
    // As the document takes a text: a CR LF pair ends one block, each other block end one.
    QString characters;
    characters.reserve(text.size() + 1);
    for (qsizetype i = 0; i < text.size(); ++i) {
        QChar c = text[i];
        if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            c = text[++i];
        characters.append(EndsBlock(c) ? QChar(QChar::ParagraphSeparator) : c);
    }
    characters.append(QChar(QChar::ParagraphSeparator));
    // The block that holds a continuation's position is marked: its start is the character after
    // the block end before it.
    for (const int start : continuations) {
        qsizetype end = qMin<qsizetype>(start, characters.size() - 1) - 1;
        while (end >= 0 && characters[end] != QChar(QChar::ParagraphSeparator) &&
               characters[end] != QChar(kPieceBreak))
            --end;
        if (end >= 0)
            characters[end] = QChar(kPieceBreak);
    }
    return characters;
}

QByteArray ItemText(QStringView characters) {
    QString text;
    text.reserve(characters.size() + characters.size() / 16);
    const QStringView content = characters.isEmpty() ? characters : characters.chopped(1);
    for (const QChar c : content) {
        if (c == QChar(kPieceBreak))
            continue;
        if (c == QChar(QChar::ParagraphSeparator) || c == QChar(QChar::LineSeparator))
            text.append(QLatin1String("\r\n"));
        else
            text.append(c);
    }
    return cp932::Encode(text);
}

}  // namespace storage::document
