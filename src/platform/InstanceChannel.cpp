#include "platform/InstanceChannel.h"

#include "platform/InstanceProtocol.h"
#include "platform/RuntimeFolder.h"

#include <QByteArrayView>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QList>
#include <QLoggingCategory>
#include <QTimer>
#include <QWidget>

#include <climits>
#include <functional>
#include <optional>

#ifdef Q_OS_WIN
#include <QLocalServer>
#include <QLocalSocket>

#include <memory>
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

// The most a connection reads at once.
constexpr qsizetype kReadChunk = 64 * 1024;
// The longest answer a second copy reads.
constexpr qsizetype kMaxAnswer = 64 * 1024;

// A connection that has not sent the request in this time is closed unheard.
int connectionTimeoutMs = 2000;

// The time left before the deadline in milliseconds, -1 for none.
int Remaining(const QDeadlineTimer& deadline) {
    return static_cast<int>(qMin<qint64>(deadline.remainingTime(), INT_MAX));
}

}  // namespace

#ifdef Q_OS_WIN

// Windows: a named pipe through Qt's local socket, open to this user only.
class InstanceChannel::Listener {
public:
    explicit Listener(std::function<QByteArray(const InstanceRequest&)> answer)
        : answer_(std::move(answer)) {}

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
            auto reader = std::make_shared<InstanceRequestReader>();
            QObject::connect(socket, &QLocalSocket::readyRead, socket, [this, socket, reader] {
                while (reader->state() == InstanceRequestReader::State::Incomplete) {
                    const QByteArray bytes = socket->read(qMin(reader->wanted(), kReadChunk));
                    if (bytes.isEmpty())
                        return;
                    reader->add(bytes);
                }
                if (reader->state() == InstanceRequestReader::State::Complete) {
                    const QByteArray answer = answer_(reader->request());
                    if (!answer.isEmpty())
                        socket->write(answer);
                }
                socket->disconnectFromServer();
            });
        }
    }

    std::function<QByteArray(const InstanceRequest&)> answer_;
    QLocalServer server_;
};

namespace {

std::optional<QByteArray> Exchange(const QString& path, const QByteArray& request,
                                   const QDeadlineTimer& deadline, bool* connected) {
    *connected = false;
    QLocalSocket socket;
    socket.connectToServer(path, QIODevice::ReadWrite);
    if (!socket.waitForConnected(Remaining(deadline)))
        return std::nullopt;
    *connected = true;
    socket.write(request);
    if (!socket.waitForBytesWritten(Remaining(deadline)))
        return std::nullopt;
    // The running copy answers and closes the connection.
    QByteArray answer;
    while (socket.state() != QLocalSocket::UnconnectedState) {
        if (!socket.waitForReadyRead(Remaining(deadline)) && !socket.bytesAvailable() &&
            socket.state() != QLocalSocket::UnconnectedState)
            return std::nullopt;
        answer += socket.readAll();
        if (answer.size() > kMaxAnswer)
            return std::nullopt;
    }
    answer += socket.readAll();
    return answer;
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

// One accepted connection: it reads the request, without ever waiting for the other end, and
// closes itself once it has the request (after answering it), something else, the end of the
// connection or no request in time.
class Connection : public QObject {
public:
    using Answer = std::function<QByteArray(const InstanceRequest&)>;

    Connection(int socket, QObject* parent, Answer answer, std::function<void(Connection*)> closed)
        : QObject(parent), socket_(socket), answer_(std::move(answer)), closed_(std::move(closed)) {
        notifier_ = new QSocketNotifier(socket, QSocketNotifier::Read, this);
        connect(notifier_, &QSocketNotifier::activated, this, &Connection::read);
        // What arrived just before the time ran out still counts.
        QTimer::singleShot(connectionTimeoutMs, this, [this] {
            read();
            close();
        });
    }

    // Reads what has arrived already: a second copy sends its request as soon as it connects.
    void start() { read(); }

    // Closes the connection without hearing it out, unless the request has arrived.
    void end() {
        read();
        close();
    }

private:
    void read() {
        while (socket_.valid()) {
            QByteArray bytes(qMin(reader_.wanted(), kReadChunk), Qt::Uninitialized);
            const ssize_t count = Restarting([&] {
                return ::recv(socket_.get(), bytes.data(), static_cast<size_t>(bytes.size()), 0);
            });
            if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                return;
            if (count <= 0) {
                close();
                return;
            }
            bytes.truncate(count);
            switch (reader_.add(bytes)) {
                case InstanceRequestReader::State::Incomplete:
                    break;
                case InstanceRequestReader::State::Complete:
                    answer(answer_(reader_.request()));
                    close();
                    return;
                case InstanceRequestReader::State::Malformed:
                    close();
                    return;
            }
        }
    }

    // The answer is a short line, which the socket's buffer takes whole: it is sent without
    // waiting, and a second copy that went away meanwhile misses it.
    void answer(const QByteArray& bytes) {
        if (bytes.isEmpty() || !socket_.valid())
            return;
        [[maybe_unused]] const ssize_t sent = Restarting([&] {
            return ::send(socket_.get(), bytes.constData(), static_cast<size_t>(bytes.size()),
                          MSG_NOSIGNAL | MSG_DONTWAIT);
        });
    }

    void close() {
        if (!socket_.valid())
            return;
        notifier_->setEnabled(false);
        socket_.reset();
        deleteLater();
        closed_(this);
    }

    Descriptor socket_;
    QSocketNotifier* notifier_;
    InstanceRequestReader reader_;
    Answer answer_;
    std::function<void(Connection*)> closed_;
};

}  // namespace

// Linux: a stream socket in the file system, made in a folder only this user can enter and moved
// into place with its access already limited to this user, so no other user ever reaches it.
class InstanceChannel::Listener {
public:
    explicit Listener(std::function<QByteArray(const InstanceRequest&)> answer)
        : answer_(std::move(answer)) {}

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
            auto* opened = new Connection(connection, notifier_.get(), answer_,
                                          [this](Connection* closed) { open_.removeOne(closed); });
            open_.append(opened);
            opened->start();
        }
    }

    void pauseAccepting() {
        notifier_->setEnabled(false);
        QTimer::singleShot(kAcceptPauseMs, notifier_.get(),
                           [this] { notifier_->setEnabled(true); });
    }

    std::function<QByteArray(const InstanceRequest&)> answer_;
    QByteArray path_;
    struct stat file_ {};
    Descriptor socket_{-1};
    std::unique_ptr<QSocketNotifier> notifier_;
    QList<Connection*> open_;  // oldest first
};

