#pragma once

#include <QList>
#include <QObject>
#include <QString>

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
// what it held before. When the folder itself is deleted or moved away, an Overflow is reported,
// and again once a folder is back at its place, which is then watched.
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

    explicit FolderWatcher(QObject* parent = nullptr);
    ~FolderWatcher() override;

    // Watches the folder from now on; a watch that ran before ends. False when the folder cannot
    // be watched (it is missing, or the platform has no watch left): nothing is reported then.
    bool start(const QString& folder);
    bool isWatching() const;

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
    QList<FolderChange> pending_;
    QTimer* settle_ = nullptr;   // runs from the latest change on
    QTimer* longest_ = nullptr;  // runs from the first change of the batch on
};

}  // namespace platform
