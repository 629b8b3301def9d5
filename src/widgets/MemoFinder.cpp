#include "widgets/MemoFinder.h"

#include <QElapsedTimer>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>

#include <algorithm>

#include "widgets/MemoEdit.h"

namespace fold = storage::fold;

namespace {

// The characters taken from the document piece by piece before it is taken whole.
constexpr qsizetype kTakenPiecewise = 4 * MemoFinder::kChunkCharacters;

// One slice of folding ahead: short enough that typing never waits on it.
constexpr qint64 kAheadSliceMs = 8;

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

QStringView MemoFinder::characters(int from, int to) const {
    // The last block's separator is no position a cursor can take.
    to = std::min(to, documentEnd());
    if (from >= to)
        return QStringView();
    if (!rawValid_ && taken_ + (to - from) <= kTakenPiecewise) {
        // Near the caret, as most searches end: only the characters asked for.
        taken_ += to - from;
        QTextCursor cursor(document_);
        cursor.setPosition(from);
        cursor.setPosition(to, QTextCursor::KeepAnchor);
        piece_ = cursor.selectedText();
        return piece_;
    }
    // A search that goes further takes the whole document's characters at once, at a fraction
    // of the cost of taking them piece by piece.
    if (!rawValid_) {
        raw_ = document_->toRawText();
        rawValid_ = true;
    }
    from = std::clamp<int>(from, 0, int(raw_.size()));
    to = std::clamp<int>(to, from, int(raw_.size()));
    return QStringView(raw_).sliced(from, to - from);
}

void MemoFinder::forget() {
    raw_.clear();
    rawValid_ = false;
    taken_ = 0;
    chunks_.clear();
    continuationFormats_.clear();
    aheadFrom_ = -1;
}

int MemoFinder::documentEnd() const {
    // The last block's separator is no character of the text.
    return document_ ? std::max(0, document_->characterCount() - 1) : 0;
}

bool MemoFinder::continuesLine(int blockFormatIndex) {
    const auto known = continuationFormats_.find(blockFormatIndex);
    if (known != continuationFormats_.end())
        return known->second;
    const bool continues =
        document_->allFormats().value(blockFormatIndex).boolProperty(MemoEdit::kContinuesLine);
    continuationFormats_.emplace(blockFormatIndex, continues);
    return continues;
}

namespace {

// The text with the characters at the positions (relative to the text, ascending) left out.
QString Without(QStringView text, const std::vector<int>& positions) {
    QString out;
    out.reserve(text.size());
    qsizetype from = 0;
    for (const int at : positions) {
        out += text.sliced(from, at - from);
        from = at + 1;
    }
    out += text.sliced(from);
    return out;
}

// Whether the first character of after folds into the last one of before (a voiced mark into its
// katakana), so that the two fold to fewer units together than apart.
bool JoinsAcross(QStringView before, QStringView after) {
    if (before.isEmpty() || after.isEmpty())
        return false;
    const qsizetype last = before.size() >= 2 && before.back().isLowSurrogate() ? 2 : 1;
    const QString lastCharacter = before.last(last).toString();
    const QString first = after.first(1).toString();
    return fold::Fold(lastCharacter + first).size() <
           fold::Fold(lastCharacter).size() + fold::Fold(first).size();
}

}  // namespace

MemoFinder::Chunk& MemoFinder::chunkAt(int position) {
    auto next = chunks_.upper_bound(position);
    if (next != chunks_.begin()) {
        const auto before = std::prev(next);
        if (position < before->second.docEnd)
            return before->second;
    }
    // The chunk goes in the gap between the chunks around it, on a grid so that searches that
    // come from either side fold the same chunks.
    const int end = documentEnd();
    const int gapBegin = next != chunks_.begin() ? std::prev(next)->second.docEnd : 0;
    const int gapEnd = next != chunks_.end() ? next->first : end + 1;
    const int gridStart = std::max(gapBegin, position - position % kChunkCharacters);

    Chunk chunk;
    QTextBlock block = document_->findBlock(gridStart);
    // Positions as the sum of the lengths: asking a block for its position costs a search.
    int at = block.position();
    chunk.docBegin = at;
    while (true) {
        const int next = at + block.length();
        block = block.next();
        if (!block.isValid()) {
            chunk.docEnd = next;
            break;
        }
        at = next;
        if (continuesLine(block.blockFormatIndex()))
            chunk.breaks.push_back(at - 1);
        if (at >= gapEnd || (at - chunk.docBegin >= kChunkCharacters && at > position)) {
            chunk.docEnd = at;
            break;
        }
    }
    chunk.tailEnd = chunk.docEnd;
    if (block.isValid() && !chunk.breaks.empty() && chunk.breaks.back() == chunk.docEnd - 1) {
        // The line goes on in the next chunk: its next piece is folded along.
        chunk.tailEnd = at + block.length() - 1;
        const QTextBlock after = block.next();
        chunk.cutTail = after.isValid() && continuesLine(after.blockFormatIndex());
    }
    const QString own = ownText(chunk);
    const QStringView tail = characters(chunk.docEnd, chunk.tailEnd);
    chunk.folded = fold::Fold(own + tail.toString());
    // A voiced mark that begins the piece joins the katakana that ends the chunk.
    chunk.ownFoldedEnd =
        chunk.folded.size() - fold::Fold(tail).size() + (JoinsAcross(own, tail) ? 1 : 0);
    return chunks_.emplace(chunk.docBegin, std::move(chunk)).first->second;
}

QString MemoFinder::ownText(const Chunk& chunk) const {
    std::vector<int> left;
    for (const int at : chunk.breaks)
        left.push_back(at - chunk.docBegin);
    return Without(characters(chunk.docBegin, std::min(chunk.docEnd, documentEnd())), left);
}

void MemoFinder::makeOrigins(Chunk& chunk) const {
    if (!chunk.origins.empty())
        return;
    // One after the other: characters() may give a view of text that its next call replaces.
    QString text = ownText(chunk);
    text += characters(chunk.docEnd, chunk.tailEnd);
    chunk.origins = fold::FoldWithOrigins(text).origins;
}

qsizetype MemoFinder::foldedIndex(Chunk& chunk, int position) const {
    if (position <= chunk.docBegin)
        return 0;
    if (position >= chunk.docEnd)
        return chunk.ownFoldedEnd;
    makeOrigins(chunk);
    const auto first = chunk.origins.begin();
    return std::lower_bound(first, first + chunk.folded.size(), toSource(chunk, position)) - first;
}

qsizetype MemoFinder::toSource(const Chunk& chunk, int position) const {
    // Every piece break before the position is left out of the text.
    const auto left =
        std::lower_bound(chunk.breaks.begin(), chunk.breaks.end(), position) - chunk.breaks.begin();
    return position - chunk.docBegin - left;
}

int MemoFinder::toDocument(const Chunk& chunk, qsizetype source, bool isEnd) const {
    // The text goes on after the i-th break left out at source position breaks[i] - docBegin - i.
    // An end there belongs to the piece before the break, a beginning to the piece after it.
    int left = 0;
    for (const int at : chunk.breaks) {
        const qsizetype resumes = at - chunk.docBegin - left;
        if (isEnd ? resumes >= source : resumes > source)
            break;
        ++left;
    }
    return chunk.docBegin + int(source) + left;
}

std::optional<MemoFinder::Found> MemoFinder::findInChunk(Chunk& chunk, const QString& foldedQuery,
                                                         qsizetype at,
                                                         fold::Direction direction) const {
    const QStringView text(chunk.folded);
    const qsizetype length = foldedQuery.size();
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
        const qsizetype start = std::min(at, chunk.ownFoldedEnd) - 1;
        index = start >= 0 ? text.lastIndexOf(foldedQuery, start) : -1;
        while (index >= 0 && !accepted(index))
            index = index > 0 ? text.lastIndexOf(foldedQuery, index - 1) : -1;
    }
    if (index < 0)
        return std::nullopt;
    makeOrigins(chunk);
    const fold::FoldedText folded{chunk.folded, chunk.origins};
    const fold::SourceRange range = fold::ToSource(folded, index, index + length);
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
            Chunk& chunk = chunkAt(position);
            if (auto found = findInChunk(chunk, folded, foldedIndex(chunk, position), direction))
                return found;
            position = chunk.docEnd;
        }
        // From the start up to where the search began.
        for (int position = 0; position < std::min(from, end);) {
            Chunk& chunk = chunkAt(position);
            auto found = findInChunk(chunk, folded, 0, direction);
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
        Chunk& chunk = chunkAt(position - 1);
        if (auto found = findInChunk(chunk, folded, foldedIndex(chunk, position), direction))
            return found;
        position = chunk.docBegin;
    }
    // From the end back to where the search began.
    for (int position = end; position > from;) {
        Chunk& chunk = chunkAt(position - 1);
        auto found = findInChunk(chunk, folded, chunk.ownFoldedEnd, direction);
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
