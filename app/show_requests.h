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
// The request is one line, "show"; the running manager answers "shown", or "headless" when
// nobody can see its windows. A request that is anything else is dropped.
class ShowRequests {
public:
    static constexpr std::chrono::milliseconds kAskBound{5000};

    enum class Answer { None, Shown, Headless };

    // The running manager's end: listens on `path`, replacing a socket file left by a
    // manager that crashed (the caller holds the instance lock, so no live manager owns it).
    // `show` runs on the main thread for every request; false: nobody can see the window.
    ShowRequests(std::function<bool()> show);
    ~ShowRequests();
    ShowRequests(const ShowRequests&) = delete;
    ShowRequests& operator=(const ShowRequests&) = delete;

    bool Listen(const QString& path, QString& error);

    // The second start's end: the running manager's answer, None when there was none within
    // `bound`. It keeps trying until then, since the running one may be between taking the
    // lock and listening.
    static Answer Ask(const QString& path, std::chrono::milliseconds bound = kAskBound);

private:
    void Accept();

    std::function<bool()> show_;
    QLocalServer server_;
    QString path_;
};

}  // namespace kv5
