#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine_settings.h"
#include "fake_register.h"
#include "kv5_core.h"
#include "pty_pair.h"
#include "recording_log.h"
#include "test_settings.h"
#include "timeline_ui.h"
#include "wait_until.h"

namespace kv5::test {

// An engine on a line whose other end plays a register of the chosen model: the fixture of
// every engine test that needs exact command texts. Commands the test answers get its
// replies, every other one what the register answers by itself (its configuration, its tax
// table and counters, else READY); every command that reaches the register is kept.
class EngineOnLineTest : public ::testing::Test {
protected:
    using Replies = std::vector<std::string>;

    explicit EngineOnLineTest(EngineSettings settings = QuietSettings())
        : engine(std::move(settings), 1, &ui, &log) {}

    // For tests where the register stays silent on purpose: it answers everything else at
    // once, so a short reply wait keeps those cases quick without cutting off a real answer.
    static EngineSettings ShortReplySettings() {
        EngineSettings s = QuietSettings();
        s.timings.reply = 1000;
        return s;
    }

    void SetUp() override {
        ASSERT_TRUE(pty.Ok());
        ASSERT_TRUE(engine.OpenPort(pty.SlavePath()));
        ASSERT_TRUE(engine.StartReceiveThread());
        engine.SetShowErrorMessages(false);
        Install();
    }

    // The engine learns its model, like every engine, from the configuration it reads.
    // Call through ASSERT_NO_FATAL_FAILURE.
    void Become(const Model& model, int articleMode = 0) {
        device.Become(model);
        device.SetArticleMode(articleMode);
        ASSERT_GE(engine.GetPrinterKeyPosition(), 0) << model.name;  // reads the whole record
        ASSERT_EQ(engine.ProtocolFamily(), model.family) << model.name;
        ASSERT_EQ(engine.ModelClass(), model.modelClass) << model.name;
        if (engine.Capabilities().readsCountersAtStart) {
            ASSERT_EQ(engine.ArticleMode(), articleMode) << model.name;
        }
    }

    // Commands that start with `prefix` get these replies from now on (each its own frame);
    // no replies: silence. A later answer for the same prefix replaces the earlier one.
    void Answer(const std::string& prefix, Replies replies) {
        std::lock_guard lock(mutex_);
        ForgetLocked(prefix);
        answers_.emplace_back(prefix, std::move(replies));
    }
    // The register fails every command that starts with `prefix`.
    void Refuse(const std::string& prefix, const std::string& error = "HARDPAPER") {
        Answer(prefix, {error});
    }
    // Commands that start with `prefix` get what the register answers by itself again.
    void Forget(const std::string& prefix) {
        std::lock_guard lock(mutex_);
        ForgetLocked(prefix);
    }
    void ForgetAnswers() {
        std::lock_guard lock(mutex_);
        answers_.clear();
    }

    // The register speaks unasked, as it does when something happens between two commands;
    // returns once the engine has the message queued. Call through ASSERT_NO_FATAL_FAILURE.
    void Say(const std::string& text) {
        EncodedFrame frame;
        ASSERT_TRUE(EncodeFrame(text, frame));
        ASSERT_TRUE(pty.Write(std::vector<std::uint8_t>(
            frame.bytes.begin(), frame.bytes.begin() + static_cast<long>(frame.size))));
        ASSERT_TRUE(WaitUntil([this] { return !engine.Messages().IsEmpty(); }));
    }

    // The commands the register received, from the mark on.
    std::vector<std::string> Received(std::size_t mark = 0) const {
        std::lock_guard lock(mutex_);
        return {received_.begin() + static_cast<std::ptrdiff_t>(std::min(mark, received_.size())),
                received_.end()};
    }
    std::size_t ReceivedCount() const {
        std::lock_guard lock(mutex_);
        return received_.size();
    }
    // One call on a register of the model and the commands it sends; the register answers
    // what it does by itself, so the call ends with `result` and no error is recorded.
    struct Sends {
        const Model* model;
        const char* what;
        std::function<std::int16_t(CKV5Core&)> call;
        std::vector<std::string> sent;
        std::int16_t result = 1;
    };
    // Call through ASSERT_NO_FATAL_FAILURE.
    void ExpectSends(const Sends& c) {
        ASSERT_NO_FATAL_FAILURE(Become(*c.model));
        const std::size_t mark = log.Mark();
        EXPECT_EQ(c.call(engine), c.result) << c.model->name << ": " << c.what;
        EXPECT_EQ(log.SentSince(mark), c.sent) << c.model->name << ": " << c.what;
        EXPECT_EQ(engine.GetLastErrorCode(), "") << c.model->name << ": " << c.what;
    }

    // The log lines written from the mark on.
    std::vector<std::string> LinesSince(std::size_t mark) const {
        const std::vector<std::string> lines = log.Lines();
        return {lines.begin() + static_cast<std::ptrdiff_t>(std::min(mark, lines.size())),
                lines.end()};
    }

private:
    // Declared before the register, whose thread reads them until it is joined.
    mutable std::mutex mutex_;
    std::vector<std::pair<std::string, Replies>> answers_;
    std::vector<std::string> received_;

protected:
    PtyPair pty;
    RecordingLog log;
    TimelineUi ui{log};
    FakeRegister device{pty};  // outlives the engine, which cancels an open check
    CKV5Core engine;

private:
    void ForgetLocked(const std::string& prefix) {
        answers_.erase(std::remove_if(answers_.begin(), answers_.end(),
                                      [&](const auto& a) { return a.first == prefix; }),
                       answers_.end());
    }

    void Install() {
        device.SetHandler([this](const std::string& command) -> std::optional<Replies> {
            std::lock_guard lock(mutex_);
            received_.push_back(command);
            for (const auto& [prefix, replies] : answers_) {
                if (command.rfind(prefix, 0) == 0) {
                    return replies;
                }
            }
            return std::nullopt;
        });
    }
};

}  // namespace kv5::test
