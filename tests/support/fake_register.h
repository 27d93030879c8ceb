#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "frame_codec.h"
#include "pty_pair.h"
#include "receive_buffer.h"

namespace kv5::test {

// A register model as the detector sees it in the configuration record.
struct Model {
    const char* name;
    const char* serial;
    const char* code;
    const char* date;  // YYYYMMDD
    int family;
    int modelClass;
};

inline const Model kClass0{"KV-041", "0410000001", "", "", 0, 0};
inline const Model kClass1{"KV-440", "4400000001", "", "", 0, 1};
inline const Model kClass2{"KV-450", "4500000001", "gXFd", "", 1, 2};
inline const Model kClass3{"KV-500", "5000000001", "QRBX", "", 1, 3};
inline const Model kClass4{"KV-510", "5100000001", "QRBX", "", 1, 4};
inline const Model kClass6{"KV-540", "5400000001", "QRBX", "", 1, 6};
inline const Model kClass7{"KV-600", "6000000001", "KSZW", "20041122", 1, 7};
inline const Model kClass8{"KV-610", "6100000001", "JOWT", "20071104", 1, 8};
inline const Model kClass9{"KV-620", "6200000001", "DVHN", "20090520", 1, 9};
inline const Model* const kAllModels[] = {&kClass0, &kClass1, &kClass2, &kClass3, &kClass4,
                                          &kClass6, &kClass7, &kClass8, &kClass9};

// "CONF", the serial at 4 and the older software layout (code at 110, date at 114).
inline std::string ConfigurationReply(const Model& m) {
    std::string reply = "CONF" + std::string(118, ' ');
    const std::string serial = m.serial, code = m.code, date = m.date;
    reply.replace(4, serial.size(), serial);
    reply.replace(110, code.size(), code);
    reply.replace(114, date.size(), date);
    return reply;
}

// Plays a register on the master side of a line, for engine tests that need exact
// command texts without the simulator: the configuration queries get the record of the
// model in play, the tax table and the document counters what the test set, commands the
// test's handler answers get its replies (each its own frame), every other command READY
// (but a bare long name outside a check, which is refused as out of order); the probe
// byte is answered READY, so Init can run against it.
// Frames are decoded with the engine's codec, which its own tests pin to the line bytes.
class FakeRegister : public FrameSink {
public:
    // nullopt: not handled, answer READY; an empty list: stay silent.
    using Handler = std::function<std::optional<std::vector<std::string>>(const std::string&)>;

    explicit FakeRegister(const PtyPair& line) : line_(line), thread_([this] { Run(); }) {}
    ~FakeRegister() override {
        stop_.store(true);
        thread_.join();
    }
    FakeRegister(const FakeRegister&) = delete;
    FakeRegister& operator=(const FakeRegister&) = delete;

    void Become(const Model& model) {
        std::lock_guard lock(mutex_);
        configuration_ = ConfigurationReply(model);
    }
    // "CNAL" followed by the eight 14-character entries.
    void SetTaxes(std::string reply) {
        std::lock_guard lock(mutex_);
        taxes_ = std::move(reply);
    }
    void SetArticleMode(int mode) {
        std::lock_guard lock(mutex_);
        articleMode_ = mode;
    }
    void SetHandler(Handler handler) {
        std::lock_guard lock(mutex_);
        handler_ = std::move(handler);
    }

    void OnFrameMessage(std::string_view message) override {
        for (const std::string& reply : Answer(std::string(message))) {
            Reply(reply);
        }
    }

private:
    static constexpr std::uint8_t kProbe = 0x55;

    void Reply(const std::string& text) {
        EncodedFrame frame;
        EncodeFrame(text, frame);
        line_.Write(std::vector<std::uint8_t>(frame.bytes.begin(),
                                              frame.bytes.begin() + static_cast<long>(frame.size)));
    }

    std::vector<std::string> Answer(const std::string& command) {
        std::lock_guard lock(mutex_);
        // Whether a check is open, as far as a bare long name tells the engine.
        if (command.rfind("PREP", 0) == 0) {
            checkOpen_ = true;
        } else if (command.rfind("COMP", 0) == 0 || command.rfind("CANC", 0) == 0) {
            checkOpen_ = false;
        }
        if (handler_) {
            if (std::optional<std::vector<std::string>> replies = handler_(command)) {
                return *replies;
            }
        }
        if (command.rfind("CON", 0) == 0) {
            return {configuration_};
        }
        if (command == "CNAL") {
            return {taxes_};
        }
        if (command == "GLCN") {
            return {"GLCN" + std::string(30, '0') + std::to_string(articleMode_) + " 00000",
                    "READY"};
        }
        if (command == "FINF" && !checkOpen_) {
            return {"SOFTPROTOC"};
        }
        return {"READY"};
    }

    void Run() {
        using namespace std::chrono_literals;
        ReceiveBuffer buffer;
        while (!stop_.load()) {
            // A short bound only so that the destructor is heard; a byte ends the wait at once.
            const std::vector<std::uint8_t> bytes = line_.Read(1, 10ms);
            if (bytes.empty()) {
                continue;
            }
            if (bytes[0] == kProbe && buffer.Held() == 0) {
                Reply("READY");
                continue;
            }
            *buffer.FreeBegin() = bytes[0];
            buffer.Commit(1, *this);
        }
    }

    const PtyPair& line_;
    std::mutex mutex_;
    std::string configuration_;
    std::string taxes_ = "CNAL";
    int articleMode_ = 0;
    bool checkOpen_ = false;
    Handler handler_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace kv5::test
