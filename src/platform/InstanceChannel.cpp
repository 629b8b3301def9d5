#include "platform/InstanceChannel.h"

#include "platform/RuntimeFolder.h"

#include <QByteArrayView>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QLoggingCategory>
#include <QTimer>
#include <QWidget>

#include <climits>
#include <functional>

#ifdef Q_OS_WIN
#include <QLocalServer>
#include <QLocalSocket>
#else
#include <QSocketNotifier>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>
#endif

namespace platform {
namespace {

Q_LOGGING_CATEGORY(lcInstance, "penoka.instance", QtWarningMsg)

// The one request a second copy sends.
constexpr QByteArrayView kRaiseRequest("raise\n");

// A connection that has not sent the request in this time is closed unheard.
int connectionTimeoutMs = 2000;

// What the bytes a connection has sent so far amount to. They are never more than the request:
// a connection reads at most what the request still lacks.
enum class Received { Incomplete, RaiseRequest, Unknown };

Received Judge(const QByteArray& received) {
    if (!kRaiseRequest.startsWith(received))
        return Received::Unknown;
    return received.size() == kRaiseRequest.size() ? Received::RaiseRequest : Received::Incomplete;
}

// The time left before the deadline in milliseconds, -1 for none.
int Remaining(const QDeadlineTimer& deadline) {
    return static_cast<int>(qMin<qint64>(deadline.remainingTime(), INT_MAX));
}

}  // namespace

#ifdef Q_OS_WIN

// Windows: a named pipe through Qt's local socket, open to this user only.
class InstanceChannel::Listener {
public:
    explicit Listener(std::function<void()> raise) : raise_(std::move(raise)) {}

    bool listen(const QString& path) {
        server_.setSocketOptions(QLocalServer::UserAccessOption);
        QLocalServer::removeServer(path);
        if (!server_.listen(path))
            return false;
        QObject::connect(&server_, &QLocalServer::newConnection, &server_, [this] { accept(); });
        return true;
    }

    bool listening() const { return server_.isListening(); }

private:
    void accept() {
        while (QLocalSocket* socket = server_.nextPendingConnection()) {
            QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            QTimer::singleShot(connectionTimeoutMs, socket, &QLocalSocket::abort);
            QObject::connect(socket, &QLocalSocket::readyRead, socket,
                             [this, socket, received = QByteArray()]() mutable {
                                 received += socket->read(kRaiseRequest.size() - received.size());
                                 const Received judged = Judge(received);
                                 if (judged == Received::Incomplete)
                                     return;
                                 socket->disconnectFromServer();
                                 if (judged == Received::RaiseRequest)
                                     raise_();
                             });
        }
    }

    std::function<void()> raise_;
    QLocalServer server_;
};

namespace {

bool SendRaiseRequest(const QString& path, const QDeadlineTimer& deadline) {
    QLocalSocket socket;
    socket.connectToServer(path, QIODevice::ReadWrite);
    if (!socket.waitForConnected(Remaining(deadline)))
        return false;
    socket.write(kRaiseRequest.data(), kRaiseRequest.size());
    if (!socket.waitForBytesWritten(Remaining(deadline)))
        return false;
    // The running copy closes the connection once it has the request.
    return socket.state() == QLocalSocket::UnconnectedState ||
           socket.waitForDisconnected(Remaining(deadline));
}

}  // namespace

#else

namespace {

// At most this many connections are read at once; a further one closes the oldest unheard, so
// connections held open by another process never keep a request out.
constexpr int kMaxConnections = 8;
// When the process runs out of descriptors, accepting pauses this long.
constexpr int kAcceptPauseMs = 100;

// Repeats a system call that a signal interrupted.
template <typename Call>
auto Restarting(Call call) {
    decltype(call()) result;
    do {
        result = call();
    } while (result < 0 && errno == EINTR);
    return result;
}

// The socket's address, false when the path does not fit in one.
bool SocketAddress(const QByteArray& path, sockaddr_un& address) {
    address = {};
    address.sun_family = AF_UNIX;
    if (path.isEmpty() || static_cast<size_t>(path.size()) >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, path.constData(), static_cast<size_t>(path.size()));
    return true;
}

int NewSocket() {
    return ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
}

// Whether the process at the other end of the connection runs as this process's user.
bool PeerIsThisUser(int socket) {
    ucred credentials{};
    socklen_t size = sizeof credentials;
    if (::getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0)
        return false;
    return credentials.uid == ::getuid();
}

// Waits until the socket is ready for the events (or has failed); false when the time runs out.
bool WaitFor(int socket, short events, const QDeadlineTimer& deadline) {
    for (;;) {
        pollfd ready{socket, events, 0};
        const int result = ::poll(&ready, 1, Remaining(deadline));
        if (result > 0)
            return true;
        if (result == 0 && deadline.hasExpired())
            return false;
        if (result < 0 && errno != EINTR)
            return false;
    }
}

// A socket descriptor closed with its owner.
class Descriptor {
public:
    explicit Descriptor(int descriptor) : descriptor_(descriptor) {}
    ~Descriptor() { reset(); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int get() const { return descriptor_; }
    bool valid() const { return descriptor_ >= 0; }
    void reset(int descriptor = -1) {
        if (descriptor_ >= 0)
            ::close(descriptor_);  // closed even when interrupted; never repeated
        descriptor_ = descriptor;
    }
    int release() { return std::exchange(descriptor_, -1); }

private:
    int descriptor_;
};

// One accepted connection: it reads at most the request, without ever waiting for the other end,
// and closes itself once it has the request, something else, the end of the connection or no
// request in time.
class Connection : public QObject {
public:
    Connection(int socket, QObject* parent, std::function<void(Connection*, bool raise)> closed)
        : QObject(parent), socket_(socket), closed_(std::move(closed)) {
        notifier_ = new QSocketNotifier(socket, QSocketNotifier::Read, this);
        connect(notifier_, &QSocketNotifier::activated, this, &Connection::read);
        // What arrived just before the time ran out still counts.
        QTimer::singleShot(connectionTimeoutMs, this, [this] {
            read();
            close(false);
        });
    }

