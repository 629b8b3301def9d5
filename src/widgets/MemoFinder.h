#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "storage/Folding.h"

class QTextDocument;

// Finds text in the memo's document as a Japanese reader means it: letter case, full-width and
// half-width forms and hiragana and katakana folded (storage::fold). A match covers exactly the
// characters of the document that it was folded from, and never spans a line break; the pieces of
// a long line are searched as the one line they make.
//
// The document is folded in chunks of whole blocks, each the first time a search reaches it, so
// that a match near the caret costs a chunk and not the whole memo; the folded chunks are kept
// until the document changes. foldAhead() folds further chunks in slices of the event loop's idle
// time, so that a search that has to go far finds them ready.
class MemoFinder : public QObject {
    Q_OBJECT
public:
    // Text is found in chunks of about this many characters.
    static constexpr int kChunkCharacters = 1 << 16;
    // The longest query: a match that crosses from one chunk into the next is found as long as it
    // fits in one piece of a long line.
    static constexpr int kMaxQueryLength = 1000;

    explicit MemoFinder(QTextDocument* document, QObject* parent = nullptr);
    ~MemoFinder() override;

    struct Found {
        int begin = 0;  // positions of the document, [begin, end)
        int end = 0;
        bool wrapped = false;  // found only by going on from the other end
        bool operator==(const Found&) const = default;
    };

    // Forward: the first match that begins at or after the position from; backward: the last one
    // that begins before it. Either goes on from the other end of the document when there is none
    // before it. Nothing for an empty query, one longer than kMaxQueryLength or one with a line
    // break.
    std::optional<Found> find(const QString& query, int from, storage::fold::Direction direction);

    // Folds the chunks from the position on, to the end and then from the start, a few at a time
    // while the event loop has nothing else to do, until all are folded or the document changes.
    void foldAhead(int from);
    // Whether every character of the document is in a folded chunk.
    bool allFolded() const;

private:
    // A run of whole blocks, folded. The pieces of a long line are joined in its text: the
    // separators between them (piece breaks) are left out. The next piece of the last block's
    // line, if it goes on, is folded along after the chunk's own text, so that a match may begin
    // in the chunk and end in it.
    struct Chunk {
        int docBegin = 0;
        int docEnd = 0;   // where the next chunk's first block begins
        int tailEnd = 0;  // the end of the next piece folded along (docEnd when none)
        // Whether the line goes on after the piece folded along.
        bool cutTail = false;
        // The document positions of the piece breaks left out, ascending.
        std::vector<int> breaks;
        QString folded;               // the chunk's own text folded, then the piece's
        qsizetype ownFoldedEnd = 0;   // where the piece's folded text begins
        std::vector<qint32> origins;  // storage::fold's origins, made when first needed
    };

    Chunk& chunkAt(int position);
    bool continuesLine(int blockFormatIndex);
    // The document's characters, U+2029 between blocks: a view valid until the next call.
    QStringView characters(int from, int to) const;
    // The chunk's own text, the piece breaks left out.
    QString ownText(const Chunk& chunk) const;
    // The origins of the chunk's folded text, from the text it was folded from.
    void makeOrigins(Chunk& chunk) const;
    // The folded unit of the chunk where a search from the document position begins.
    qsizetype foldedIndex(Chunk& chunk, int position) const;
    int toDocument(const Chunk& chunk, qsizetype source, bool isEnd) const;
    qsizetype toSource(const Chunk& chunk, int position) const;
    // The first match that begins at or after the folded unit (forward) or the last that begins
    // before it (backward), among those that begin in the chunk's own blocks.
    std::optional<Found> findInChunk(Chunk& chunk, const QString& foldedQuery, qsizetype at,
                                     storage::fold::Direction direction) const;
    int documentEnd() const;
    void foldSome();
    void forget();

    QPointer<QTextDocument> document_;
    mutable QString raw_;  // the document's characters while it is unchanged
    mutable bool rawValid_ = false;
    mutable qsizetype taken_ = 0;  // characters taken piece by piece since the last change
    mutable QString piece_;        // the last characters taken piece by piece
    std::map<int, Chunk> chunks_;  // by docBegin; no two overlap
    std::map<int, bool> continuationFormats_;  // block formats seen: whether they continue a line
    int aheadFrom_ = -1;                       // where foldAhead goes on, -1 when it does not run
    bool aheadWrapped_ = false;
    bool aheadQueued_ = false;
};
