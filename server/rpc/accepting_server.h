#pragma once

#include <QHostAddress>
#include <QObject>
#include <QSocketNotifier>
#include <QString>

#include <functional>

namespace kv5 {

// A listening TCP socket that hands each accepted descriptor to its owner at once: the owner
// decides what a socket becomes (plain or TLS) and how many strangers it keeps.
//
// Accepting is done here rather than by QTcpServer, which, once accept() has failed for want
// of descriptors, takes every later "nothing waiting" for the same failure and pauses. Here a
// want of descriptors is told to the owner (`starved`) each time it happens, and only then.
class AcceptingServer : public QObject {
public:
    using Accepted = std::function<void(int descriptor)>;
    // Called when a connection waits and no descriptor is free to take it.
    using Starved = std::function<void(int listeningFd)>;

    AcceptingServer(Accepted accepted, Starved starved, QObject* parent);
    ~AcceptingServer() override;
    AcceptingServer(const AcceptingServer&) = delete;
    AcceptingServer& operator=(const AcceptingServer&) = delete;

    // Binds and listens; false with the reason when it cannot.
    bool Listen(const QHostAddress& address, quint16 port, QString& error);
    // Serves on a socket that already listens (one systemd passed).
    bool Adopt(int listeningFd, QString& error);
    void Close();

    QHostAddress Address() const { return address_; }
    quint16 Port() const { return port_; }

private:
    bool Watch(int fd, QString& error);
    void Ready();
    bool SomeoneWaits() const;

    Accepted accepted_;
    Starved starved_;
    int fd_ = -1;
    QSocketNotifier* notifier_ = nullptr;
    QHostAddress address_;
    quint16 port_ = 0;
};

}  // namespace kv5