namespace {

// Sends the request and reads the answer until the running copy closes the connection; nullopt
// when the connection fails or the time runs out first. connected says whether the running copy
// was reached at all.
std::optional<QByteArray> Exchange(const QString& path, const QByteArray& request,
                                   const QDeadlineTimer& deadline, bool* connected) {
    *connected = false;
    sockaddr_un address;
    if (!SocketAddress(QFile::encodeName(path), address))
        return std::nullopt;
    Descriptor socket(NewSocket());
    if (!socket.valid())
        return std::nullopt;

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
                return std::nullopt;
            const int remaining = Remaining(deadline);
            ::poll(nullptr, 0, remaining < 0 ? 10 : qMin(10, remaining));
            continue;
        }
        if (errno != EINPROGRESS || !WaitFor(socket.get(), POLLOUT, deadline))
            return std::nullopt;
        int error = 0;
        socklen_t size = sizeof error;
        if (::getsockopt(socket.get(), SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0)
            return std::nullopt;
        break;
    }

    *connected = true;

    // A connection the other end has closed fails the send instead of ending this process.
    for (qsizetype sent = 0; sent < request.size();) {
        const ssize_t count = Restarting([&] {
            return ::send(socket.get(), request.constData() + sent,
                          static_cast<size_t>(request.size() - sent), MSG_NOSIGNAL);
        });
        if (count >= 0)
            sent += count;
        else if (errno != EAGAIN || !WaitFor(socket.get(), POLLOUT, deadline))
            return std::nullopt;
    }

    // The running copy answers and closes the connection once it has the request.
    QByteArray answer;
    for (;;) {
        char bytes[512];
        const ssize_t count =
            Restarting([&] { return ::recv(socket.get(), bytes, sizeof bytes, 0); });
        if (count == 0)
            return answer;
        if (count > 0) {
            answer.append(bytes, count);
            if (answer.size() > kMaxAnswer)
                return std::nullopt;
        } else if (errno != EAGAIN || !WaitFor(socket.get(), POLLIN, deadline)) {
            return std::nullopt;
        }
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
    listener_ = std::make_unique<Listener>(
        [this](const InstanceRequest& request) { return encodedAnswer(request); });
    const QString path = socketPath();
    return !path.isEmpty() && listener_->listen(path);
}

int InstanceChannel::idleLimitMs() {
    return connectionTimeoutMs;
}

void InstanceChannel::setIdleLimitMs(int milliseconds) {
    connectionTimeoutMs = milliseconds;
}

void InstanceChannel::setRequestHandler(RequestHandler handler) {
    handler_ = std::move(handler);
}

QByteArray InstanceChannel::encodedAnswer(const InstanceRequest& request) {
    // The bare request of every version is not answered: its copy waits for the close only.
    if (request.command == InstanceRequest::Command::Raise) {
        if (handler_)
            handler_(request);
        else
            emit raiseRequested();
        return {};
    }
    if (request.command == InstanceRequest::Command::Unknown || !handler_)
        return EncodeAnswer({InstanceAnswer::Result::Unknown, {}});
    return EncodeAnswer(handler_(request));
}

bool InstanceChannel::requestRaise(int timeoutMs) const {
    const QString path = socketPath();
    if (path.isEmpty())
        return false;
    bool connected = false;
    const std::optional<QByteArray> answer =
        Exchange(path, kBareRaiseRequest.toByteArray(), QDeadlineTimer(timeoutMs), &connected);
    return answer.has_value();
}

InstanceChannel::Delivery InstanceChannel::send(const InstanceRequest& request,
                                                int timeoutMs) const {
    const QString path = socketPath();
    if (path.isEmpty())
        return {Delivery::Outcome::NoRunningCopy, {}};
    bool connected = false;
    const std::optional<QByteArray> answer =
        Exchange(path, EncodeRequest(request), QDeadlineTimer(timeoutMs), &connected);
    if (!connected)
        return {Delivery::Outcome::NoRunningCopy, {}};
    const std::optional<InstanceAnswer> decoded =
        answer ? DecodeAnswer(*answer) : std::optional<InstanceAnswer>();
    if (!decoded)
        return {Delivery::Outcome::NoAnswer, {}};
    return {Delivery::Outcome::Answered, *decoded};
}

void BringForward(QWidget* window, const QByteArray& activationToken) {
    // The toolkit's Wayland platform takes the token from the variable at the next activation.
    if (!activationToken.isEmpty() && QGuiApplication::platformName() == u"wayland")
        qputenv("XDG_ACTIVATION_TOKEN", activationToken);
    if (window->isMinimized())
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->activateWindow();
    qCDebug(lcInstance) << "brought forward:"
                        << "minimized" << window->isMinimized() << "visible" << window->isVisible();
}

}  // namespace platform
