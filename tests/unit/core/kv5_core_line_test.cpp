#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "fake_register.h"
#include "kv5_core.h"
#include "pty_pair.h"
#include "recording_log.h"
#include "string_table.h"
#include "temp_folder.h"
#include "test_settings.h"
#include "timeline_ui.h"
#include "wait_until.h"

namespace kv5 {
namespace {

using namespace std::chrono_literals;

constexpr const char* kCashier = "Ivanova";
constexpr const char* kPassword = "0000000000";
constexpr unsigned kLineLostMessage = 3032;

// Waits so long that a call which waits out a reply time-out cannot end within the test's
// patience: a call that ends at all was ended by the line's loss.
EngineSettings EndlessWaits() {
    EngineSettings s = test::QuietSettings();
    s.timings.reply = 600000;
    s.timings.openCheck = 600000;
    s.timings.loginWake = 600000;
    return s;
}

// A register behind a link that stands for its device node, as a USB adapter's does: it can
// be pulled (the line hangs up and the node goes) and plugged in again (a new line behind
// the same node).
class LostLineTest : public ::testing::Test {
protected:
    void SetUp() override {
        Answer("dset", {"dset00"});  // the display settings the login reads
        ASSERT_NO_FATAL_FAILURE(PlugIn());
        engine.SetShowErrorMessages(true);
        engine.SetShowStatusDialogs(true);
        engine.SetLineLossListener([this] { lossesHeard.fetch_add(1); });
        ASSERT_EQ(engine.Init(Node(), kCashier, kPassword), 1);
    }

    std::string Node() const { return folder.PathOf("ttyUSB0"); }

    // Call through ASSERT_NO_FATAL_FAILURE.
    void PlugIn() {
        ForgetHeard();
        pty = std::make_unique<test::PtyPair>();
        ASSERT_TRUE(pty->Ok());
        Listen();
        ::unlink(Node().c_str());
        ASSERT_EQ(::symlink(pty->SlavePath().c_str(), Node().c_str()), 0);
    }

    // The register starts answering on the line now plugged in.
    void Listen() {
        device = std::make_unique<test::FakeRegister>(*pty);
        device->Become(test::kClass9);
        device->SetHandler([this](const std::string& command) {
            std::lock_guard lock(mutex);
            heard.push_back(command);
            for (const auto& [prefix, replies] : answers) {
                if (command.rfind(prefix, 0) == 0) {
                    return std::optional<std::vector<std::string>>(replies);
                }
            }
            return std::optional<std::vector<std::string>>();
        });
    }

    // The adapter pulled: the line hangs up and its node is gone.
    void Pull() {
        device.reset();
        pty.reset();
        ::unlink(Node().c_str());
    }

    void Answer(const std::string& prefix, std::vector<std::string> replies) {
        std::lock_guard lock(mutex);
        answers.emplace_back(prefix, std::move(replies));
    }
    std::vector<std::string> Heard() const {
        std::lock_guard lock(mutex);
        return heard;
    }
    bool HeardStartingWith(const std::string& prefix) const {
        for (const std::string& command : Heard()) {
            if (command.rfind(prefix, 0) == 0) {
                return true;
            }
        }
        return false;
    }
    void ForgetHeard() {
        std::lock_guard lock(mutex);
        heard.clear();
    }

    std::string LostMessage() const { return StringTable::Text(kLineLostMessage); }

    std::size_t LossBoxes() const {
        std::size_t n = 0;
        for (const ScriptedUi::Shown& box : ui.Boxes()) {
            n += box.text.rfind(LostMessage(), 0) == 0 ? 1 : 0;
        }
        return n;
    }

