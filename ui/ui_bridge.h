#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "event_loop_queue.h"

namespace kv5 {

// The road from a port's strand to the windows, which all live on the main thread.
//
// A strand never touches a widget. It asks: the bridge queues the opening of the window to
// the main thread and the strand waits until the person has answered. The window is shown
// without modality, so that while one port waits for its person the other ports, the other
// clients and the main window go on; several ports may each have a question open at once.
// Status windows and other news that needs no answer are posted and not waited for.
//
// Close ends the road for good, on the main thread, when the manager ends: every question
// still waiting, and every question asked afterwards, gets its fallback answer (the answer of
// nobody at the screen) and the open questions' windows go. Without that a strand waiting
// for a person would keep the manager from ending, since the ending waits for the strands.
class UiBridge : public QObject {
    Q_OBJECT
public:
    // A question's answer as the window gives it; only ever touched on the main thread after
    // the strand has started to wait.
    class Reply {
    public:
        // Whether the strand still waits: the data it handed over (the request a dialog
        // writes back into) is only valid while it does.
        bool Waiting() const;
        // The first answer counts; later ones are ignored.
        void Give(int answer);

    private:
        friend class UiBridge;
        explicit Reply(int fallback) : fallback_(fallback) {}
        int Wait();

        mutable std::mutex guard_;
        std::condition_variable given_;
        bool answered_ = false;
        int answer_ = 0;
        int fallback_;
    };

    // Opens the question's window on the main thread and arranges that the window gives the
    // reply its answer; returns the window so that Close can take it away, or nullptr when
    // it answered at once.
    using Opener = std::function<QWidget*(const std::shared_ptr<Reply>& reply)>;

    // Made on the main thread, which it then belongs to.
    explicit UiBridge(QObject* parent = nullptr);
    ~UiBridge() override;
    UiBridge(const UiBridge&) = delete;
    UiBridge& operator=(const UiBridge&) = delete;

    // The window that owns every window opened through the bridge (the main window); main
    // thread. Without one the windows are top-level windows of their own.
    void SetOwner(QWidget* owner) { owner_ = owner; }
    QWidget* Owner() const { return owner_; }

    // From any thread: opens the question through `open` and waits for its answer; after
    // Close, `fallback` at once. On the main thread itself it waits in a local event loop.
    int Ask(Opener open, int fallback);
    // From any thread: runs `job` on the main thread, later, without waiting. Jobs still
    // queued when the bridge is destroyed do not run.
    void Post(std::function<void()> job);

    // Main thread: every waiting and every later question gets its fallback, and the windows
    // of the open questions are closed.
    void Close();
    bool Closed() const;

    // Any thread: the number of strands waiting for an answer.
    int WaitingQuestions() const;
    // Main thread: the number of questions whose windows are open.
    int OpenQuestions() const { return static_cast<int>(open_.size()); }

signals:
    // Main thread: a question's window opened or went.
    void questionsChanged(int open);

private:
    void Open(const Opener& open, const std::shared_ptr<Reply>& reply);
    void Forget(const std::shared_ptr<Reply>& reply);

    struct OpenQuestion {
        std::shared_ptr<Reply> reply;
        QPointer<QWidget> window;
    };

    QPointer<QWidget> owner_;
    // Our own hand-over rather than Qt's queued calls, so that the thread sanitizer can
    // follow every step from a strand to the main thread.
    EventLoopQueue mainThread_;
    mutable std::mutex guard_;
    bool closed_ = false;                          // guarded
    std::vector<std::shared_ptr<Reply>> waiting_;  // guarded
    std::vector<OpenQuestion> open_;               // main thread only
};

}  // namespace kv5
