#include "platform/FolderWatcher.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QHash>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <iterator>
#include <utility>

#ifdef Q_OS_LINUX
#include <QSocketNotifier>

#include <sys/inotify.h>
#include <sys/statfs.h>
#include <unistd.h>
#include <cerrno>
#endif

namespace platform {

namespace {

FolderWatcher::Method& chosenMethod() {
    static FolderWatcher::Method method = FolderWatcher::Method::Best;
    return method;
}

FolderWatcher::FileSystemProbe& fileSystemProbe() {
    static FolderWatcher::FileSystemProbe probe;
    return probe;
}

// How often a folder that went away is looked for again.
constexpr int kLookAgainMs = 1000;

}  // namespace

// Where the changes come from: it hands each change it reads to the sink.
class FolderWatcher::Engine : public QObject {
public:
    using Sink = std::function<void(QList<FolderChange>)>;
    explicit Engine(Sink sink) : sink_(std::move(sink)) {
        lookAgain_.setInterval(kLookAgainMs);
        connect(&lookAgain_, &QTimer::timeout, this, [this] {
            if (QFileInfo(folder_).isDir() && watch()) {
                lookAgain_.stop();
                sink_({{FolderChange::Kind::Overflow, {}, {}}});
            }
        });
    }

    bool start(const QString& folder) {
        folder_ = folder;
        return QFileInfo(folder_).isDir() && watch();
    }
    // Reads what the platform holds now.
    virtual void poll() = 0;

protected:
    // Begins to watch folder_; false when it cannot.
    virtual bool watch() = 0;

    // The folder itself went away: whoever follows it reads it anew, and so again when it is back.
    void folderGone() {
        sink_({{FolderChange::Kind::Overflow, {}, {}}});
        lookAgain_.start();
    }

    Sink sink_;
    QString folder_;

private:
    QTimer lookAgain_;
};

#ifdef Q_OS_LINUX

// inotify on the folder, read whenever its descriptor has events.
class FolderWatcher::InotifyEngine : public Engine {
public:
    using Engine::Engine;
    ~InotifyEngine() override {
        notifier_.reset();
        if (fd_ >= 0)
            ::close(fd_);
    }

    void poll() override {
        if (fd_ < 0)
            return;
        QList<FolderChange> changes;
        // A rename within the folder is a pair of events with one cookie, one right after the
        // other; the half that finds no partner is a move out of or into the folder.
        QHash<uint32_t, qsizetype> movedFrom;
        bool gone = false;
        alignas(inotify_event) char buffer[64 * 1024];
        for (;;) {
            const ssize_t length = ::read(fd_, buffer, sizeof buffer);
            if (length <= 0) {
                if (length < 0 && errno == EINTR)
                    continue;
                break;
            }
            for (ssize_t at = 0; at < length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                at += ssize_t(sizeof(inotify_event) + event->len);
                const QString name = event->len ? QFile::decodeName(event->name) : QString();
                const uint32_t mask = event->mask;
                // What a watch that ended still had to say is of no account.
                if (!(mask & IN_Q_OVERFLOW) && event->wd != wd_)
                    continue;
                if (mask & IN_Q_OVERFLOW) {
                    changes.append({FolderChange::Kind::Overflow, {}, {}});
                } else if (mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED | IN_UNMOUNT)) {
                    gone = true;
                } else if (mask & IN_MOVED_FROM) {
                    movedFrom.insert(event->cookie, changes.size());
                    changes.append({FolderChange::Kind::Removed, name, {}});
                } else if (mask & IN_MOVED_TO) {
                    const auto from = movedFrom.constFind(event->cookie);
                    if (from != movedFrom.cend()) {
                        FolderChange& rename = changes[*from];
                        rename.kind = FolderChange::Kind::Renamed;
                        rename.newName = name;
                        movedFrom.erase(from);
                    } else {
                        changes.append({FolderChange::Kind::Created, name, {}});
                    }
                } else if (mask & IN_CREATE) {
                    changes.append({FolderChange::Kind::Created, name, {}});
                } else if (mask & IN_DELETE) {
                    changes.append({FolderChange::Kind::Removed, name, {}});
                } else if (mask & (IN_CLOSE_WRITE | IN_ATTRIB)) {
                    changes.append({FolderChange::Kind::Changed, name, {}});
                }
            }
        }
        if (!changes.isEmpty())
            sink_(std::move(changes));
        if (gone && wd_ >= 0) {
            // A folder moved away is still watched where it went: that watch ends.
            ::inotify_rm_watch(fd_, wd_);
            wd_ = -1;
            folderGone();
        }
    }

protected:
    bool watch() override {
        if (fd_ < 0) {
            fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
            if (fd_ < 0)
                return false;
            notifier_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Read);
            connect(notifier_.get(), &QSocketNotifier::activated, this, [this] { poll(); });
        }
        constexpr uint32_t kEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                     IN_CLOSE_WRITE | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF |
                                     IN_ONLYDIR | IN_EXCL_UNLINK;
        wd_ = ::inotify_add_watch(fd_, QFile::encodeName(folder_).constData(), kEvents);
        return wd_ >= 0;
    }

