#pragma once

#include <QString>
#include <memory>

class QLockFile;

namespace platform {

// One running copy per user session: the copy that holds the token is the running one. The
// token is a file in the user's private runtime folder (platform::PrivateRuntimeFolder), opened
// without following a link and made exclusively, with a lock of the system's on it; the system
// drops the lock when its process ends in any way, so a token left by a copy that crashed does
// not count. The default name is the one every version of the program has used (the old main
// window's class name): copies of different versions find each other by it.
class SingleInstance {
public:
    explicit SingleInstance(const QString& name = QStringLiteral("TfrmPenoka"));
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // True when this copy now holds the token; false when another running copy holds it, or when
    // there is no private runtime folder for it (refused).
    bool acquire();
    // True when there is no folder for the token that only this user can enter
    // (platform::PrivateRuntimeFolder): the program does not start.
    bool refused() const { return path_.isEmpty(); }

    // Marks the held token as the one of a copy that runs (its window exists and it answers the
    // end of the session): the token then holds the process id. Until then it is empty.
    void setRunning();

private:
    QString path_;
    int fd_ = -1;                      // the open token while this copy holds it
    std::unique_ptr<QLockFile> lock_;  // where the system has no file locks of this kind
};

}  // namespace platform
