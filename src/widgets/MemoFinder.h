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
    struct Chunk {
        int docBegin = 0;
        int docEnd = 0;  // where the next chunk's first block begins
        // Where each block's text begins in the chunk's text, and where in the document.
        std::vector<std::pair<int, int>> blocks;
        storage::fold::FoldedText folded;
        qsizetype ownFoldedEnd = 0;  // the folded units of the chunk's own blocks end here
        // Whether the text after the chunk's own blocks (the next piece of a line, folded along so
        // that a match may cross into it) ends where its line goes on.
        bool cutTail = false;
    };

    const Chunk& chunkAt(int position);
    int toDocument(const Chunk& chunk, qsizetype source, bool isEnd) const;
    qsizetype toSource(const Chunk& chunk, int position) const;
    // The first match that begins at or after the document position (forward) or the last that
    // begins before it (backward), among those that begin in the chunk's own blocks.
    std::optional<Found> findInChunk(const Chunk& chunk, const QString& foldedQuery, int from,
                                     storage::fold::Direction direction) const;
    int documentEnd() const;
    void foldSome();
    void forget();

    QPointer<QTextDocument> document_;
    std::map<int, Chunk> chunks_;  // by docBegin; no two overlap
    int aheadFrom_ = -1;           // where foldAhead goes on, -1 when it does not run
    bool aheadWrapped_ = false;
    bool aheadQueued_ = false;
};
