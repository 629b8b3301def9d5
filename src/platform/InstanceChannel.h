#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

#include "platform/InstanceProtocol.h"

class QWidget;

namespace platform {

// The way a second copy reaches the running one: a local socket in the user's runtime folder,
// beside the single-instance token. The running copy listens on it; a second copy connects,
// sends its request (platform/InstanceProtocol.h: bring the window forward, show an item, a new
// item), reads the answer and ends. The socket is open to its owner only, and the running copy
// answers only a process of its own user. The default name is the single-instance token's,
// unchanged between versions.
class InstanceChannel : public QObject {
    Q_OBJECT
public:
    explicit InstanceChannel(const QString& name = QStringLiteral("TfrmPenoka"),
                             QObject* parent = nullptr);
    ~InstanceChannel() override;

    // Starts listening; only the copy that holds the single-instance token calls it, so a
    // socket left behind by a copy that crashed is replaced. False when the socket cannot be made.
    bool listen();

    // What the running copy does with a versioned request, and its answer; it runs while the
    // second copy waits, so it never waits on the user. Without one, every versioned request is
    // answered as unknown. The bare request of every version reaches the handler as Raise, or
    // raiseRequested when there is no handler.
    using RequestHandler = std::function<InstanceAnswer(const InstanceRequest&)>;
    void setRequestHandler(RequestHandler handler);

    // From a second copy: the bare request of every version, to bring the window forward. True
    // when the request was delivered; waits at most timeoutMs for the running copy to take it.
    bool requestRaise(int timeoutMs = 3000) const;

    // From a second copy: a versioned request and what came of it. NoRunningCopy: no copy
    // listens. NoAnswer: the running copy closed the connection without an answer (a copy of a
    // version before the versioned requests) or did not answer within timeoutMs.
    struct Delivery {
        enum class Outcome { NoRunningCopy, NoAnswer, Answered };
        Outcome outcome = Outcome::NoRunningCopy;
        InstanceAnswer answer;
    };
    Delivery send(const InstanceRequest& request, int timeoutMs = 3000) const;

    // The path of the socket.
    QString socketPath() const;

    // How long a connection may stay without the request before it is closed unheard, in
    // milliseconds: 2000 unless set. Tests set a shorter one; it holds for the connections
    // accepted after it is set.
    static int idleLimitMs();
    static void setIdleLimitMs(int milliseconds);

signals:
    // A second copy of the same user asked for the window.
    void raiseRequested();

private:
    class Listener;  // the listening socket, one for each kind of system

    // The bytes that answer a request (none for the bare request), after the handler ran.
    QByteArray encodedAnswer(const InstanceRequest& request);

    QString name_;
    RequestHandler handler_;
    std::unique_ptr<Listener> listener_;
};

// Brings a top-level window forward: restored when minimised, shown, raised and activated. The
// category "penoka.instance" logs the window's state afterwards. A Wayland compositor activates
// a window only with a token of its own: the one a later start was given (its
// XDG_ACTIVATION_TOKEN) is handed to the toolkit for this activation.
void BringForward(QWidget* window, const QByteArray& activationToken = {});

}  // namespace platform
