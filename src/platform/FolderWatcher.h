#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QTimer;

namespace platform {

// One change of an entry of a watched folder, as the folder's own name of the entry gives it.
struct FolderChange {
    enum class Kind {
        Created,   // name is new in the folder (made, or moved in from elsewhere)
        Changed,   // name's content or attributes changed
        Removed,   // name left the folder (deleted, or moved elsewhere)
        Renamed,   // name became newName within the folder
        Overflow,  // changes were lost: whoever follows the folder reads it anew
    };
    Kind kind = Kind::Changed;
    QString name;
    QString newName;  // Renamed only
    bool operator==(const FolderChange&) const = default;
};

// Watches the entries of one folder (not those of its subfolders) and reports their changes in
// batches: the changes are gathered until the folder has been quiet for kSettleMs (at most
// kLongestWait after the first one), then reported at once as one batch in the order they came.
// A batch that holds an Overflow holds nothing else.
//
// On Linux the folder is watched through inotify; elsewhere, or where inotify cannot run (no
// watches left), the folder is read anew after each change the toolkit reports and compared with
// what it held before. A folder on a network file system (NFS, SMB, FUSE such as sshfs), where
// no watch tells of what other machines change, is read anew and compared at intervals
// (kPollMs, longer when a reading takes long). When the folder itself is deleted or moved away,
// an Overflow is reported, and again once a folder is back at its place, which is then watched.
class FolderWatcher : public QObject {
    Q_OBJECT
public:
    static constexpr int kSettleMs = 150;
    static constexpr int kLongestWait = 1000;

    // How the platform's folders are watched; tests choose the fallback or none at all.
    enum class Method {
        Best,     // inotify where there is one, else the listing
        Listing,  // the toolkit's folder watch and a comparison of listings
        None,     // nothing can be watched: start() fails
    };
    // For every watcher started from now on.
    static void setMethod(Method method);

    // Where a folder is, as far as watching it goes: on a file system of this machine, or on one
    // that other machines change as well, which no watch tells of.
    enum class FileSystem { Local, Remote };
    // The file system of the folder (statfs on Linux; Local elsewhere and when it cannot tell).
    static FileSystem fileSystemOf(const QString& folder);
    // Whether a file system of this type (statfs's f_type) is changed by other machines: NFS,
    // SMB and CIFS, FUSE (sshfs, rclone ...), AFS, Ceph, 9P, Coda and NCP.
    static bool isRemoteType(qint64 type);
    // Tells fileSystemOf's answer for every watcher started from now on; a null one gives the
    // platform's answer back.
    using FileSystemProbe = std::function<FileSystem(const QString& folder)>;
    static void setFileSystemProbe(FileSystemProbe probe);
    // How often a remote folder is read anew, at the least: a reading that takes long makes the
    // time between readings longer (twenty times the reading, up to a minute).
    static constexpr int kPollMs = 2000;

    explicit FolderWatcher(QObject* parent = nullptr);
    ~FolderWatcher() override;

    // Watches the folder from now on; a watch that ran before ends. False when the folder cannot
    // be watched (it is missing, or the platform has no watch left): nothing is reported then.
    bool start(const QString& folder);
    bool isWatching() const;
    // Whether the folder is read anew at intervals (a remote folder).
    bool isPolling() const { return polling_; }

    // Reports at once, as one batch, every change that has happened so far and is not yet
    // reported (nothing when there is none). A change made by this process before the call is
    // among them.
    void flush();

signals:
    void changed(const QList<platform::FolderChange>& batch);

private:
    class Engine;
    class InotifyEngine;
    class ListingEngine;
    void gathered(QList<FolderChange> changes);
    void report();

    std::unique_ptr<Engine> engine_;
    bool polling_ = false;
    QList<FolderChange> pending_;
    QTimer* settle_ = nullptr;   // runs from the latest change on
    QTimer* longest_ = nullptr;  // runs from the first change of the batch on
};

}  // namespace platform
