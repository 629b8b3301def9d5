#include "storage/Journal.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QtEndian>

#include <algorithm>
#include <cstring>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#endif

#include "storage/Cp932.h"
#include "storage/FileSystem.h"
#include "storage/MemoDocument.h"
#include "storage/StorageError.h"

namespace storage::journal {

namespace {

constexpr QByteArrayView kHeader = "PENOKA JOURNAL 3\n";
// The journals of the version before, whose base has no hash of the item file; still read.
constexpr QByteArrayView kUnhashedHeader = "PENOKA JOURNAL 2\n";
constexpr qsizetype kLengthBytes = 4;
constexpr qsizetype kNumberBytes = 8;
constexpr qsizetype kSumBytes = 16;  // the first half of a SHA-256
constexpr qsizetype kRecordOverhead = 1 + kLengthBytes + kSumBytes;
constexpr QCryptographicHash::Algorithm kSum = QCryptographicHash::Sha256;

// The kinds of record.
constexpr char kItemTextBase = 'B';  // name, text (code page 932), tail
constexpr char kDocumentBase = 'D';  // name, the document's characters (UTF-16), tail
constexpr char kEdit = 'E';          // position, removed, length after, inserted (UTF-16)
constexpr char kRename = 'N';        // name

// Records may outgrow a small base up to this before a new base is written.
constexpr qint64 kCompactionFloor = 64 * 1024;

QByteArray Utf16Bytes(QStringView text) {
    if (text.isEmpty())
        return {};
    QByteArray bytes(text.size() * 2, Qt::Uninitialized);
    qToLittleEndian<char16_t>(text.utf16(), text.size(), bytes.data());
    return bytes;
}

QString Utf16Text(QByteArrayView bytes) {
    if (bytes.size() < 2)
        return {};
    QString text(bytes.size() / 2, Qt::Uninitialized);
    qFromLittleEndian<char16_t>(bytes.data(), text.size(), text.data());
    return text;
}

void AppendField(QByteArray& out, QByteArrayView field) {
    char length[kLengthBytes];
    qToBigEndian(quint32(field.size()), length);
    out.append(length, kLengthBytes);
    out.append(field);
}

void AppendNumber(QByteArray& out, qint64 number) {
    char bytes[kNumberBytes];
    qToBigEndian(number, bytes);
    out.append(bytes, kNumberBytes);
}

// Reads one field at *pos; false when its length runs past the end.
bool ReadField(QByteArrayView bytes, qsizetype* pos, QByteArrayView* field) {
    if (bytes.size() - *pos < kLengthBytes)
        return false;
    const quint32 length = qFromBigEndian<quint32>(bytes.data() + *pos);
    *pos += kLengthBytes;
    if (quint64(length) > quint64(bytes.size() - *pos))
        return false;
    *field = bytes.sliced(*pos, length);
    *pos += length;
    return true;
}

bool ReadNumber(QByteArrayView bytes, qsizetype* pos, qint64* number) {
    if (bytes.size() - *pos < kNumberBytes)
        return false;
    *number = qFromBigEndian<qint64>(bytes.data() + *pos);
    *pos += kNumberBytes;
    return true;
}

QByteArray FirstSum(QByteArrayView header = kHeader) {
    return QCryptographicHash::hash(header, kSum).left(kSumBytes);
}

// The record's bytes, its sum chained to the one before.
QByteArray Record(char kind, QByteArrayView payload, QByteArray* sum) {
    QByteArray record;
    record.reserve(kRecordOverhead + payload.size());
    record.append(kind);
    AppendField(record, payload);
    QCryptographicHash hash(kSum);
    hash.addData(*sum);
    hash.addData(record);
    *sum = hash.result().left(kSumBytes);
    record.append(*sum);
    return record;
}

QByteArray BasePayload(const ItemName& name, QByteArrayView text, const QByteArray& tail,
                       const QByteArray& fileHash) {
    QByteArray payload;
    payload.reserve(4 * kLengthBytes + name.size() + text.size() + tail.size() + fileHash.size());
    AppendField(payload, name);
    AppendField(payload, text);
    AppendField(payload, tail);
    AppendField(payload, fileHash);
    return payload;
}

QByteArray EditPayload(const Edit& edit) {
    QByteArray payload;
    payload.reserve(3 * kNumberBytes + edit.inserted.size() * 2);
    AppendNumber(payload, edit.position);
    AppendNumber(payload, edit.removed);
    AppendNumber(payload, edit.lengthAfter);
    payload.append(Utf16Bytes(edit.inserted));
    return payload;
}

// Text with a gap at the place of the last change, so that a run of edits near each other costs
// what they change rather than the size of the text.
class GapText {
public:
    void assign(QString text) {
        buffer_ = std::move(text);
        gapStart_ = gapEnd_ = buffer_.size();
    }
    qsizetype size() const { return buffer_.size() - (gapEnd_ - gapStart_); }
    QChar last() const {
        return gapEnd_ == buffer_.size() ? buffer_[gapStart_ - 1] : buffer_.back();
    }