private:
    int fd_ = -1;
    int wd_ = -1;
    std::unique_ptr<QSocketNotifier> notifier_;
};

#endif

// The toolkit's watch on the folder, which tells only that something in it changed: the folder
// is read anew and compared with the listing before. A file written in place is told where the
// platform's watch of a folder tells of writes (Windows does; Linux does not, where it is told
// with the next change of the folder's entries).
//
// With polling, the folder is read anew at intervals instead, and nothing else is asked of the
// platform: on a network file system its watch would tell only of this machine's changes.
class FolderWatcher::ListingEngine : public Engine {
public:
    ListingEngine(Sink sink, bool polling) : Engine(std::move(sink)), polling_(polling) {
        pollTimer_.setSingleShot(true);
        connect(&pollTimer_, &QTimer::timeout, this, [this] {
            QElapsedTimer reading;
            reading.start();
            poll();
            if (watching_)
                pollTimer_.start(
                    int(std::clamp<qint64>(reading.elapsed() * 20, kPollMs, 60 * 1000)));
        });
    }

    void poll() override {
        if (!watching_)
            return;
        if (!QFileInfo(folder_).isDir()) {
            watching_ = false;
            watcher_.reset();
            pollTimer_.stop();
            folderGone();
            return;
        }
        QHash<QString, Stamp> now = listing();
        QList<FolderChange> changes;
        for (auto entry = listed_.cbegin(); entry != listed_.cend(); ++entry) {
            const auto current = now.constFind(entry.key());
            if (current == now.cend())
                changes.append({FolderChange::Kind::Removed, entry.key(), {}});
            else if (*current != *entry)
                changes.append({FolderChange::Kind::Changed, entry.key(), {}});
        }
        for (auto entry = now.cbegin(); entry != now.cend(); ++entry) {
            if (!listed_.contains(entry.key()))
                changes.append({FolderChange::Kind::Created, entry.key(), {}});
        }
        listed_ = std::move(now);
        if (!changes.isEmpty())
            sink_(std::move(changes));
    }

protected:
    bool watch() override {
        if (polling_) {
            listed_ = listing();
            watching_ = true;
            pollTimer_.start(kPollMs);
            return true;
        }
        watcher_ = std::make_unique<QFileSystemWatcher>();
        if (!watcher_->addPath(folder_)) {
            watcher_.reset();
            return false;
        }
        // The folder above tells when the folder itself is moved away or deleted, which the
        // folder's own watch need not tell.
        watcher_->addPath(QFileInfo(folder_).absolutePath());
        connect(watcher_.get(), &QFileSystemWatcher::directoryChanged, this, [this] { poll(); });
        listed_ = listing();
        watching_ = true;
        return true;
    }

private:
    struct Stamp {
        qint64 size = 0;
        qint64 modified = 0;
        bool operator==(const Stamp&) const = default;
    };

