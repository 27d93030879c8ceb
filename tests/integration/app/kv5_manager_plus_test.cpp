// KV5ManagerPlus as a program: started with its own configuration and runtime folder, driven
// over the transport by WebSocket clients, with korvel-sim on its ports.

#include <gtest/gtest.h>

#include "manager_fixture.h"

namespace kv5 {
namespace {

using namespace manager_test;
using namespace std::chrono_literals;
using test::ErrorCode;
using test::WsTestClient;

// Each pass starts a fresh manager and ends it with one of the two signals, so both must give the
// same orderly end: exit code 0, clients closed with "going away", the engine ended and both
// runtime files removed.
TEST_F(ManagerTest, PublishesItsTokenAndEndsCleanlyOnASignal) {
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        StartManager();
        struct stat st {};
        ASSERT_EQ(::stat(RuntimeFile("token").c_str(), &st), 0);
        // The mask drops the file type bits that stat also puts in st_mode; what remains must let
        // the owner read and write and give group and others nothing.
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        // The URL to use first, then the same manager on ::1 where this machine has it.
        const std::string published = ReadFile(RuntimeFile("endpoint"));
        // The newline belongs to the compared text, so the URL has to fill the whole first line
        // and not merely begin it.
        const std::string first = url_.toString().toStdString() + "\n";
        EXPECT_EQ(published.substr(0, first.size()), first);
        const std::string twin = "ws://[::1]:" + std::to_string(url_.port()) + "/\n";
        EXPECT_TRUE(published == first || published == first + twin) << published;

        WsTestClient stranger;
        stranger.Open(url_, QString(64, u'0'));
        // If no message comes, value_or supplies an empty object, so silence shows up as a wrong
        // error code instead of a read of an empty optional.
        EXPECT_EQ(ErrorCode(stranger.Next().value_or(QJsonObject())), -32002);

        Till till = NewTill();
        ASSERT_EQ(till.Init(3).value("hr"), kOk);
        // Counted after Init and before the signal: the check below then asks for exactly one more
        // ending, whatever an earlier pass of the loop left in the count.
        const int ended = EnginesEnded(3);

        manager_->Signal(signal);
        // The process has to be gone before the log and the runtime files are looked at, since
        // they are written and removed while it shuts down.
        EXPECT_EQ(manager_->WaitExit(kDeviceBound), 0);
        EXPECT_TRUE(till.client->WaitClosed());
        EXPECT_EQ(till.client->CloseCode(), QWebSocketProtocol::CloseCodeGoingAway);
        EXPECT_EQ(EnginesEnded(3), ended + 1) << "the port's engine ended its connection";
        EXPECT_FALSE(std::filesystem::exists(RuntimeFile("token")));
        EXPECT_FALSE(std::filesystem::exists(RuntimeFile("endpoint")));
    }
}

TEST_F(ManagerTest, ASignalWithTwoClientsConnectedEndsBothPortsAndLosesNoLogLine) {
    sim4_ = std::make_unique<test::SimProcess>();
    ASSERT_TRUE(sim4_->WaitReady());
    StartManager();
    Till first = NewTill();
    Till second = NewTill();
    ASSERT_EQ(first.Init(3, "Kasa 1").value("hr"), kOk);
    ASSERT_EQ(second.Init(4, "Kasa 2").value("hr"), kOk);

    manager_->Signal(SIGTERM);
    EXPECT_EQ(manager_->WaitExit(kDeviceBound), 0);
    EXPECT_TRUE(first.client->WaitClosed());
    EXPECT_TRUE(second.client->WaitClosed());
    for (const int port : {3, 4}) {
        SCOPED_TRACE(port);
        EXPECT_EQ(EnginesEnded(port), 1);
        // The stop line is the last one: nothing the engine wrote on its way out was lost.
        const std::string log = PortLog(port);
        // rfind takes the last stop line, so an earlier one in the log could not hide text written
        // after the final one.
        const std::size_t stop = log.rfind("Стоп програми");
        ASSERT_NE(stop, std::string::npos);
        // The first newline after the stop text must be the log's last byte: in a log of 500
        // bytes, at index 499. A further line puts it earlier, and a stop line cut short gives
        // npos; both fail.
        EXPECT_EQ(log.find('\n', stop), log.size() - 1) << log.substr(stop);
    }
}

TEST_F(ManagerTest, DescribeGivesTheWholeMemberTable) {
    StartManager();
    auto client = Connect();
    const QJsonObject itf =
        client->Call("describe", {{"progid", "KV5Manager.Korvel5.1"}}).value("result").toObject();
    EXPECT_EQ(itf.value("interface"), "IKorvel5");
    // The count is exact, so adding or removing a member of the interface means changing this
    // number too.
    EXPECT_EQ(itf.value("members").toArray().size(), 89);
    // A client checks it is new enough by this, before its first call.
    const std::string version = ReadFile(KV5_SOURCE_DIR "/VERSION");
    // The file ends with a newline that the reported version lacks, hence the one added here.
    EXPECT_EQ(itf.value("version").toString().toStdString() + "\n", version);
}

TEST_F(ManagerTest, TheObjectsStatesAndRefusalsReachTheClient) {
    StartManager();
    Till till = NewTill();
    struct Step {
        const char* member;
        QJsonArray args;
        qint64 hr;
        std::optional<int> value;
    };
    // The steps run in order on one object, and each relies on the state the earlier ones left.
    // The port number shows it: -1 until an Init succeeds, also after the two refused ones, then
    // 3, and 0 after Done.
    const Step steps[] = {
        {"GetPortNumber", {}, kOk, -1},
        {"Init", Args({-1, "Ivanova", kPassword, 1, "Kasa"}), kInvalidArg, std::nullopt},
        {"Init", Args({3, "Ivanova", kPassword, 1, ""}), kInvalidArg, std::nullopt},
        {"GetPortNumber", {}, kOk, -1},
        {"GetCheckSum", {}, kFail, 0},
        {"Feed", Args({1}), kFail, std::nullopt},
        {"GetPrinterConfig", {}, kFail, std::nullopt},
        {"Init", Args({3, "Ivanova", kPassword, 1, "Kasa"}), kOk, std::nullopt},
        {"GetPortNumber", {}, kOk, 3},
        {"GetLastErrorMessage", {}, kFail, std::nullopt},
        {"LockPrinter", Args({0}), kSynchTimeout, std::nullopt},
        {"Done", {}, kOk, std::nullopt},
        {"GetPortNumber", {}, kOk, 0},
        {"GetCheckSum", {}, kFail, 0},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(std::string(s.member) + QJsonDocument(s.args).toJson().toStdString());
        const QJsonObject result = till.Call(s.member, s.args, kDeviceBound);
        // An answer without hr reads as -1, so it cannot pass for S_OK, which is 0.
        EXPECT_EQ(result.value("hr").toInteger(-1), s.hr);
        if (s.value) {
            EXPECT_EQ(result.value("value"), *s.value);
        } else {
            // An empty value in a step means the key must be absent. GetCheckSum differs from the
            // other failing calls here: it fails and still carries 0.
            EXPECT_FALSE(result.contains("value"));
        }
    }
    // Three Inits were called but one login was heard, so the two with bad arguments were turned
    // down before anything went to the device.
    EXPECT_EQ(sim3_.HeardStartingWith("UPAS").size(), 1u);
}

TEST_F(ManagerTest, AWholeCheckThroughTheTransport) {
    StartManager();
    Till till = NewTill();
    ASSERT_EQ(till.Init(3).value("hr"), kOk);
    EXPECT_EQ(till.Call("OpenCheck", Args({"Відділ 1"})).value("hr"), kOk);
    // The 16-bit arguments reach the device cut: 65537 is 1, 65541 is 5.
    const QJsonObject cut = till.Call("FiscalLine", Args({"Молоко", 1500, 1000, 65537, 1, 0, 0}));
    const QJsonObject plain = till.Call("FiscalLine", Args({"Молоко", 1500, 1000, 1, 1, 0, 0}));
    // Whole objects are compared, so an extra field, such as a reason, would fail this too. Each
    // line answers 1500, and the two together make the 3000 expected from the check sum, the
    // closing and the register's sales.
    EXPECT_EQ(cut, (QJsonObject{{"hr", kOk}, {"hrName", "S_OK"}, {"value", 1500}}));
    EXPECT_EQ(plain, cut);
    EXPECT_EQ(till.Call("GetCheckSum").value("value"), 3000);
    const QJsonObject closed = till.Call("CloseCheck");
    EXPECT_EQ(closed.value("hr"), kOk);
    EXPECT_EQ(closed.value("value"), 3000);
    const QJsonObject result = till.Call("GetCheckResult");
    EXPECT_EQ(result.value("hr"), kOk);
    EXPECT_FALSE(result.value("value").toString().isEmpty());
    EXPECT_EQ(till.Call("Feed", Args({65541})).value("hr"), kOk);
    EXPECT_EQ(till.Call("Feed", Args({5})).value("hr"), kOk);

    // Read before the second check below, whose FiscalLine would add a third FISC line. Equal
    // lines on the wire show that the cut argument and the plain one are the same to the device.
    const std::vector<std::string> lines = sim3_.HeardStartingWith("FISC");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], lines[1]);
    EXPECT_NE(lines[0].find("Молоко"), std::string::npos) << "UTF-8 in, the device's code page out";
    const std::vector<std::string> feeds = sim3_.HeardStartingWith("FEED");
    ASSERT_EQ(feeds.size(), 2u);
    EXPECT_EQ(feeds[0], feeds[1]);
    EXPECT_EQ(feeds[1], "FEED5");

    kv5sim::test::ControlClient control(sim3_.ControlPath());
    EXPECT_EQ(test::SimRegisters(control)["sales"], 3000);

    // A check the device refuses to close: the total reports it, the status says S_OK.
    EXPECT_EQ(till.Call("OpenCheck", Args({"Відділ 1"})).value("hr"), kOk);
    EXPECT_EQ(till.Call("FiscalLine", Args({"Хліб", 1000, 2000, 1, 1, 0, 0})).value("hr"), kOk);
    // Armed only now, because it applies to the next command: set before FiscalLine, it would
    // refuse that line instead of the closing.
    EXPECT_EQ(control.ask("next SOFTCHECK").rfind("OK", 0), 0u);
    const QJsonObject refused = till.Call("CloseCheck", {}, kDeviceBound);
    EXPECT_EQ(refused.value("hr"), kOk);
    // The negative total is the only sign of the refusal here; a client that looks at hr alone
    // would take the check as closed.
    EXPECT_LT(refused.value("value").toInteger(), 0);
    EXPECT_EQ(till.Call("AbortCheck").value("hr"), kOk);
}

