// The engine's receive thread on a pseudo-terminal: what it makes of damaged frames, and
// that it allocates nothing per frame. This program replaces the global operator new to
// count the allocations of one thread, so it is built apart from the other tests.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <string>
#include <vector>

#include "frame_codec.h"
#include "kv5_core.h"
#include "pty_pair.h"
#include "recording_log.h"
#include "temp_folder.h"
#include "test_settings.h"

namespace {

// The thread whose allocations are counted (0: none), and its count.
std::atomic<pid_t> g_countedThread{0};
std::atomic<long> g_allocations{0};

void CountIfWatched() {
    static thread_local const pid_t self = ::gettid();
    if (self == g_countedThread.load(std::memory_order_relaxed)) {
        g_allocations.fetch_add(1, std::memory_order_relaxed);
    }
}

}  // namespace

// Every other form of new (arrays, nothrow) ends in one of these two.
void* operator new(std::size_t size) {
    CountIfWatched();
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}

void* operator new(std::size_t size, std::align_val_t alignment) {
    CountIfWatched();
    const auto a = static_cast<std::size_t>(alignment);
    if (void* p = std::aligned_alloc(a, (size + a - 1) / a * a)) {
        return p;
    }
    throw std::bad_alloc();
}

void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
    std::free(p);
}

namespace kv5 {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

constexpr long kBound = 5000;  // ms for any one message to come through

Bytes Frame(std::string_view message) {
    EncodedFrame frame;
    EXPECT_TRUE(EncodeFrame(message, frame));
    return Bytes(frame.bytes.begin(), frame.bytes.begin() + static_cast<long>(frame.size));
}

// The id of this process's thread of that name, or 0.
pid_t ThreadNamed(const std::string& name) {
    for (const auto& task : fs::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string line;
        if (std::getline(comm, line) && line == name) {
            return static_cast<pid_t>(std::stol(task.path().filename()));
        }
    }
    return 0;
}

// Counts the allocations of one thread while it lives.
class AllocationCount {
public:
    explicit AllocationCount(pid_t thread) {
        g_allocations.store(0);
        g_countedThread.store(thread);
    }
    ~AllocationCount() { g_countedThread.store(0); }
    AllocationCount(const AllocationCount&) = delete;
    AllocationCount& operator=(const AllocationCount&) = delete;
    long Count() const { return g_allocations.load(); }
};

class ReceiveThreadTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(pty.Ok()); }

    EngineSettings Settings(bool log) const {
        EngineSettings s = test::QuietSettings();
        s.saveToLog = log;
        s.logDirectory = dir;
        return s;
    }

    // Call through ASSERT_NO_FATAL_FAILURE.
    void Start(CKV5Core& engine) const {
        ASSERT_TRUE(engine.OpenPort(pty.SlavePath()));
        ASSERT_TRUE(engine.StartReceiveThread());
    }

    // Replies of several lengths, Cyrillic among them, as a device sends them.
    static std::string Reply(int n) {
        char text[64];
        std::snprintf(text, sizeof text, "FISC%06d\xCC\xEE\xEB\xEE\xEA\xEE%.*s", n, n % 17,
                      "0000000000000000");
        return text;
    }

    // Sends `count` replies numbered from `first` in batches the queue can hold, and takes
    // each off the queue as the engine's strand would. Call through ASSERT_NO_FATAL_FAILURE.
    void Exchange(CKV5Core& engine, int first, int count) const {
        constexpr int kBatch = 50;
        for (int batch = first; batch < first + count; batch += kBatch) {
            const int end = std::min(batch + kBatch, first + count);
            Bytes bytes;
            for (int n = batch; n < end; ++n) {
                const Bytes frame = Frame(Reply(n));
                bytes.insert(bytes.end(), frame.begin(), frame.end());
            }
            ASSERT_TRUE(pty.Write(bytes));
            for (int n = batch; n < end; ++n) {
                ASSERT_EQ(engine.GetNextPendingMessage(kBound), Reply(n));
            }
        }
    }

    test::PtyPair pty;
    test::TempFolder scratch{"kv5-receive"};
    const std::string dir = scratch.Path();
};

TEST_F(ReceiveThreadTest, ADamagedFrameIsDeliveredCountedAndLogged) {
    test::RecordingLog log;
    CKV5Core engine(Settings(false), 1, nullptr, &log);
    ASSERT_NO_FATAL_FAILURE(Start(engine));

    Bytes damaged = Frame("READY");
    const std::uint8_t sound = damaged.back();
    damaged.back() = static_cast<std::uint8_t>(sound ^ 0x5A);
    ASSERT_TRUE(pty.Write(damaged));
    EXPECT_EQ(engine.GetNextPendingMessage(kBound), "READY");
    char expected[96];
    std::snprintf(expected, sizeof expected,
                  "ERROR: Printer frame damaged: check byte 0x%02X, expected 0x%02X", sound ^ 0x5A,
                  sound);
    ASSERT_TRUE(log.WaitFor(expected));
    EXPECT_EQ(engine.DamagedFrames(), 1u);
    const std::vector<std::string> lines = log.Lines();
    const auto received = std::find(lines.begin(), lines.end(), "<< From Printer <<READY");
    ASSERT_NE(received, lines.end());
    ASSERT_NE(received + 1, lines.end());
    EXPECT_EQ(received[1], expected) << "the damage is told right after the message";

    // A sound frame is not counted. A wrong length byte (which also makes the check byte
    // wrong) counts once, with both bytes named on one line.
    ASSERT_TRUE(pty.Write(Frame("CONF")));
    EXPECT_EQ(engine.GetNextPendingMessage(kBound), "CONF");
    Bytes wrongLength = Frame("OK");
    wrongLength[3] = 0x09;
    ASSERT_TRUE(pty.Write(wrongLength));
    EXPECT_EQ(engine.GetNextPendingMessage(kBound), "OK");
    ASSERT_TRUE(
        log.WaitFor("ERROR: Printer frame damaged: length byte 0x09, expected 0x03; check byte "
                    "0xCB, expected 0x"));
    EXPECT_EQ(engine.DamagedFrames(), 2u);
    EXPECT_EQ(log.Count("Printer frame damaged"), 2u);
}

TEST_F(ReceiveThreadTest, AllocatesNothingPerFrameWithTheLogOffOrOn) {
    // Enough for time zone, locale and buffers to be set up on first use.
    constexpr int kWarmUp = 20;
    constexpr int kFrames = 400;
    for (const bool logOn : {false, true}) {
        SCOPED_TRACE(logOn ? "log on" : "log off");
        {
            CKV5Core engine(Settings(logOn), 2);
            ASSERT_NO_FATAL_FAILURE(Start(engine));
            ASSERT_NO_FATAL_FAILURE(Exchange(engine, 0, kWarmUp));
            const pid_t receiver = ThreadNamed("kv5-receive");
            ASSERT_NE(receiver, 0);
            AllocationCount allocations(receiver);
            ASSERT_NO_FATAL_FAILURE(Exchange(engine, kWarmUp, kFrames));
            EXPECT_EQ(allocations.Count(), 0);
        }
        // The log really was written, frame by frame.
        long received = 0;
        for (const auto& file : fs::directory_iterator(dir)) {
            std::ifstream in(file.path());
            for (std::string line; std::getline(in, line);) {
                received += line.find("<< From Printer <<FISC") != std::string::npos ? 1 : 0;
            }
        }
        EXPECT_EQ(received, logOn ? kWarmUp + kFrames : 0);
        fs::remove_all(dir);
        fs::create_directory(dir);
    }
}

}  // namespace
}  // namespace kv5