    // Reads what has arrived already: a second copy sends its request as soon as it connects.
    void start() { read(); }

    // Closes the connection without hearing it out, unless the request has arrived.
    void end() {
        read();
        close(false);
    }

private:
    void read() {
        while (socket_.valid()) {
            char bytes[kRaiseRequest.size()];
            const ssize_t count = Restarting([&] {
                return ::recv(socket_.get(), bytes,
                              static_cast<size_t>(kRaiseRequest.size() - received_.size()), 0);
            });
            if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                return;
            if (count <= 0) {
                close(false);
                return;
            }
            received_.append(bytes, count);
            const Received judged = Judge(received_);
            if (judged != Received::Incomplete)
                close(judged == Received::RaiseRequest);
        }
    }

    void close(bool raise) {
        if (!socket_.valid())
            return;
        notifier_->setEnabled(false);
        socket_.reset();
        deleteLater();
        closed_(this, raise);
    }

    Descriptor socket_;
    QSocketNotifier* notifier_;
    QByteArray received_;
    std::function<void(Connection*, bool raise)> closed_;
};

}  // namespace

// Linux: a stream socket in the file system, made in a folder only this user can enter and moved
// into place with its access already limited to this user, so no other user ever reaches it.
class InstanceChannel::Listener {
public:
    explicit Listener(std::function<void()> raise) : raise_(std::move(raise)) {}

    ~Listener() {
        // The socket file goes with the socket, unless another copy's has taken its place.
        struct stat file {};
        if (socket_.valid() && ::lstat(path_.constData(), &file) == 0 &&
            file.st_dev == file_.st_dev && file.st_ino == file_.st_ino)
            ::unlink(path_.constData());
    }

    bool listen(const QString& path) {
        sockaddr_un address;
        path_ = QFile::encodeName(path);
        if (!SocketAddress(path_, address))
            return false;
        QByteArray folder = QFile::encodeName(QFileInfo(path).path()) + "/.XXXXXX";
        if (!::mkdtemp(folder.data()))  // made with mode 0700
            return false;
        const QByteArray made = folder + "/s";
        Descriptor socket(NewSocket());
        const bool bound =
            SocketAddress(made, address) && socket.valid() &&
            ::bind(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
        // The rename replaces a socket left by a copy that crashed.
        const bool placed = bound && ::chmod(made.constData(), S_IRUSR | S_IWUSR) == 0 &&
                            ::listen(socket.get(), SOMAXCONN) == 0 &&
                            ::rename(made.constData(), path_.constData()) == 0;
        if (bound && !placed)
            ::unlink(made.constData());
        ::rmdir(folder.constData());
        if (!placed || ::lstat(path_.constData(), &file_) != 0)
            return false;

        socket_.reset(socket.release());
        notifier_ = std::make_unique<QSocketNotifier>(socket_.get(), QSocketNotifier::Read);
        QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(),
                         [this] { accept(); });
        return true;
    }