    void replace(qsizetype position, qsizetype removed, QStringView inserted) {
        moveGap(position);
        gapEnd_ += removed;
        if (gapEnd_ - gapStart_ < inserted.size()) {
            const qsizetype after = buffer_.size() - gapEnd_;
            const qsizetype grown = buffer_.size() + inserted.size() + buffer_.size() / 2 + 64;
            QString bigger(grown, Qt::Uninitialized);
            std::copy_n(buffer_.constData(), gapStart_, bigger.data());
            std::copy_n(buffer_.constData() + gapEnd_, after, bigger.data() + grown - after);
            buffer_ = std::move(bigger);
            gapEnd_ = grown - after;
        }
        std::copy_n(inserted.data(), inserted.size(), buffer_.data() + gapStart_);
        gapStart_ += inserted.size();
    }

    QString text() const {
        QString text = buffer_.first(gapStart_);
        text.append(QStringView(buffer_).sliced(gapEnd_));
        return text;
    }

private:
    void moveGap(qsizetype position) {
        QChar* data = buffer_.data();
        if (position < gapStart_) {
            const qsizetype count = gapStart_ - position;
            std::memmove(data + gapEnd_ - count, data + position, count * sizeof(QChar));
            gapStart_ -= count;
            gapEnd_ -= count;
        } else if (position > gapStart_) {
            const qsizetype count = position - gapStart_;
            std::memmove(data + gapStart_, data + gapEnd_, count * sizeof(QChar));
            gapStart_ += count;
            gapEnd_ += count;
        }
    }

    QString buffer_;
    qsizetype gapStart_ = 0;
    qsizetype gapEnd_ = 0;
};

// The replay of a journal, record by record.
class Replay {
public:
    // Takes the base, with the item file's hash or (a journal of the version before) without;
    // false when it is none.
    bool base(char kind, QByteArrayView payload, bool hashed) {
        qsizetype pos = 0;
        QByteArrayView name, text, tail, fileHash;
        if (!ReadField(payload, &pos, &name) || !ReadField(payload, &pos, &text) ||
            !ReadField(payload, &pos, &tail) || (hashed && !ReadField(payload, &pos, &fileHash)) ||
            pos != payload.size())
            return false;
        if (kind == kItemTextBase) {
            characters_.assign(document::Characters(text.toByteArray()));
        } else if (kind == kDocumentBase && text.size() % 2 == 0 && !text.isEmpty()) {
            characters_.assign(Utf16Text(text));
            if (characters_.last() != QChar(QChar::ParagraphSeparator))
                return false;
        } else {
            return false;
        }
        name_ = name.toByteArray();
        tail_ = tail.toByteArray();
        fileHash_ = fileHash.toByteArray();
        return true;
    }

    // Applies a record after the base; false, changing nothing, when it does not fit the text:
    // it reaches beyond the text, gives it another length than recorded, or takes its last block
    // end.
    bool apply(char kind, QByteArrayView payload) {
        if (kind == kRename) {
            name_ = payload.toByteArray();
            return true;
        }
        if (kind != kEdit)
            return false;
        qsizetype pos = 0;
        Edit edit;
        if (!ReadNumber(payload, &pos, &edit.position) ||
            !ReadNumber(payload, &pos, &edit.removed) ||
            !ReadNumber(payload, &pos, &edit.lengthAfter) || (payload.size() - pos) % 2 != 0)
            return false;
        const qint64 size = characters_.size();
        const QString inserted = Utf16Text(payload.sliced(pos));
        if (edit.position < 0 || edit.removed < 0 || edit.position > size ||
            edit.removed > size - edit.position ||
            size - edit.removed + inserted.size() != edit.lengthAfter)
            return false;
        const bool keepsLastEnd =
            edit.position + edit.removed < size ||
            (!inserted.isEmpty() && inserted.back() == QChar::ParagraphSeparator);
        if (!keepsLastEnd)
            return false;
        characters_.replace(edit.position, edit.removed, inserted);
        return true;
    }

