// The automation transport's own cost: the round trip of a member that never reaches a
// device (GetPortNumber) between a client and the manager's server over loopback, with
// the server on a thread of its own as in the manager. Prints the median and the 99th
// percentile; the goal is a median of at most 100 µs.
//
//   kv5_bench_transport [CALLS]

#include <QCoreApplication>
#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkRequest>
#include <QWebSocket>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "auth_token.h"
#include "server_thread.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kDefaultCalls = 20000;
// These calls are made before the timed ones and left out of the figures.
constexpr int kWarmUpCalls = 1000;

// One request, one answer; the answer's text.
class Client {
public:
    Client(quint16 port, const std::string& token) {
        // The handler is in place before the socket opens, and it runs only while this thread
        // processes events, as the wait loops here do.
        QObject::connect(&socket_, &QWebSocket::textMessageReceived,
                         [this](const QString& text) { answer_ = text; });
        QNetworkRequest request(QUrl(QStringLiteral("ws://127.0.0.1:%1/").arg(port)));
        request.setRawHeader("Authorization", "Bearer " + QByteArray::fromStdString(token));
        socket_.open(request);
        // A failed attempt falls back to the unconnected state, so the wait ends either way and
        // Connected tells which it was.
        while (socket_.state() != QAbstractSocket::ConnectedState &&
               socket_.state() != QAbstractSocket::UnconnectedState) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
    }
    bool Connected() const { return socket_.state() == QAbstractSocket::ConnectedState; }

    QJsonObject Call(const QString& request) {
        // An empty answer_ is the sign that nothing has come yet, so the last answer must be
        // cleared before sending. Answers are not matched by id, which holds only with one request
        // under way at a time.
        answer_.clear();
        socket_.sendTextMessage(request);
        socket_.flush();
        // Sleeps until there is an event instead of spinning. If the connection drops, the loop
        // ends and the caller gets an empty object.
        while (answer_.isEmpty() && Connected()) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
        return QJsonDocument::fromJson(answer_.toUtf8()).object();
    }

private:
    QWebSocket socket_;
    QString answer_;
};

double Percentile(std::vector<double>& sorted, double p) {
    // The index is rounded down: for 20000 values, 0.5 gives 9999 and 0.99 gives 19799. The values
    // must be in ascending order and there must be at least one, or size() - 1 would wrap round.
    const std::size_t at = static_cast<std::size_t>(p * static_cast<double>(sorted.size() - 1));
    return sorted[at];
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Text that is not a number gives 0 from atoi and is raised to 1, so there is at least one
    // time to take percentiles of.
    const int calls = argc > 1 ? std::max(1, std::atoi(argv[1])) : kDefaultCalls;
    const std::string token = kv5::AuthToken::Generate();
    kv5::bench::ServerThread server(token);
    if (server.Port() == 0) {
        return 1;
    }
    Client client(server.Port(), token);
    if (!client.Connected()) {
        std::fprintf(stderr, "cannot connect\n");
        return 1;
    }
    const QJsonObject created = client.Call(
        R"({"jsonrpc":"2.0","id":1,"method":"create","params":{"progid":"KV5Manager.Korvel5"}})");
    // The handle the server gave the new object; the invoke request below names it.
    const qint64 object = created.value("result").toObject().value("object").toInteger();
    // Built once, so that putting the text together is not part of the measured time.
    const QString request =
        QStringLiteral(R"({"jsonrpc":"2.0","id":2,"method":"invoke",)"
                       R"("params":{"object":%1,"member":"GetPortNumber","args":[]}})")
            .arg(object);

    for (int i = 0; i < kWarmUpCalls; ++i) {
        client.Call(request);
    }
    std::vector<double> micros;
    micros.reserve(static_cast<std::size_t>(calls));
    for (int i = 0; i < calls; ++i) {
        const Clock::time_point start = Clock::now();
        const QJsonObject answer = client.Call(request);
        // The time covers sending, the server's work, the wait for the answer and parsing its
        // JSON.
        micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
        // No Init was sent for this object, and -1 is the one answer accepted. The empty object
        // left by a lost connection has no value, so it stops the run here too.
        if (answer.value("result").toObject().value("value") != -1) {
            std::fprintf(stderr, "unexpected answer\n");
            return 1;
        }
    }
    // Percentile picks by position and relies on this order.
    std::sort(micros.begin(), micros.end());
    const double median = Percentile(micros, 0.5);
    std::printf(
        "GetPortNumber round trip over loopback, %d calls: median %.1f us, p99 %.1f us "
        "(goal: median <= 100 us)\n",
        calls, median, Percentile(micros, 0.99));
    return 0;
}