    bool listening() const { return socket_.valid(); }

private:
    void accept() {
        for (;;) {
            const int connection = Restarting([&] {
                return ::accept4(socket_.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            });
            if (connection < 0) {
                if (errno == ECONNABORTED)
                    continue;
                if (errno != EAGAIN && errno != EWOULDBLOCK)
                    pauseAccepting();  // out of descriptors or memory
                return;
            }
            if (!PeerIsThisUser(connection)) {
                ::close(connection);
                continue;
            }
            if (open_.size() >= kMaxConnections)
                open_.front()->end();
            // The connections go with the notifier, before the socket closes.
            auto* opened =
                new Connection(connection, notifier_.get(), [this](Connection* closed, bool raise) {
                    open_.removeOne(closed);
                    if (raise)
                        raise_();
                });
            open_.append(opened);
            opened->start();
        }
    }

    void pauseAccepting() {
        notifier_->setEnabled(false);
        QTimer::singleShot(kAcceptPauseMs, notifier_.get(),
                           [this] { notifier_->setEnabled(true); });
    }

    std::function<void()> raise_;
    QByteArray path_;
    struct stat file_ {};
    Descriptor socket_{-1};
    std::unique_ptr<QSocketNotifier> notifier_;
    QList<Connection*> open_;  // oldest first
};

namespace {

bool SendRaiseRequest(const QString& path, const QDeadlineTimer& deadline) {
    sockaddr_un address;
    if (!SocketAddress(QFile::encodeName(path), address))
        return false;
    Descriptor socket(NewSocket());
    if (!socket.valid())
        return false;

    // A full queue of waiting connections refuses at once; it is asked again until the time
    // runs out.
    for (;;) {
        if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) ==
                0 ||
            errno == EISCONN)
            break;
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN) {
            if (deadline.hasExpired())
                return false;
            const int remaining = Remaining(deadline);
            ::poll(nullptr, 0, remaining < 0 ? 10 : qMin(10, remaining));
            continue;
        }
        if (errno != EINPROGRESS || !WaitFor(socket.get(), POLLOUT, deadline))
            return false;
        int error = 0;
        socklen_t size = sizeof error;
        if (::getsockopt(socket.get(), SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0)
            return false;
        break;
    }

    // A connection the other end has closed fails the send instead of ending this process.
    for (qsizetype sent = 0; sent < kRaiseRequest.size();) {
        const ssize_t count = Restarting([&] {
            return ::send(socket.get(), kRaiseRequest.data() + sent,
                          static_cast<size_t>(kRaiseRequest.size() - sent), MSG_NOSIGNAL);
        });
        if (count >= 0)
            sent += count;
        else if (errno != EAGAIN || !WaitFor(socket.get(), POLLOUT, deadline))
            return false;
    }

    // The running copy closes the connection once it has the request.
    for (;;) {
        char bytes[64];
        const ssize_t count =
            Restarting([&] { return ::recv(socket.get(), bytes, sizeof bytes, 0); });
        if (count == 0)
            return true;
        if (count < 0 && (errno != EAGAIN || !WaitFor(socket.get(), POLLIN, deadline)))
            return false;
    }
}

}  // namespace

#endif

InstanceChannel::InstanceChannel(const QString& name, QObject* parent)
    : QObject(parent), name_(name) {}

InstanceChannel::~InstanceChannel() = default;

QString InstanceChannel::socketPath() const {
    // No private runtime folder: no socket, which nothing can listen on or reach.
    const QString folder = PrivateRuntimeFolder();
    return folder.isEmpty() ? QString()
                            : folder + QLatin1Char('/') + name_ + QStringLiteral(".socket");
}

bool InstanceChannel::listen() {
    if (listener_)
        return listener_->listening();
    listener_ = std::make_unique<Listener>([this] { emit raiseRequested(); });
    const QString path = socketPath();
    return !path.isEmpty() && listener_->listen(path);
}

int InstanceChannel::idleLimitMs() {
    return connectionTimeoutMs;
}

void InstanceChannel::setIdleLimitMs(int milliseconds) {
    connectionTimeoutMs = milliseconds;
}

bool InstanceChannel::requestRaise(int timeoutMs) const {
    const QString path = socketPath();
    return !path.isEmpty() && SendRaiseRequest(path, QDeadlineTimer(timeoutMs));
}

void BringForward(QWidget* window) {
    if (window->isMinimized())
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->activateWindow();
    qCDebug(lcInstance) << "brought forward:"
                        << "minimized" << window->isMinimized() << "visible" << window->isVisible();
}

}  // namespace platform