    Contents contents(bool whole) const {
        const QString characters = characters_.text();
        return {{name_, {document::ItemText(characters), tail_}, fileHash_}, characters, whole};
    }

private:
    ItemName name_;
    QByteArray fileHash_;
    GapText characters_;
    QByteArray tail_;
};

// Walks the records of a journal: calls take with each whole record whose sum holds until it
// returns false. Returns whether every byte was a whole, accepted record.
template <typename Take>
bool ForEachRecord(QByteArrayView bytes, QByteArrayView header, Take take) {
    if (!bytes.startsWith(header))
        return false;
    QByteArray sum = FirstSum(header);
    qsizetype pos = header.size();
    while (pos < bytes.size()) {
        const QByteArrayView rest = bytes.sliced(pos);
        if (rest.size() < kRecordOverhead)
            return false;
        const quint32 length = qFromBigEndian<quint32>(rest.data() + 1);
        if (quint64(length) > quint64(rest.size() - kRecordOverhead))
            return false;
        const qsizetype recordSize = 1 + kLengthBytes + qsizetype(length);
        QCryptographicHash hash(kSum);
        hash.addData(sum);
        hash.addData(rest.first(recordSize));
        const QByteArray expected = hash.result().left(kSumBytes);
        if (rest.sliced(recordSize, kSumBytes) != expected)
            return false;
        if (!take(rest[0], rest.sliced(1 + kLengthBytes, length)))
            return false;
        sum = expected;
        pos += recordSize + kSumBytes;
    }
    return true;
}

void ThrowFor(fs::WriteResult result, const QString& path) {
    switch (result) {
        case fs::WriteResult::Ok:
            return;
        case fs::WriteResult::CannotCreate:
            throw StorageError(QStringLiteral("ﾌｧｲﾙ %1 を作成できません").arg(path));
        case fs::WriteResult::ShortWrite:
            throw StorageError(QStringLiteral("ｽﾄﾘｰﾑへの書き込みｴﾗｰ"));
    }
}

// Opens the journal just written for appending its records: the regular file itself, never
// what a symbolic link put in its place meanwhile points to.
bool OpenForAppending(QFile& file, const QString& path) {
#ifdef Q_OS_UNIX
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC);
    struct stat status;
    if (fd < 0)
        return false;
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        return false;
    }
    return file.open(fd, QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered,
                     QFileDevice::AutoCloseHandle);
#else
    if (!fs::StampOf(path).exists)
        return false;
    file.setFileName(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered);
#endif
}

void SetAside(const QString& path) {
    const QString aside = path + QStringLiteral(".bad");
    QFile::remove(aside);
    if (!QFile::rename(path, aside))
        QFile::remove(path);
}

}  // namespace

QString StateFolder() {
    return fs::UserFolder("XDG_STATE_HOME", QStringLiteral(".local/state"));
}

QString JournalPath(const QString& dataFolder) {
    return StateFolder() + QLatin1Char('/') + fs::FolderHash(dataFolder) +
           QStringLiteral(".journal");
}

bool IsValidItemName(const ItemName& name) {
    if (name.isEmpty() || name.contains('\0') || NameHasForbiddenChar(name))
        return false;
    // The forbidden-character rule lets a "/" pass right after a byte of 0x80 or above, also
    // when that byte ends a character ("ｶ/x"): such a name would reach into a sub-folder.
    const std::optional<QString> text = cp932::DecodeStrict(name);
    return text && !text->contains(QLatin1Char('/'));
}

bool IsSavableItemName(const ItemName& name) {
    if (!IsValidItemName(name))
        return false;
    // A typed name never holds a control character, and loses its blanks at both ends.
    for (const char byte : name) {
        if (uchar(byte) < 0x20 || byte == 0x7F)
            return false;
    }
    if (name.front() == ' ' || name.back() == ' ')
        return false;
    return ItemNameFits(name);
}

QByteArray Serialize(const Entry& entry) {
    QByteArray sum = FirstSum();
    return kHeader.toByteArray() +
           Record(kItemTextBase,
                  BasePayload(entry.name, entry.content.text, entry.content.tail, entry.fileHash),
                  &sum);
}

std::optional<Contents> Read(QByteArrayView bytes) {
    Replay replay;
    bool based = false;
    const bool hashed = !bytes.startsWith(kUnhashedHeader);
    const bool whole = ForEachRecord(bytes, hashed ? kHeader : kUnhashedHeader,
                                     [&](char kind, QByteArrayView payload) {
                                         if (!based)
                                             return based = replay.base(kind, payload, hashed);
                                         return replay.apply(kind, payload);
                                     });
    if (!based)
        return std::nullopt;
    return replay.contents(whole);
}

