#include "widgets/MemoFinder.h"

#include <QElapsedTimer>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>

#include <algorithm>

#include "widgets/MemoEdit.h"

namespace fold = storage::fold;

namespace {

// One slice of folding ahead: short enough that typing never waits on it.
constexpr qint64 kAheadSliceMs = 8;

bool ContinuesLine(const QTextBlock& block) {
    return block.isValid() && block.blockFormat().boolProperty(MemoEdit::kContinuesLine);
}

bool HasLineBreak(QStringView text) {
    return text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r')) ||
           text.contains(QChar::ParagraphSeparator) || text.contains(QChar::LineSeparator);
}

}  // namespace

MemoFinder::MemoFinder(QTextDocument* document, QObject* parent)
    : QObject(parent), document_(document) {
    // contentsChange comes only from a document with a layout; contentsChanged from any.
    connect(document, &QTextDocument::contentsChange, this, [this] { forget(); });
    connect(document, &QTextDocument::contentsChanged, this, [this] { forget(); });
}

MemoFinder::~MemoFinder() = default;

void MemoFinder::forget() {
    chunks_.clear();
    aheadFrom_ = -1;
}

int MemoFinder::documentEnd() const {
    // The last block's separator is no character of the text.
    return document_ ? std::max(0, document_->characterCount() - 1) : 0;
}

const MemoFinder::Chunk& MemoFinder::chunkAt(int position) {
    auto next = chunks_.upper_bound(position);
    if (next != chunks_.begin()) {
        const auto before = std::prev(next);
        if (position < before->second.docEnd)
            return before->second;
    }
    // The chunk goes in the gap between the chunks around it, on a grid so that searches that
    // come from either side fold the same chunks.
    const int gapBegin = next != chunks_.begin() ? std::prev(next)->second.docEnd : 0;
    const int gapEnd = next != chunks_.end() ? next->first : documentEnd() + 1;
    const int gridStart = std::max(gapBegin, position - position % kChunkCharacters);

    Chunk chunk;
    QString source;
    QTextBlock block = document_->findBlock(gridStart);
    chunk.docBegin = block.position();
    while (true) {
        chunk.blocks.emplace_back(int(source.size()), block.position());
        source += block.text();
        const QTextBlock following = block.next();
        if (!following.isValid()) {
            chunk.docEnd = block.position() + block.length();
            break;
        }
        if (!ContinuesLine(following))
            source += QLatin1Char('\n');
        block = following;
        if (block.position() >= gapEnd ||
            (source.size() >= kChunkCharacters && block.position() > position)) {
            chunk.docEnd = block.position();
            break;
        }
    }
    const qsizetype ownEnd = source.size();
    // A match may begin in the chunk and end in the next piece of its line.
    if (block.position() == chunk.docEnd && ContinuesLine(block)) {
        chunk.blocks.emplace_back(int(source.size()), block.position());
        source += block.text();
        chunk.cutTail = ContinuesLine(block.next());
    }
    chunk.folded = fold::FoldWithOrigins(source);
    chunk.ownFoldedEnd = fold::ToFolded(chunk.folded, ownEnd);
    return chunks_.emplace(chunk.docBegin, std::move(chunk)).first->second;
}

qsizetype MemoFinder::toSource(const Chunk& chunk, int position) const {
    auto it = std::upper_bound(chunk.blocks.begin(), chunk.blocks.end(), position,
                               [](int p, const std::pair<int, int>& b) { return p < b.second; });
    if (it == chunk.blocks.begin())
        return 0;
    --it;
    return it->first + (position - it->second);
}

int MemoFinder::toDocument(const Chunk& chunk, qsizetype source, bool isEnd) const {
    // An end at the start of a block belongs to the block before it: a match that ends a piece
    // ends before the next piece begins.
    auto it = std::upper_bound(chunk.blocks.begin(), chunk.blocks.end(), source,
                               [isEnd](qsizetype s, const std::pair<int, int>& b) {
                                   return isEnd ? s <= b.first : s < b.first;
                               });
    if (it != chunk.blocks.begin())
        --it;
    return it->second + int(source - it->first);
}

