/*
 * Carries one request line and one answer line over a local socket, with both ends sharing the
 * literals below. The asking end blocks its thread in Ask, which repeats SendShow under a single
 * deadline until an attempt gets through. The answering end is driven by the event loop: Listen
 * opens the socket, and Accept gives each connection handlers that read, answer and close it.
 */
#include "show_requests.h"

#include <QDeadlineTimer>
#include <QLocalSocket>
#include <QThread>

#include <algorithm>
#include <array>
#include <optional>

namespace kv5 {

namespace {

constexpr char kShowLine[] = "show\n";
// Longer lines than this are not a request of ours.
constexpr qint64 kMaxLine = 64;
constexpr int kRetryStepMs = 50;

struct AnswerLine {
    ShowRequests::Answer answer;
    const char* line;
};

constexpr std::array kAnswerLines{
    AnswerLine{ShowRequests::Answer::Shown, "shown\n"},
    AnswerLine{ShowRequests::Answer::Headless, "headless\n"},
};

// An answer without a row, such as None, goes out as a bare newline, which AnswerOf reads back as
// None.
const char* LineOf(ShowRequests::Answer answer) {
    for (const AnswerLine& row : kAnswerLines) {
        if (row.answer == answer) {
            return row.line;
        }
    }
    return "\n";
}

ShowRequests::Answer AnswerOf(const QByteArray& line) {
    for (const AnswerLine& row : kAnswerLines) {
        if (line == row.line) {
            return row.answer;
        }
    }
    return ShowRequests::Answer::None;
}

// Nothing when the running manager cannot be reached yet; else its answer, None when it took
// the request but gave no answer we know.
std::optional<ShowRequests::Answer> SendShow(const QString& path, const QDeadlineTimer& deadline) {
    QLocalSocket socket;
    socket.connectToServer(path);
    // Each wait gets only what is left of the deadline, so connecting, writing and reading share
    // the caller's bound.
    if (!socket.waitForConnected(static_cast<int>(deadline.remainingTime()))) {
        return std::nullopt;
    }
    socket.write(kShowLine);
    if (!socket.waitForBytesWritten(static_cast<int>(deadline.remainingTime()))) {
        return std::nullopt;
    }
    // Ends at a whole line, at more than 64 bytes, or when waiting fails by timeout or a closed
    // connection; without a whole line the answer is None.
    while (!socket.canReadLine() && socket.bytesAvailable() <= kMaxLine &&
           socket.waitForReadyRead(static_cast<int>(deadline.remainingTime()))) {
    }
    const ShowRequests::Answer answer =
        socket.canReadLine() ? AnswerOf(socket.readLine(kMaxLine)) : ShowRequests::Answer::None;
    socket.disconnectFromServer();
    return answer;
}

}  // namespace

ShowRequests::ShowRequests(std::function<bool()> show) : show_(std::move(show)) {
    QObject::connect(&server_, &QLocalServer::newConnection, [this] { Accept(); });
}

ShowRequests::~ShowRequests() {
    server_.close();
}

bool ShowRequests::Listen(const QString& path, QString& error) {
    QLocalServer::removeServer(path);
    // Has to be set before listen, which applies it when it creates the socket.
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_.listen(path)) {
        error = QStringLiteral("cannot listen on %1: %2").arg(path, server_.errorString());
        return false;
    }
    path_ = path;
    return true;
}

void ShowRequests::Accept() {
    // One signal can stand for several waiting connections, so the queue is emptied.
    while (QLocalSocket* socket = server_.nextPendingConnection()) {
        QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QLocalSocket::readyRead, socket, [this, socket] {
            // A partial line of up to 64 bytes stays buffered until more arrives.
            if (socket->canReadLine()) {
                if (socket->readLine(kMaxLine) == kShowLine) {
                    const bool shown = show_ && show_();
                    socket->write(LineOf(shown ? Answer::Shown : Answer::Headless));
                }
                // Once what was written has gone out.
                socket->disconnectFromServer();
            } else if (socket->bytesAvailable() > kMaxLine) {
                socket->abort();
            }
        });
    }
}

ShowRequests::Answer ShowRequests::Ask(const QString& path, std::chrono::milliseconds bound) {
    const QDeadlineTimer deadline(bound);
    while (!deadline.hasExpired()) {
        // An optional holding None also ends the loop, since the request was already taken. Only
        // an empty one leads to a pause of 50 ms, or of what is left: with 20 ms to go it sleeps
        // 20.
        if (const std::optional<Answer> answer = SendShow(path, deadline)) {
            return *answer;
        }
        // Not listening yet (the running one is still starting): look again shortly.
        QThread::msleep(static_cast<unsigned long>(
            std::min<qint64>(kRetryStepMs, std::max<qint64>(deadline.remainingTime(), 0))));
    }
    return Answer::None;
}

}  // namespace kv5