    QHash<QString, Stamp> listing() const {
        QHash<QString, Stamp> entries;
        const QFileInfoList infos = QDir(folder_).entryInfoList(
            QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        for (const QFileInfo& info : infos)
            entries.insert(info.fileName(), {info.size(), info.lastModified().toMSecsSinceEpoch()});
        return entries;
    }

    std::unique_ptr<QFileSystemWatcher> watcher_;
    QHash<QString, Stamp> listed_;
    bool watching_ = false;
    const bool polling_;
    QTimer pollTimer_;
};

void FolderWatcher::setMethod(Method method) {
    chosenMethod() = method;
}

bool FolderWatcher::isRemoteType(qint64 type) {
    // The magic numbers of linux/magic.h and of the file systems that keep their own.
    constexpr quint32 kRemote[] = {
        0x6969,      // NFS
        0x517B,      // SMB
        0xFF534D42,  // CIFS
        0xFE534D42,  // SMB2
        0x65735546,  // FUSE
        0x5346414F,  // AFS
        0x6B414653,  // kAFS
        0x00C36400,  // Ceph
        0x01021997,  // 9P
        0x73757245,  // Coda
        0x564C,      // NCP
    };
    return std::find(std::begin(kRemote), std::end(kRemote), quint32(type)) != std::end(kRemote);
}

FolderWatcher::FileSystem FolderWatcher::fileSystemOf(const QString& folder) {
    if (fileSystemProbe())
        return fileSystemProbe()(folder);
#ifdef Q_OS_LINUX
    struct statfs status {};
    if (::statfs(QFile::encodeName(folder).constData(), &status) == 0 &&
        isRemoteType(qint64(status.f_type)))
        return FileSystem::Remote;
#endif
    return FileSystem::Local;
}

void FolderWatcher::setFileSystemProbe(FileSystemProbe probe) {
    fileSystemProbe() = std::move(probe);
}

FolderWatcher::FolderWatcher(QObject* parent)
    : QObject(parent), settle_(new QTimer(this)), longest_(new QTimer(this)) {
    settle_->setSingleShot(true);
    settle_->setInterval(kSettleMs);
    longest_->setSingleShot(true);
    longest_->setInterval(kLongestWait);
    connect(settle_, &QTimer::timeout, this, &FolderWatcher::report);
    connect(longest_, &QTimer::timeout, this, &FolderWatcher::report);
}

FolderWatcher::~FolderWatcher() = default;

bool FolderWatcher::start(const QString& folder) {
    engine_.reset();
    pending_.clear();
    settle_->stop();
    longest_->stop();
    const auto sink = [this](QList<FolderChange> changes) { gathered(std::move(changes)); };
    const Method method = chosenMethod();
    polling_ = false;
    if (method == Method::None)
        return false;
    if (method == Method::Best && fileSystemOf(folder) == FileSystem::Remote) {
        engine_ = std::make_unique<ListingEngine>(sink, true);
        polling_ = engine_->start(folder);
        if (!polling_)
            engine_.reset();
        return polling_;
    }
#ifdef Q_OS_LINUX
    if (method == Method::Best) {
        engine_ = std::make_unique<InotifyEngine>(sink);
        if (engine_->start(folder))
            return true;
    }
#endif
    engine_ = std::make_unique<ListingEngine>(sink, false);
    if (engine_->start(folder))
        return true;
    engine_.reset();
    return false;
}

bool FolderWatcher::isWatching() const {
    return engine_ != nullptr;
}

void FolderWatcher::flush() {
    if (engine_)
        engine_->poll();
    report();
}

void FolderWatcher::gathered(QList<FolderChange> changes) {
    const auto isOverflow = [](const FolderChange& c) {
        return c.kind == FolderChange::Kind::Overflow;
    };
    const bool overflow = std::any_of(changes.cbegin(), changes.cend(), isOverflow) ||
                          (!pending_.isEmpty() && isOverflow(pending_.constFirst()));
    if (overflow)
        pending_ = {{FolderChange::Kind::Overflow, {}, {}}};
    else
        pending_.append(std::move(changes));
    settle_->start();
    if (!longest_->isActive())
        longest_->start();
}

void FolderWatcher::report() {
    settle_->stop();
    longest_->stop();
    if (pending_.isEmpty())
        return;
    const QList<FolderChange> batch = std::exchange(pending_, {});
    emit changed(batch);
}

}  // namespace platform