std::optional<MemoFinder::Found> MemoFinder::findInChunk(const Chunk& chunk,
                                                         const QString& foldedQuery, int from,
                                                         fold::Direction direction) const {
    const QStringView text(chunk.folded.text);
    const qsizetype length = foldedQuery.size();
    const qsizetype at = fold::ToFolded(chunk.folded, toSource(chunk, from));
    const auto accepted = [&](qsizetype index) {
        // The last piece folded along is cut where its line goes on: a match that reaches its
        // very end might read otherwise with what follows.
        return index < chunk.ownFoldedEnd && !(chunk.cutTail && index + length == text.size());
    };
    qsizetype index = -1;
    if (direction == fold::Direction::Forward) {
        index = text.indexOf(foldedQuery, at);
        while (index >= 0 && index < chunk.ownFoldedEnd && !accepted(index))
            index = text.indexOf(foldedQuery, index + 1);
        if (index >= chunk.ownFoldedEnd)
            index = -1;
    } else {
        qsizetype start = std::min(at, chunk.ownFoldedEnd) - 1;
        index = start >= 0 ? text.lastIndexOf(foldedQuery, start) : -1;
        while (index >= 0 && !accepted(index))
            index = index > 0 ? text.lastIndexOf(foldedQuery, index - 1) : -1;
    }
    if (index < 0)
        return std::nullopt;
    const fold::SourceRange range = fold::ToSource(chunk.folded, index, index + length);
    return Found{toDocument(chunk, range.begin, false), toDocument(chunk, range.end, true), false};
}

std::optional<MemoFinder::Found> MemoFinder::find(const QString& query, int from,
                                                  fold::Direction direction) {
    if (!document_ || query.isEmpty() || query.size() > kMaxQueryLength || HasLineBreak(query))
        return std::nullopt;
    const QString folded = fold::Fold(query);
    const int end = documentEnd();
    from = std::clamp(from, 0, end);

    if (direction == fold::Direction::Forward) {
        for (int position = from; position < end;) {
            const Chunk& chunk = chunkAt(position);
            if (auto found = findInChunk(chunk, folded, position, direction))
                return found;
            position = chunk.docEnd;
        }
        // From the start up to where the search began.
        for (int position = 0; position < std::min(from, end);) {
            const Chunk& chunk = chunkAt(position);
            auto found = findInChunk(chunk, folded, position, direction);
            if (found) {
                if (found->begin >= from)
                    return std::nullopt;
                found->wrapped = true;
                return found;
            }
            position = chunk.docEnd;
        }
        return std::nullopt;
    }

    for (int position = from; position > 0;) {
        const Chunk& chunk = chunkAt(position - 1);
        if (auto found = findInChunk(chunk, folded, position, direction))
            return found;
        position = chunk.docBegin;
    }
    // From the end back to where the search began.
    for (int position = end; position > from;) {
        const Chunk& chunk = chunkAt(position - 1);
        auto found = findInChunk(chunk, folded, chunk.docEnd, direction);
        if (found) {
            if (found->begin < from)
                return std::nullopt;
            found->wrapped = true;
            return found;
        }
        position = chunk.docBegin;
    }
    return std::nullopt;
}

bool MemoFinder::allFolded() const {
    int covered = 0;
    for (const auto& [begin, chunk] : chunks_) {
        if (begin != covered)
            return false;
        covered = chunk.docEnd;
    }
    return covered >= documentEnd();
}

void MemoFinder::foldAhead(int from) {
    if (!document_)
        return;
    aheadFrom_ = std::clamp(from, 0, documentEnd());
    aheadWrapped_ = false;
    if (!aheadQueued_) {
        aheadQueued_ = true;
        QTimer::singleShot(0, this, [this] { foldSome(); });
    }
}

void MemoFinder::foldSome() {
    aheadQueued_ = false;
    if (aheadFrom_ < 0 || !document_)
        return;
    QElapsedTimer slice;
    slice.start();
    const int end = documentEnd();
    while (slice.elapsed() < kAheadSliceMs) {
        if (aheadFrom_ >= end) {
            if (aheadWrapped_ || allFolded()) {
                aheadFrom_ = -1;
                return;
            }
            aheadWrapped_ = true;
            aheadFrom_ = 0;
            continue;
        }
        aheadFrom_ = chunkAt(aheadFrom_).docEnd;
    }
    aheadQueued_ = true;
    QTimer::singleShot(0, this, [this] { foldSome(); });
}
