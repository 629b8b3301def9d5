// Two Syncthing instances on this machine that keep two folders in step: every address on
// 127.0.0.1 with free ports, no discovery, relays, NAT, usage or crash reporting and no browser,
// each with a home folder of its own below a temporary folder. Only one side dials the other, so
// that they connect within seconds. Both servers are ended by their process ids when the pair
// goes, also after a failed assertion.

#pragma once

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <memory>

class SyncthingPair {
public:
    enum Side { A = 0, B = 1 };

    // The Syncthing program, or an empty string when none is installed.
    static QString program();

    // Makes the temporary folder; start() makes both sides and runs the servers. The folder
    // shared is folder(side): the folder named name inside base(side).
    explicit SyncthingPair(const QString& name);
    ~SyncthingPair();
    SyncthingPair(const SyncthingPair&) = delete;
    SyncthingPair& operator=(const SyncthingPair&) = delete;

    // Generates the keys and configurations and starts both servers; false with the reason in
    // error() when any step fails.
    bool start();
    // Waits until both sides report the other as connected; false at the deadline.
    bool waitConnected(int milliseconds);
    // Waits until both folders are idle with nothing to pull, and each side knows the other to
    // hold everything; false at the deadline.
    bool waitInSync(int milliseconds);
    // Whether the side's worker answers on its interface (within two seconds).
    bool answers(Side side) const;
    // How many items the side knows the other side still lacks; -1 when it cannot tell.
    int otherNeeds(Side side) const;

    // Stops the side's server (the monitor and its worker) with SIGSTOP, and lets it go on with
    // SIGCONT. A paused side neither sends nor takes changes. Going on, it scans its folder.
    bool pause(Side side);
    bool resume(Side side);
    // Scans the side's folder now, as its watcher does a moment after a change, and returns
    // once the scan is done.
    bool scan(Side side);

    // The folder in which the shared folder lies, ending in "/", and the shared folder itself.
    QString base(Side side) const;
    QString folder(Side side) const;
    QString error() const { return error_; }
    // The end of the side's log, for a failure's message.
    QByteArray logTail(Side side) const;

    // Ends both servers: SIGTERM, then SIGKILL when one still runs after a deadline.
    void stop();

    // The side's monitor and worker, while they run.
    QList<qint64> processIds(Side side) const;
    // Whether the process runs: it exists and is no zombie waiting for its parent.
    static bool isRunning(qint64 pid);

    // The process ids whose parent is pid, read from /proc.
    static QList<qint64> childrenOf(qint64 pid);

private:
    struct Instance;

    bool generate(Instance& instance);
    bool writeConfiguration(Side side);
    // The body of a request to the side's REST interface; a null array when it fails.
    QByteArray request(Side side, const QByteArray& method, const QByteArray& path) const;

    QTemporaryDir dir_;
    QString name_;
    QString error_;
    std::unique_ptr<Instance> instances_[2];
};
