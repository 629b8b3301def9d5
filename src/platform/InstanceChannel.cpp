#include "platform/InstanceChannel.h"

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLoggingCategory>
#include <QStandardPaths>
#include <QWidget>

#ifdef Q_OS_LINUX
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace platform {
namespace {

Q_LOGGING_CATEGORY(lcInstance, "penoka.instance", QtWarningMsg)

constexpr char kRaiseRequest[] = "raise\n";

// The user's runtime folder, as the single-instance token uses it.
QString RuntimeFolder() {
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (!runtime.isEmpty())
        return runtime;
#ifdef Q_OS_UNIX
    return QDir::tempPath() + QStringLiteral("/penoka-") + QString::number(::getuid());
#else
    return QDir::tempPath();
#endif
}

// Whether the process at the other end of the connection runs as this process's user.
bool PeerIsThisUser(const QLocalSocket& socket) {
#ifdef Q_OS_LINUX
    ucred credentials{};
    socklen_t size = sizeof credentials;
    if (::getsockopt(static_cast<int>(socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED,
                     &credentials, &size) != 0)
        return false;
    return credentials.uid == ::getuid();
#else
    Q_UNUSED(socket);
    return true;  // the socket's own access rights keep other users out
#endif
}

}  // namespace

InstanceChannel::InstanceChannel(const QString& name, QObject* parent)
    : QObject(parent), name_(name) {}

InstanceChannel::~InstanceChannel() = default;

QString InstanceChannel::socketPath() const {
    return RuntimeFolder() + QLatin1Char('/') + name_ + QStringLiteral(".socket");
}

bool InstanceChannel::listen() {
    if (server_)
        return server_->isListening();
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    const QString path = socketPath();
    QLocalServer::removeServer(path);
    if (!server_->listen(path))
        return false;
    connect(server_, &QLocalServer::newConnection, this, &InstanceChannel::acceptConnections);
    return true;
}

void InstanceChannel::acceptConnections() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!PeerIsThisUser(*socket)) {
            socket->abort();
            continue;
        }
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (!socket->canReadLine())
                return;
            const QByteArray request = socket->readLine();
            socket->disconnectFromServer();
            if (request == kRaiseRequest)
                emit raiseRequested();
        });
    }
}

bool InstanceChannel::requestRaise(int timeoutMs) const {
    QLocalSocket socket;
    socket.connectToServer(socketPath(), QIODevice::ReadWrite);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    socket.write(kRaiseRequest);
    if (!socket.waitForBytesWritten(timeoutMs))
        return false;
    // The running copy closes the connection once it has the request.
    return socket.state() == QLocalSocket::UnconnectedState ||
           socket.waitForDisconnected(timeoutMs);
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
