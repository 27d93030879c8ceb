#pragma once

#include <QTcpServer>

#include <functional>

namespace kv5 {

// A listening TCP socket that hands each accepted descriptor to its owner at once, instead
// of queueing sockets of its own: the owner decides what a socket becomes (plain or TLS)
// and how many strangers it keeps.
class AcceptingServer : public QTcpServer {
public:
    using Handler = std::function<void(qintptr descriptor)>;

    AcceptingServer(Handler accepted, QObject* parent)
        : QTcpServer(parent), accepted_(std::move(accepted)) {}

protected:
    void incomingConnection(qintptr descriptor) override { accepted_(descriptor); }

private:
    Handler accepted_;
};

}  // namespace kv5
