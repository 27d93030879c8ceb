#pragma once

#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <thread>

#include "scenario_sink.h"

namespace kv5::tester {

// Runs the tester's scenarios one at a time on a thread of its own, so that the window's
// thread never waits for a manager: in the manager's copy that thread also serves the
// manager's transport, and a call waiting on it there would wait for ever. What a
// scenario reports comes back as signals on the window's thread.
class ScenarioWorker : public QObject {
    Q_OBJECT
public:
    explicit ScenarioWorker(QObject* parent = nullptr);
    // Asks a running scenario to stop and waits for it, still serving this thread's
    // events meanwhile (the manager's copy answers its own calls on them).
    ~ScenarioWorker() override;

    bool Busy() const { return busy_; }
    // False while a scenario runs. `job` runs on the worker thread; finished() follows on
    // this object's thread once it has returned.
    bool Start(std::function<void(ScenarioSink&)> job);
    // Waits for the running scenario as the destructor does.
    void Wait();

signals:
    void replyReceived(const QString& text);
    void boxAsked(int kind, const QString& text);
    // What the manager's window that holds the call up waits for; `open` false once answered.
    void personAsked(const QString& text, bool open);
    void progressMade(int done, int total, const QString& text);
    void finished();

private:
    class Sink;
    void Finish();

    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> running_{false};
    bool busy_ = false;
};

}  // namespace kv5::tester
