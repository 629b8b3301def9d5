#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <functional>
#include <optional>
#include <span>

// File-system helpers shared by the item files, the settings file, the journal and the index.
//
// A symbolic link is never followed at the last part of a path (on Windows: no reparse point,
// a junction included): the files these helpers read, stamp, replace and remove are regular
// files of the folder itself, and a link in their place counts as something that is not a
// regular file. Anyone who can put an entry into a shared memo folder (a sync tool brings links
// in as they are) thus reaches no file elsewhere through it. The folders above are followed:
// a memo folder may itself be a link.
namespace storage::fs {

// The entries that ForEachEntryName visits.
enum class EntryKind {
    Any,          // every entry
    RegularFile,  // regular files only: no folder, no symbolic link (whatever it points to), no
                  // FIFO, device or socket
};

// Calls visit with the name of each entry of the folder of the given kind, "." and ".." left
// out, in the order in which the folder gives them, until visit returns false. Hidden entries
// are visited like others. A folder that is missing or cannot be read has no entries.
void ForEachEntryName(const QString& folder, EntryKind kind,
                      const std::function<bool(QString name)>& visit);

// ForEachEntryName with each name as the platform's file-name bytes (QFile::encodeName), for a
// look through thousands of entries that decodes only the few names it wants.
void ForEachEntryNameBytes(const QString& folder, EntryKind kind,
                           const std::function<bool(QByteArrayView name)>& visit);

// The text of an entry's name given as the platform's file-name bytes (QFile::decodeName).
QString DecodeEntryName(QByteArrayView name);

// ForEachEntryName with each name's text (as DecodeEntryName gives it) held only for the time
// of the call: for a look through thousands of entries that keeps few names or none, without a
// string made for each.
void ForEachEntryNameText(const QString& folder, EntryKind kind,
                          const std::function<bool(QStringView name)>& visit);

// True when the folder holds an entry of this name of the kind that ForEachEntryName visits.
bool HasEntry(const QString& folder, const QString& name, EntryKind kind);

// The name of the entry in folder whose name equals name without regard to letter case (an exact
// match first), or an empty string when there is none.
QString FindEntry(const QString& folder, const QString& name);

// FindEntry for several names with at most one look through the folder: for each name the
// entry's name, or an empty string.
QStringList FindEntries(const QString& folder, const QStringList& names);

// folder + "/" + the existing entry's name found by FindEntry, or + name when there is none.
QString ResolvePath(const QString& folder, const QString& name);

// True when something is there that is not to be written: a regular file without any write
// permission bit or that this user may not write (without write bits read-only for root as
// well), or anything that is not a regular file, a symbolic link among them.
bool IsReadOnly(const QString& path);

// True when the folder exists and is read-only: it has no write permission bit at all, or this
// user may not create files in it. A folder without write bits counts as read-only for root as
// well, as a file does.
bool IsFolderReadOnly(const QString& folder);

enum class WriteResult { Ok, CannotCreate, ShortWrite };

// What a look at a file (without reading it) tells of it: whether it is there, its size, its
// time of change in nanoseconds since the epoch, and which file it is (device and inode on POSIX,
// volume serial number and file index on Windows). A file replaced by another (an atomic save
// renames a new file into place) is another file even when size and time agree.
struct FileStamp {
    bool exists = false;
    qint64 size = 0;
    qint64 modifiedNs = 0;
    quint64 device = 0;
    quint64 fileId = 0;
    bool operator==(const FileStamp&) const = default;
};

// The stamp of the regular file at path; a missing path, a symbolic link (never followed), a
// folder or anything else that is not a regular file gives a stamp of no file.
FileStamp StampOf(const QString& path);

// Whether WriteAtomically makes the file's entry in its folder durable as well. Only a
// measurement of what that costs leaves it out.
enum class FolderEntry { Synced, Unsynced };

// Writes the bytes to a temporary file in the same folder and replaces the file only after a
// complete, flushed write, keeping its permissions. A read-only file, something there that is
// not a regular file (a symbolic link among them: it is neither written through nor replaced),
// and a read-only folder are not written (CannotCreate). The old file stays whole on failure.
// The temporary file and the rename are taken relative to the folder opened once.
//
// On success the new content has reached the disk, and so has the folder's entry that names it
// (SyncFolder after the rename): a power cut afterwards finds the new file, never the old one.
// A file system that cannot sync the file or the folder makes no failure of the write.
//
// The temporary file has a short name of its own ("~penoka-" process id "-" a random part
// ".tmp"), so any name that the folder can hold can be written, and no temporary file is ever
// taken for an item.
//
// When written is given, it receives the stamp of the new file as it was written, taken on the
// file itself before it got its name: a change another program makes right after the rename
// does not slip into it.
WriteResult WriteAtomically(const QString& path, QByteArrayView bytes,
                            FolderEntry entry = FolderEntry::Synced, FileStamp* written = nullptr);

// WriteAtomically of the pieces one after another, without joining them first.
WriteResult WriteAtomically(const QString& path, std::span<const QByteArrayView> pieces,
                            FolderEntry entry = FolderEntry::Synced, FileStamp* written = nullptr);

// What was in a file's place when ReplaceFile put the new file there.
struct Displaced {
    QString path;      // where it is now: a temporary file of WriteAtomically's naming beside it
    FileStamp stamp;   // as it was when it was opened
    QByteArray bytes;  // as far as it was read
    bool changing = false;  // it changed while it was read: another program still writes it
    bool unread = false;    // it is the file expected (the same stamp), which was not read
};

enum class ReplaceResult { Ok, CannotCreate, ShortWrite, Moved };

// How ReplaceFile replaces the file.
enum class Replacement {
    Exchange,         // renameat2(RENAME_EXCHANGE) where the file system has it
    CheckThenRename,  // the stamp checked right before the rename (the fallback, for its tests)
};

// WriteAtomically for a file that another program may rewrite at any moment: nothing that
// program puts in the file's place is replaced unseen. With an exchange (Linux, on a file system
// that has it) the new file and what is in its place change places in one step, and what was
// there is handed back in displaced (its bytes read, its file under a temporary name beside the
// file; the caller keeps or removes it). Elsewhere the file's stamp is looked at again right
// before the rename: when it is not expected (a stamp of no file for a file not there yet),
// nothing is written and the result is Moved; the caller looks at the file again and starts
// over. What is not a regular file is refused as WriteAtomically refuses it. The new file's
// entry is durable on Ok. What comes out with expected's very stamp is not read (unread) unless
// readExpected: a caller whose record of the file may hide a change behind an equal stamp (one
// taken within the same tick of the file system's clock) asks for its bytes.
ReplaceResult ReplaceFile(const QString& path, std::span<const QByteArrayView> pieces,
                          const FileStamp& expected, Replacement how, FileStamp* written,
                          std::optional<Displaced>* displaced, bool readExpected = true);

// The program's folder among the user's folders of a kind: $<variable>/penoka, or
// ~/<fallback>/penoka when the variable is unset, empty or not an absolute path (the XDG rule).
QString UserFolder(const char* variable, const QString& fallback);

// A name that stands for the folder (with or without a trailing separator): 32 hexadecimal
// digits of a hash of its canonical path (of its absolute path while it does not exist).
QString FolderHash(const QString& folder);

// Makes the folder's entries durable (fsync on the folder), so that a file just created in it,
// renamed in it or renamed into it is found under its name after a power cut. False when the
// folder cannot be opened or synced (some file systems refuse to sync a folder, and Windows
// syncs folders otherwise): callers go on, as nothing better can be done.
bool SyncFolder(const QString& folder);

// Makes the folder and any missing folders above it, syncing the folder that holds each one made
// so that the new folders outlast a power cut as the files written into them do. False when the
// folder cannot be made.
bool MakeFolders(const QString& folder);

// Renames the file (or folder) and syncs the folder that holds the new name, and the old folder
// too when it differs. False when the rename fails; as QFile::rename, it does not replace a file
// of the new name, except the old file itself under another letter case.
bool RenameDurably(const QString& from, const QString& to);

// Removes the entry (a symbolic link itself, never its target) and syncs its folder, so that a
// power cut afterwards does not bring it back. False when the removal fails.
bool RemoveDurably(const QString& path);

// True when fileName has the form of WriteAtomically's temporary files.
bool IsTemporaryFileName(const QString& fileName);

// Removes the temporary files of WriteAtomically's naming in the folder whose process is no
// longer running (a write that was cut off by the end of its process). Nothing else is touched.
void RemoveLeftoverTemporaryFiles(const QString& folder);

// The whole file, or std::nullopt when it cannot be opened for reading: missing, a folder, or
// anything else that is not a regular file (a device, a FIFO, a socket), which is never opened
// (it could block or never end), or a symbolic link, which is never followed. At most as many bytes
// as the file held when it was opened are read, and a file too large for memory cannot be read
// either.
//
// When stamp is given, it receives the stamp of the file as it was opened.
std::optional<QByteArray> ReadWhole(const QString& path, FileStamp* stamp = nullptr);

}  // namespace storage::fs