TEST_F(ManagerTest, TwoClientsOfOnePortShareOneLoginAndTheLock) {
    StartManager();
    Till first = NewTill();
    Till second = NewTill();
    ASSERT_EQ(first.Init(3, "Kasa 1").value("hr"), kOk);
    ASSERT_EQ(second.Init(3, "Kasa 2").value("hr"), kOk);
    EXPECT_EQ(sim3_.HeardStartingWith("UPAS").size(), 1u) << "one login on the wire";

    ASSERT_EQ(first.Call("LockPrinter", Args({1000})).value("hr"), kOk);
    EXPECT_EQ(second.Call("LockPrinter", Args({0})).value("hr"), kSynchTimeout);
    // The holder's unlock is served while the second one waits for the lock.
    const int waiting = second.Send("LockPrinter", Args({3000}));
    EXPECT_EQ(first.Call("UnlockPrinter").value("hr"), kOk);
    const QJsonObject taken = second.client->Next(kDeviceBound).value_or(QJsonObject());
    // Next hands over whichever message comes first, so the id ties this answer to the LockPrinter
    // left waiting.
    EXPECT_EQ(taken.value("id"), waiting);
    EXPECT_EQ(taken.value("result").toObject().value("hr"), kOk);
}

TEST_F(ManagerTest, ASilentDeviceHoldsUpOnlyItsOwnPort) {
    sim4_ = std::make_unique<test::SimProcess>();
    ASSERT_TRUE(sim4_->WaitReady());
    StartManager();
    Till onThree = NewTill();
    Till onFour = NewTill();
    ASSERT_EQ(onThree.Init(3).value("hr"), kOk);
    ASSERT_EQ(onFour.Init(4).value("hr"), kOk);

    kv5sim::test::ControlClient control4(sim4_->ControlPath());
    // Silenced after both Inits, since a login needs the device's answers.
    ASSERT_EQ(control4.ask("silent on").rfind("OK", 0), 0u);
    const int stuck = onFour.Send("GetPrinterTime");
    // Once the device has heard GETD, port 4's call is really under way; without this wait the
    // calls on port 3 could finish before it began and prove nothing.
    ASSERT_TRUE(test::WaitUntil([&] { return !sim4_->HeardStartingWith("GETD").empty(); }));

    // Port 3 answers, device calls included, while port 4 waits for its silent device.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(onThree.Call("GetPortNumber").value("value"), 3);
        EXPECT_EQ(onThree.Call("GetPrinterTime").value("hr"), kOk);
    }
    // This holds only while the rounds above take less time than port 4's call needs to give up on
    // its device.
    EXPECT_FALSE(onFour.client->HasMessage()) << "port 4's call is still pending";

    const QJsonObject late = onFour.client->Next(kDeviceBound).value_or(QJsonObject());
    EXPECT_EQ(late.value("id"), stuck);
    EXPECT_EQ(late.value("result").toObject().value("hr"), kFail);
}