    test::TempFolder folder{"kv5-line"};
    mutable std::mutex mutex;
    std::vector<std::string> heard;
    std::vector<std::pair<std::string, std::vector<std::string>>> answers;
    test::RecordingLog log;
    test::TimelineUi ui{log};
    std::unique_ptr<test::PtyPair> pty;
    std::unique_ptr<test::FakeRegister> device;
    std::atomic<int> lossesHeard{0};
    CKV5Core engine{EndlessWaits(), 1, &ui, &log};
};

TEST_F(LostLineTest, AReplyWaitEndsWhenTheLineIsPulled) {
    ASSERT_EQ(engine.OpenCheck("1"), 1);
    Answer("FISC", {});  // the line is pulled before the device answers
    engine.BeginCall();
    auto line = std::async(std::launch::async,
                           [this] { return engine.FiscalLine("Milk", 1, 1000, 0, 1, 0, 0); });
    ASSERT_TRUE(test::WaitUntil([this] { return HeardStartingWith("FISC"); }));
    Pull();
    ASSERT_EQ(line.wait_for(test::kPatience), std::future_status::ready)
        << "the wait went on after the line was gone";
    EXPECT_EQ(line.get(), -1);
    ASSERT_TRUE(engine.CallFailure().has_value());
    EXPECT_EQ(engine.CallFailure()->code, "LINELOST");
    EXPECT_EQ(engine.CallFailure()->message.rfind(LostMessage(), 0), 0u);
    EXPECT_NE(engine.CallFailure()->message.find("Input/output error"), std::string::npos);
    EXPECT_EQ(LossBoxes(), 1u);
    EXPECT_EQ(ui.Boxes().size(), 1u) << "nothing that follows from the loss is a box of its own";
    EXPECT_FALSE(engine.IsPortOpen()) << "the hung-up port is let go";
    const auto status = ui.StatusHistory();
    ASSERT_FALSE(status.empty());
    EXPECT_FALSE(status.back().has_value()) << "the check's status window is closed";
    EXPECT_EQ(lossesHeard.load(), 1);
}

TEST_F(LostLineTest, AfterTheLossEveryCallFailsAtOnceWithItsReasonAndOneBox) {
    struct Case {
        const char* what;
        std::function<bool(CKV5Core&)> failed;
    };
    const Case cases[] = {
        {"OpenCheck", [](CKV5Core& e) { return e.OpenCheck("1") == 0; }},
        {"XReport", [](CKV5Core& e) { return e.XReportFromRegisters() == 0; }},
        {"GetPrinterTime", [](CKV5Core& e) { return e.GetPrinterTime().empty(); }},
        {"GetCashInfoXML", [](CKV5Core& e) { return e.GetCashInfoXML().empty(); }},
        {"OpenCashBox", [](CKV5Core& e) { return e.OpenCashBox() == 0; }},
        {"raw send", [](CKV5Core& e) { return !e.LowSendMessageToPrinter("GETD"); }},
        {"raw wait", [](CKV5Core& e) { return e.LowGetNextPendingPrinterMessage(-1).empty(); }},
    };
    Pull();
    ASSERT_TRUE(test::WaitUntil([this] { return lossesHeard.load() == 1; }));
    engine.NoticeLineLoss();  // as the port's owner has it done between two calls
    EXPECT_EQ(LossBoxes(), 1u) << "told before any call";
    for (const Case& c : cases) {
        engine.BeginCall();
        auto call = std::async(std::launch::async, [&] { return c.failed(engine); });
        ASSERT_EQ(call.wait_for(test::kPatience), std::future_status::ready) << c.what;
        EXPECT_TRUE(call.get()) << c.what;
        ASSERT_TRUE(engine.CallFailure().has_value()) << c.what;
        EXPECT_EQ(engine.CallFailure()->code, "LINELOST") << c.what;
        EXPECT_EQ(engine.GetLastErrorCode(), "LINELOST") << c.what;
        EXPECT_EQ(engine.GetLastErrorMessage(), engine.LineLossMessage()) << c.what;
    }
    EXPECT_EQ(ui.Boxes().size(), 1u);
    EXPECT_EQ(engine.LineLossCause(), "Input/output error (EIO)");
}

TEST_F(LostLineTest, WithErrorBoxesOffTheLossIsOnlyRecorded) {
    engine.SetShowErrorMessages(false);
    Pull();
    ASSERT_TRUE(test::WaitUntil([this] { return lossesHeard.load() == 1; }));
    EXPECT_EQ(engine.OpenCheck("1"), 0);
    EXPECT_EQ(engine.GetLastErrorCode(), "LINELOST");
    EXPECT_TRUE(ui.Boxes().empty());
}

// Between checks: the device is plugged in again and the next call logs the same cashier in
// before it runs, with no dialog and no question.
TEST_F(LostLineTest, TheNextCallAfterThePlugLogsTheSameCashierInAgain) {
    Pull();
    ASSERT_TRUE(test::WaitUntil([this] { return lossesHeard.load() == 1; }));
    engine.BeginCall();
    engine.ResumeLostLine();  // the node is not back: nothing is tried
    EXPECT_TRUE(engine.LineLost());
    EXPECT_EQ(engine.OpenCheck("1"), 0);
    EXPECT_EQ(engine.CallFailure()->code, "LINELOST");

    ASSERT_NO_FATAL_FAILURE(PlugIn());
    engine.BeginCall();
    engine.ResumeLostLine();
    EXPECT_FALSE(engine.LineLost());
    EXPECT_TRUE(engine.LineLossMessage().empty());
    EXPECT_FALSE(engine.CallFailure().has_value()) << "no check was left open";
    const std::vector<std::string> login = Heard();
    ASSERT_FALSE(login.empty());
    EXPECT_EQ(login.front(), std::string("UPAS") + kPassword + kCashier);
    EXPECT_EQ(engine.OpenCheck("1"), 1);
    EXPECT_TRUE(ui.ConnectDialogs().empty());
    EXPECT_EQ(ui.PrinterInfoShown(), 1) << "only the till's own Init shows the device";
    EXPECT_EQ(LossBoxes(), 1u);
    EXPECT_EQ(ui.Boxes().size(), 1u);
}

// Mid-check: the check the device still holds after the plug is cancelled by the login, and
// the call that logged in says so.
TEST_F(LostLineTest, ACheckCutOffByThePullIsCancelledAndTheCallSaysSo) {
    ASSERT_EQ(engine.OpenCheck("1"), 1);
    Answer("FISC", {"FISC  0", "READY"});
    ASSERT_GT(engine.FiscalLine("Milk", 1, 1000, 0, 1, 0, 0), 0);
    Pull();
    ASSERT_TRUE(test::WaitUntil([this] { return lossesHeard.load() == 1; }));
    EXPECT_EQ(engine.FiscalLine("Bread", 1, 500, 0, 1, 0, 0), -1);

    ASSERT_NO_FATAL_FAILURE(PlugIn());
    Answer("FINF", {"READY"});  // the device kept the check open across the outage
    ForgetHeard();
    engine.BeginCall();
    engine.ResumeLostLine();
    ASSERT_FALSE(engine.LineLost());
    ASSERT_TRUE(engine.CallFailure().has_value());
    EXPECT_EQ(engine.CallFailure()->code, "CHECKLEFTOPEN");
    EXPECT_TRUE(HeardStartingWith("CANC"));
    EXPECT_FALSE(engine.CheckOpen());
    EXPECT_EQ(engine.FiscalLine("Bread", 1, 500, 0, 1, 0, 0), -1) << "the check is gone";
    EXPECT_EQ(engine.OpenCheck("1"), 1);
}

// A device that lost the check meanwhile (switched off while unplugged) has nothing to
// cancel; the till is told that its check is gone all the same.
TEST_F(LostLineTest, ACheckTheDeviceNoLongerHoldsIsReportedGone) {
    ASSERT_EQ(engine.OpenCheck("1"), 1);
    Pull();
    ASSERT_TRUE(test::WaitUntil([this] { return lossesHeard.load() == 1; }));
    engine.NoticeLineLoss();
    ASSERT_NO_FATAL_FAILURE(PlugIn());
    engine.BeginCall();
    engine.ResumeLostLine();
    ASSERT_FALSE(engine.LineLost());
    ASSERT_TRUE(engine.CallFailure().has_value());
    EXPECT_EQ(engine.CallFailure()->code, "CHECKLOST");
    EXPECT_FALSE(HeardStartingWith("CANC"));
    EXPECT_FALSE(engine.CheckOpen());

    // Only once: the next loss between checks says nothing of a check.
    Pull();
    ASSERT_TRUE(test::WaitUntil([this] { return lossesHeard.load() == 2; }));
    ASSERT_NO_FATAL_FAILURE(PlugIn());
    engine.BeginCall();
    engine.ResumeLostLine();
    ASSERT_FALSE(engine.LineLost());
    EXPECT_FALSE(engine.CallFailure().has_value());
    EXPECT_EQ(LossBoxes(), 2u) << "one box for each loss";
}

// A node that is back while the device does not answer yet leaves the line lost, asks
// nobody, and the next call tries again.
TEST_F(LostLineTest, ASilentDeviceBehindTheNodeLeavesTheLineLost) {
    Pull();
    ASSERT_TRUE(test::WaitUntil([this] { return lossesHeard.load() == 1; }));
    ASSERT_NO_FATAL_FAILURE(PlugIn());
    device.reset();  // nobody answers on the new line
    engine.BeginCall();
    engine.ResumeLostLine();
    EXPECT_TRUE(engine.LineLost());
    EXPECT_EQ(engine.OpenCheck("1"), 0);
    EXPECT_EQ(engine.GetLastErrorCode(), "LINELOST");
    auto wait = std::async(std::launch::async,
                           [this] { return engine.LowGetNextPendingPrinterMessage(-1); });
    ASSERT_EQ(wait.wait_for(test::kPatience), std::future_status::ready)
        << "a raw wait on the still lost line waited";
    EXPECT_EQ(wait.get(), "");
    EXPECT_EQ(ui.Boxes().size(), 1u) << "no Retry/Cancel question for the till's call";
    EXPECT_TRUE(ui.ConnectDialogs().empty());

    Listen();
    engine.BeginCall();
    engine.ResumeLostLine();
    EXPECT_FALSE(engine.LineLost());
    EXPECT_EQ(engine.OpenCheck("1"), 1);
}

// Drops the thread's right to open files regardless of their mode, so that root meets a
// device it has no permission for as a user outside "dialout" does.
bool DropFileOverride() {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    if (::syscall(SYS_capget, &header, data) != 0) {
        return false;
    }
    data[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
    return ::syscall(SYS_capset, &header, data) == 0;
}

// The port-open error: the same first sentence, then the device, the system's words and
// what to do about them.
TEST(PortOpenErrorTest, NamesTheDeviceTheSystemsReasonAndWhatToDo) {
    test::TempFolder folder{"kv5-open"};
    test::PtyPair held;
    ASSERT_TRUE(held.Ok());
    CKV5Core holder(test::QuietSettings(), 2);
    ASSERT_TRUE(holder.OpenPort(held.SlavePath()));
    const std::string locked = folder.Write("locked", "");
    ASSERT_EQ(::chmod(locked.c_str(), 0), 0);
    const std::string socketPath = folder.PathOf("socket");
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

    struct Case {
        const char* what;
        std::string path;
        const char* words;  // the system's, as strerror and strerrorname_np give them
        std::optional<unsigned> hint;
        bool withoutOverride = false;
    };
    const Case cases[] = {
        {"no such file", folder.PathOf("ttyUSB9"), "No such file or directory (ENOENT)", 3027},
        {"a node without a device", socketPath, "No such device or address (ENXIO)", 3027},
        {"no permission", locked, "Permission denied (EACCES)", 3028, true},
        // EBUSY for a user, EAGAIN (the advisory lock) for root.
        {"held by another program", held.SlavePath(), "", 3026},
        {"not a terminal", "/dev/null", "Inappropriate ioctl for device (ENOTTY)", 3029},
    };
    for (const Case& c : cases) {
        test::RecordingLog log;
        ScriptedUi ui;
        CKV5Core engine(test::QuietSettings(), 1, &ui, &log);
        engine.SetShowErrorMessages(false);
        std::thread user([&] {
            if (c.withoutOverride) {
                ASSERT_TRUE(DropFileOverride());
            }
            engine.Init(c.path, kCashier, kPassword);
        });
        user.join();
        EXPECT_EQ(engine.GetLastErrorCode(), "PORTOPENERROR") << c.what;
        const std::string message = engine.GetLastErrorMessage();
        EXPECT_EQ(message.rfind(StringTable::Text(3012) + " ", 0), 0u) << c.what << ": " << message;
        EXPECT_NE(message.find(c.path), std::string::npos) << c.what << ": " << message;
        EXPECT_NE(message.find(c.words), std::string::npos) << c.what << ": " << message;
        const std::string hint = c.hint ? StringTable::Text(*c.hint) : std::string();
        EXPECT_TRUE(message.size() >= hint.size() &&
                    message.compare(message.size() - hint.size(), hint.size(), hint) == 0)
            << c.what << ": " << message;
        if (c.hint != 3026u) {
            EXPECT_EQ(message.find(StringTable::Text(3026)), std::string::npos)
                << c.what << ": the busy hint only for a busy port";
        }
    }
    ::close(listener);
}

TEST(PortOpenErrorTest, APortNameIsShownWithItsDevice) {
    EngineSettings settings = test::QuietSettings();
    settings.ports[7] = "/dev/kv5-no-such-adapter";
    test::RecordingLog log;
    ScriptedUi ui;
    CKV5Core engine(settings, 7, &ui, &log);
    ui.QueueAnswer(UiAnswer::Cancel);
    EXPECT_EQ(engine.Init("COM7", kCashier, kPassword), 0);
    ASSERT_EQ(ui.Boxes().size(), 1u);
    EXPECT_NE(ui.Boxes()[0].text.find("/dev/kv5-no-such-adapter (COM7)"), std::string::npos)
        << ui.Boxes()[0].text;
    EXPECT_EQ(ui.Boxes()[0].buttons, UiButtons::RetryCancel);
}

}  // namespace
}  // namespace kv5
