#include "storage/Journal.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include "storage/Cp932.h"
#include "storage/FileSystem.h"
#include "storage/StorageError.h"

namespace storage::journal {

namespace {

constexpr QByteArrayView kHeader = "PENOKA JOURNAL 1\n";
constexpr qsizetype kLengthBytes = 4;
constexpr qsizetype kSumBytes = 32;  // SHA-256
constexpr QCryptographicHash::Algorithm kSum = QCryptographicHash::Sha256;

void AppendField(QByteArray& out, QByteArrayView field) {
    char length[kLengthBytes];
    qToBigEndian(quint32(field.size()), length);
    out.append(length, kLengthBytes);
    out.append(field);
}

// Reads one field at *pos; false when its length runs past end.
bool ReadField(QByteArrayView bytes, qsizetype end, qsizetype* pos, QByteArray* field) {
    if (end - *pos < kLengthBytes)
        return false;
    const quint32 length = qFromBigEndian<quint32>(bytes.data() + *pos);
    *pos += kLengthBytes;
    if (quint64(length) > quint64(end - *pos))
        return false;
    *field = bytes.sliced(*pos, length).toByteArray();
    *pos += length;
    return true;
}

}  // namespace

QString StateFolder() {
    return fs::UserFolder("XDG_STATE_HOME", QStringLiteral(".local/state"));
}

QString JournalPath(const QString& dataFolder) {
    return StateFolder() + QLatin1Char('/') + fs::FolderHash(dataFolder) +
           QStringLiteral(".journal");
}

QByteArray Serialize(const Entry& entry) {
    QByteArray out;
    out.reserve(kHeader.size() + 3 * kLengthBytes + entry.name.size() + entry.content.text.size() +
                entry.content.tail.size() + kSumBytes);
    out.append(kHeader);
    AppendField(out, entry.name);
    AppendField(out, entry.content.text);
    AppendField(out, entry.content.tail);
    out.append(QCryptographicHash::hash(out, kSum));
    return out;
}

bool Parse(QByteArrayView bytes, Entry* entry) {
    if (bytes.size() < kHeader.size() + 3 * kLengthBytes + kSumBytes || !bytes.startsWith(kHeader))
        return false;
    const qsizetype end = bytes.size() - kSumBytes;
    if (QCryptographicHash::hash(bytes.first(end), kSum) != bytes.sliced(end))
        return false;
    qsizetype pos = kHeader.size();
    Entry read;
    if (!ReadField(bytes, end, &pos, &read.name) ||
        !ReadField(bytes, end, &pos, &read.content.text) ||
        !ReadField(bytes, end, &pos, &read.content.tail) || pos != end)
        return false;
    *entry = std::move(read);
    return true;
}

bool IsValidItemName(const ItemName& name) {
    if (name.isEmpty() || name.contains('\0') || NameHasForbiddenChar(name))
        return false;
    // The forbidden-character rule lets a "/" pass right after a byte of 0x80 or above, also
    // when that byte ends a character ("ｶ/x"): such a name would reach into a sub-folder.
    const std::optional<QString> text = cp932::DecodeStrict(name);
    return text && !text->contains(QLatin1Char('/'));
}

void Write(const QString& path, const Entry& entry) {
    fs::MakeFolders(QFileInfo(path).absolutePath());
    switch (fs::WriteAtomically(path, Serialize(entry))) {
        case fs::WriteResult::Ok:
            return;
        case fs::WriteResult::CannotCreate:
            throw StorageError(QStringLiteral("ﾌｧｲﾙ %1 を作成できません").arg(path));
        case fs::WriteResult::ShortWrite:
            throw StorageError(QStringLiteral("ｽﾄﾘｰﾑへの書き込みｴﾗｰ"));
    }
}

void Remove(const QString& path) {
    QFile::remove(path);
}

Found Take(const QString& path, Entry* entry) {
    if (!QFileInfo::exists(path))
        return Found::None;
    const std::optional<QByteArray> bytes = fs::ReadWhole(path);
    Entry read;
    if (!bytes || !Parse(*bytes, &read)) {
        const QString aside = path + QStringLiteral(".bad");
        QFile::remove(aside);
        if (!QFile::rename(path, aside))
            QFile::remove(path);
        return Found::Damaged;
    }
    if (!IsValidItemName(read.name)) {
        Remove(path);
        return Found::BadName;
    }
    *entry = std::move(read);
    return Found::Valid;
}

}  // namespace storage::journal