TEST_F(ManagerTest, ADisconnectMidCallReleasesTheObjectAndTheNextInitLogsInAfresh) {
    StartManager();
    {
        Till gone = NewTill();
        ASSERT_EQ(gone.Init(3).value("hr"), kOk);
        kv5sim::test::ControlClient control(sim3_.ControlPath());
        ASSERT_EQ(control.ask("silent on").rfind("OK", 0), 0u);
        gone.Send("GetPrinterTime");
        ASSERT_TRUE(test::WaitUntil([&] { return !sim3_.HeardStartingWith("GETD").empty(); }));
        // The client goes while the device is still silent, so the call is caught unfinished. Only
        // then may the device answer again, which the login further down needs.
        gone.client->Abort();
        ASSERT_EQ(control.ask("silent off").rfind("OK", 0), 0u);
    }
    // The call runs to its end on the port's strand; then the object goes, and with it,
    // being the port's last client, the port and its engine.
    ASSERT_TRUE(test::WaitUntil([&] { return EnginesEnded(3) == 1; }, kDeviceBound));

    // Made only after the old engine has ended: an Init that came sooner could join the port still
    // open and share its login, and the count of UPAS below would stay at 1 instead of 2.
    Till next = NewTill();
    EXPECT_EQ(next.Init(3).value("hr"), kOk);
    EXPECT_EQ(sim3_.HeardStartingWith("UPAS").size(), 2u) << "a login of its own";
    EXPECT_EQ(next.Call("GetPrinterTime").value("hr"), kOk);
}

}  // namespace
}  // namespace kv5
