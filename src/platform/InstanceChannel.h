#pragma once

#include <QObject>
#include <QString>

#include <memory>

class QWidget;

namespace platform {

// The way a second copy reaches the running one: a local socket in the user's runtime folder,
// beside the single-instance token. The running copy listens on it; a second copy connects,
// asks the running copy to bring its window forward and ends. The socket is open to its owner
// only, and the running copy answers only a process of its own user. The default name is the
// single-instance token's, unchanged between versions.
class InstanceChannel : public QObject {
    Q_OBJECT
public:
    explicit InstanceChannel(const QString& name = QStringLiteral("TfrmPenoka"),
                             QObject* parent = nullptr);
    ~InstanceChannel() override;

    // Starts listening; only the copy that holds the single-instance token calls it, so a
    // socket left behind by a copy that crashed is replaced. False when the socket cannot be made.
    bool listen();

    // From a second copy: asks the running copy to bring its window forward. True when the
    // request was delivered; waits at most timeoutMs for the running copy to take it.
    bool requestRaise(int timeoutMs = 3000) const;

    // The path of the socket.
    QString socketPath() const;

signals:
    // A second copy of the same user asked for the window.
    void raiseRequested();

private:
    class Listener;  // the listening socket, one for each kind of system

    QString name_;
    std::unique_ptr<Listener> listener_;
};

// Brings a top-level window forward: restored when minimised, shown, raised and activated. The
// category "penoka.instance" logs the window's state afterwards.
void BringForward(QWidget* window);

}  // namespace platform