bool Parse(QByteArrayView bytes, Entry* entry) {
    std::optional<Contents> contents = Read(bytes);
    if (!contents || !contents->whole)
        return false;
    *entry = std::move(contents->entry);
    return true;
}

void Write(const QString& path, const Entry& entry) {
    fs::MakeFolders(QFileInfo(path).absolutePath());
    ThrowFor(fs::WriteAtomically(path, Serialize(entry)), path);
}

void Remove(const QString& path) {
    QFile::remove(path);
}

// --- Writer ------------------------------------------------------------------------------------

Writer::Writer(QString path) : path_(std::move(path)) {}

void Writer::start(const ItemName& name, const ItemText& base, const QByteArray& fileHash) {
    startWith(kItemTextBase, BasePayload(name, base.text, base.tail, fileHash));
}

void Writer::start(const ItemName& name, const QString& characters, const QByteArray& tail,
                   const QByteArray& fileHash) {
    startWith(kDocumentBase, BasePayload(name, Utf16Bytes(characters), tail, fileHash));
}

void Writer::startWith(char kind, const QByteArray& payload) {
    file_.close();
    sum_ = FirstSum();
    const QByteArray bytes = kHeader.toByteArray() + Record(kind, payload, &sum_);
    fs::MakeFolders(QFileInfo(path_).absolutePath());
    ThrowFor(fs::WriteAtomically(path_, bytes), path_);
    if (!OpenForAppending(file_, path_))
        ThrowFor(fs::WriteResult::CannotCreate, path_);
    baseBytes_ = bytes.size();
    recordBytes_ = 0;
}

void Writer::appendRecord(char kind, const QByteArray& payload) {
    if (!file_.isOpen())
        return;
    const QByteArray record = Record(kind, payload, &sum_);
    if (file_.write(record) != record.size()) {
        file_.close();
        ThrowFor(fs::WriteResult::ShortWrite, path_);
    }
    recordBytes_ += record.size();
}

void Writer::append(const Edit& edit) {
    appendRecord(kEdit, EditPayload(edit));
}

void Writer::rename(const ItemName& name) {
    appendRecord(kRename, name);
}

void Writer::sync() {
#ifdef Q_OS_UNIX
    // A file system that cannot sync (EINVAL) makes no failure; one that lost the records
    // written (no room for them after all, an error of the disk) does, as a short write does.
    if (file_.isOpen() && ::fdatasync(file_.handle()) != 0 && errno != EINVAL) {
        file_.close();
        ThrowFor(fs::WriteResult::ShortWrite, path_);
    }
#endif
}

void Writer::compactWhenDue() {
    if (!file_.isOpen() || recordBytes_ <= qMax(baseBytes_, kCompactionFloor))
        return;
    const std::optional<QByteArray> bytes = fs::ReadWhole(path_);
    std::optional<Contents> contents = bytes ? Read(*bytes) : std::nullopt;
    if (!contents || !contents->whole) {
        // What was written does not read back: the journal goes on as it is.
        recordBytes_ = 0;
        return;
    }
    start(contents->entry.name, contents->characters, contents->entry.content.tail,
          contents->entry.fileHash);
}

void Writer::remove() {
    file_.close();
    Remove(path_);
    baseBytes_ = recordBytes_ = 0;
}

// --- Start ---------------------------------------------------------------------------------------

Found Take(const QString& path, Entry* entry) {
    const QFileInfo info(path);
    if (!info.exists())
        return Found::None;
    // The size decides before a byte is read: a journal of gigabytes (a sparse file, say) is
    // never read into memory.
    if (info.size() > kMaxJournalBytes) {
        SetAside(path);
        return Found::TooLarge;
    }
    const std::optional<QByteArray> bytes = fs::ReadWhole(path);
    if (bytes && bytes->size() > kMaxJournalBytes) {
        // It grew between the look at its size and the read.
        SetAside(path);
        return Found::TooLarge;
    }
    std::optional<Contents> contents = bytes ? Read(*bytes) : std::nullopt;
    if (!contents) {
        SetAside(path);
        return Found::Damaged;
    }
    if (contents->entry.content.text.size() + contents->entry.content.tail.size() >
        kMaxItemFileBytes) {
        SetAside(path);
        return Found::TooLarge;
    }
    if (!IsSavableItemName(contents->entry.name)) {
        SetAside(path);
        return Found::Unusable;
    }
    *entry = std::move(contents->entry);
    if (contents->whole)
        return Found::Valid;
    SetAside(path);
    try {
        Write(path, *entry);
    } catch (const StorageError&) {
        // The memo holds the text, with its modified mark: the next edit writes a journal.
    }
    return Found::Cut;
}

}  // namespace storage::journal
