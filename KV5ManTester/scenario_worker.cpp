/*
 * Runs one job at a time on a std::thread and brings its reports back to the owner's thread. The
 * sink given to the job posts reports as events to the worker object, whose signals are emitted
 * when those events are delivered. The job's end posts Finish in the same way, so finished() comes
 * after the reports. running_ tells that the job still executes, busy_ that Finish is still to
 * come.
 */
#include "scenario_worker.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <chrono>
#include <utility>

#include "prompt_note.h"

namespace kv5::tester {

class ScenarioWorker::Sink : public ScenarioSink {
public:
    explicit Sink(ScenarioWorker& worker) : worker_(worker) {}

    void CallMade(std::string_view, const CallResult&) override {}
    void ReplyReceived(const std::string& text) override {
        const QString shown = QString::fromStdString(text);
        Post([w = &worker_, shown] { emit w->replyReceived(shown); });
    }
    void Box(BoxKind kind, const std::string& text) override {
        const QString shown = QString::fromStdString(text);
        const int k = static_cast<int>(kind);
        Post([w = &worker_, k, shown] { emit w->boxAsked(k, shown); });
    }
    void PersonAsked(const PromptNote& note) override {
        const QString shown = QString::fromStdString(PromptWords(note));
        const bool open = note.open;
        Post([w = &worker_, shown, open] { emit w->personAsked(shown, open); });
    }
    void Progress(int done, int total, const std::string& text) override {
        const QString shown = QString::fromStdString(text);
        Post([w = &worker_, done, total, shown] { emit w->progressMade(done, total, shown); });
    }
    bool StopAsked() const override { return worker_.stop_; }

private:
    template <class F>
    void Post(F f) {
        QMetaObject::invokeMethod(&worker_, std::move(f), Qt::QueuedConnection);
    }
    ScenarioWorker& worker_;
};

ScenarioWorker::ScenarioWorker(QObject* parent) : QObject(parent) {}

ScenarioWorker::~ScenarioWorker() {
    // Set before waiting, so that a job which polls StopAsked can end early; nothing clears it
    // again.
    stop_ = true;
    Wait();
}

bool ScenarioWorker::Start(std::function<void(ScenarioSink&)> job) {
    if (busy_) {
        return false;
    }
    if (thread_.joinable()) {
        thread_.join();
    }
    busy_ = true;
    running_ = true;
    thread_ = std::thread([this, job = std::move(job)] {
        Sink sink(*this);
        job(sink);
        // Cleared before Finish is posted, so Wait may return while busy_ is still set; Start then
        // refuses until Finish has been delivered.
        running_ = false;
        QMetaObject::invokeMethod(
            this, [this] { Finish(); }, Qt::QueuedConnection);
    });
    return true;
}

void ScenarioWorker::Wait() {
    while (running_) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (thread_.joinable()) {
        thread_.join();
    }
}

void ScenarioWorker::Finish() {
    // Wait may have joined the thread already, and joining twice would throw.
    if (thread_.joinable()) {
        thread_.join();
    }
    busy_ = false;
    emit finished();
}

}  // namespace kv5::tester
