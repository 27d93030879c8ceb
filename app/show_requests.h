#pragma once

#include <QLocalServer>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>

namespace kv5 {

// How a manager started by hand while another one runs for the same user hands over to the
// running one: it asks, over a Unix socket in the user's runtime folder, that the running
// manager show itself, and exits. The folder is the user's own (0700), so nobody else can
// reach the socket.
//
// The request is one line, "show". A request that is anything else is dropped.
class ShowRequests {
public:
    static constexpr std::chrono::milliseconds kAskBound{5000};

    // The running manager's end: listens on `path`, replacing a socket file left by a
    // manager that crashed (the caller holds the instance lock, so no live manager owns it).
    // `show` runs on the main thread for every request.
    ShowRequests(std::function<void()> show);
    ~ShowRequests();
    ShowRequests(const ShowRequests&) = delete;
    ShowRequests& operator=(const ShowRequests&) = delete;

    bool Listen(const QString& path, QString& error);

    // The second start's end: true once the running manager has the request. It keeps
    // trying until `bound`, since the running one may be between taking the lock and
    // listening.
    static bool Ask(const QString& path, std::chrono::milliseconds bound = kAskBound);

private:
    void Accept();

    std::function<void()> show_;
    QLocalServer server_;
    QString path_;
};

}  // namespace kv5
