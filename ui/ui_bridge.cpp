#include "ui_bridge.h"

#include <QCoreApplication>
#include <QThread>

#include <algorithm>

namespace kv5 {

bool UiBridge::Reply::Waiting() const {
    std::lock_guard lock(guard_);
    return !answered_;
}

void UiBridge::Reply::Give(int answer) {
    std::lock_guard lock(guard_);
    if (answered_) {
        return;
    }
    answered_ = true;
    answer_ = answer;
    given_.notify_all();
}

int UiBridge::Reply::Wait() {
    std::unique_lock lock(guard_);
    given_.wait(lock, [this] { return answered_; });
    return answer_;
}

UiBridge::UiBridge(QObject* parent) : QObject(parent) {}

UiBridge::~UiBridge() {
    Close();
}

int UiBridge::Ask(Opener open, int fallback) {
    const std::shared_ptr<Reply> reply(new Reply(fallback));
    {
        std::lock_guard lock(guard_);
        if (closed_) {
            return fallback;
        }
        waiting_.push_back(reply);
    }
    if (QThread::currentThread() == thread()) {
        // Asked from the main thread itself (a tool or a test running an engine there): the
        // window is answered by events of this very loop.
        Open(open, reply);
        while (reply->Waiting()) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
    } else {
        mainThread_.Post([this, open = std::move(open), reply] { Open(open, reply); });
    }
    const int answer = reply->Wait();
    std::lock_guard lock(guard_);
    waiting_.erase(std::remove(waiting_.begin(), waiting_.end(), reply), waiting_.end());
    return answer;
}

void UiBridge::Open(const Opener& open, const std::shared_ptr<Reply>& reply) {
    // Closed, or answered with the fallback, before the main thread got here: the strand has
    // gone on and what it handed over is gone with it.
    if (!reply->Waiting()) {
        return;
    }
    QWidget* window = open(reply);
    if (window == nullptr || !reply->Waiting()) {
        return;
    }
    open_.push_back({reply, window});
    // A window that goes without having answered answers as nobody would, so that no strand
    // waits for a window that is no longer there.
    connect(window, &QObject::destroyed, this, [this, reply] {
        reply->Give(reply->fallback_);
        Forget(reply);
    });
    emit questionsChanged(OpenQuestions());
}

void UiBridge::Forget(const std::shared_ptr<Reply>& reply) {
    const auto it = std::find_if(open_.begin(), open_.end(),
                                 [&](const OpenQuestion& q) { return q.reply == reply; });
    if (it == open_.end()) {
        return;
    }
    open_.erase(it);
    emit questionsChanged(OpenQuestions());
}

void UiBridge::Post(std::function<void()> job) {
    mainThread_.Post(std::move(job));
}

void UiBridge::Close() {
    std::vector<std::shared_ptr<Reply>> waiting;
    {
        std::lock_guard lock(guard_);
        closed_ = true;
        waiting = waiting_;
    }
    for (const std::shared_ptr<Reply>& reply : waiting) {
        reply->Give(reply->fallback_);
    }
    std::vector<OpenQuestion> open;
    open.swap(open_);
    for (const OpenQuestion& question : open) {
        delete question.window.data();
    }
    if (!open.empty()) {
        emit questionsChanged(0);
    }
}

int UiBridge::WaitingQuestions() const {
    std::lock_guard lock(guard_);
    return static_cast<int>(waiting_.size());
}

bool UiBridge::Closed() const {
    std::lock_guard lock(guard_);
    return closed_;
}

}  // namespace kv5
