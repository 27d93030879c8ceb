#include "show_requests.h"

#include <QDeadlineTimer>
#include <QLocalSocket>
#include <QThread>

#include <algorithm>

namespace kv5 {

namespace {

constexpr char kShowLine[] = "show\n";
// Longer lines than this are not a request of ours.
constexpr qint64 kMaxLine = 64;
constexpr int kRetryStepMs = 50;

bool SendShow(const QString& path, int boundMs) {
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(boundMs)) {
        return false;
    }
    socket.write(kShowLine);
    const bool sent = socket.waitForBytesWritten(boundMs);
    socket.disconnectFromServer();
    return sent;
}

}  // namespace

ShowRequests::ShowRequests(std::function<void()> show) : show_(std::move(show)) {
    QObject::connect(&server_, &QLocalServer::newConnection, [this] { Accept(); });
}

ShowRequests::~ShowRequests() {
    server_.close();
}

bool ShowRequests::Listen(const QString& path, QString& error) {
    QLocalServer::removeServer(path);
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_.listen(path)) {
        error = QStringLiteral("cannot listen on %1: %2").arg(path, server_.errorString());
        return false;
    }
    path_ = path;
    return true;
}

void ShowRequests::Accept() {
    while (QLocalSocket* socket = server_.nextPendingConnection()) {
        QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QLocalSocket::readyRead, socket, [this, socket] {
            if (socket->canReadLine()) {
                const bool asked = socket->readLine(kMaxLine) == kShowLine;
                socket->disconnectFromServer();
                if (asked && show_) {
                    show_();
                }
            } else if (socket->bytesAvailable() > kMaxLine) {
                socket->abort();
            }
        });
    }
}

bool ShowRequests::Ask(const QString& path, std::chrono::milliseconds bound) {
    QDeadlineTimer deadline(bound);
    while (!deadline.hasExpired()) {
        const int left = static_cast<int>(deadline.remainingTime());
        if (SendShow(path, left)) {
            return true;
        }
        // Not listening yet (the running one is still starting): look again shortly.
        QThread::msleep(static_cast<unsigned long>(std::min(kRetryStepMs, left)));
    }
    return false;
}

}  // namespace kv5
