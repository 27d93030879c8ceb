/*
 * Drives a CKV5Core over a pseudo-terminal: the engine opens the slave end by its path, and the
 * tests play the device at the master end. Outgoing text is read back from the master as raw frame
 * bytes; bytes written to the master go through the engine's receive thread into its message
 * queue, from which Next takes them. The port is opened before that thread starts, and where a
 * test closes it, the thread is stopped first. The check of SerialPort::LineSettings needs no
 * port.
 */
#include <gtest/gtest.h>
#include <termios.h>

#include <chrono>
#include <string>
#include <vector>

#include "kv5_core.h"
#include "pty_pair.h"
#include "recording_log.h"
#include "test_settings.h"

namespace kv5 {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

// Waits for the next queued message and takes it; "<none>" when none comes in time.
std::string Next(CKV5Core& engine, std::chrono::milliseconds bound = 5s) {
    const std::string text = engine.GetNextPendingMessage(static_cast<long>(bound.count()));
    return text.empty() ? "<none>" : text;
}

class EnginePortTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(pty.Ok()); }

    // Call through ASSERT_NO_FATAL_FAILURE.
    void Open() {
        // A failed ASSERT returns from Open alone, not from the test, which would then run on
        // without a working port.
        ASSERT_TRUE(engine.OpenPort(pty.SlavePath()));
        ASSERT_TRUE(engine.StartReceiveThread());
    }

    test::PtyPair pty;
    test::RecordingLog log;
    // Declared last, so it is destroyed first, while the log it was given a pointer to and the pty
    // still exist.
    CKV5Core engine{test::QuietSettings(), 1, nullptr, &log};
};

TEST_F(EnginePortTest, OpenAppliesTheDeviceLineSettings) {
    ASSERT_NO_FATAL_FAILURE(Open());
    termios tio{};
    ASSERT_EQ(::tcgetattr(pty.Slave(), &tio), 0);
    // CSIZE covers more than one bit, so the masked value is compared whole; CS7 shares a bit with
    // CS8 and would pass a plain bit test.
    EXPECT_EQ(tio.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_TRUE(tio.c_cflag & CSTOPB);  // a pty keeps no parity bit: see the next test
    EXPECT_FALSE(tio.c_cflag & CRTSCTS);
    EXPECT_TRUE(tio.c_iflag & INPCK);
    EXPECT_FALSE(tio.c_iflag & (IXON | IXOFF | ISTRIP | PARMRK));
    EXPECT_FALSE(tio.c_lflag & (ICANON | ECHO | ISIG));
    EXPECT_FALSE(tio.c_oflag & OPOST);
    EXPECT_EQ(::cfgetospeed(&tio), static_cast<speed_t>(B115200));
    EXPECT_TRUE(log.WaitFor("OpenPport: PortName = " + pty.SlavePath(), 0ms));
}

TEST(LineSettingsTest, AreEightDataBitsEvenParityTwoStopBitsRaw) {
    termios cooked{};
    // Starts from the opposite of what is wanted: from an all-zero termios the EXPECT_FALSE checks
    // below would pass by themselves.
    cooked.c_cflag = CS7 | PARODD | CRTSCTS | HUPCL;
    cooked.c_iflag = IXON | IXOFF | ISTRIP | ICRNL | PARMRK | IGNPAR;
    cooked.c_lflag = ICANON | ECHO | ISIG;
    cooked.c_oflag = OPOST | ONLCR;
    const termios tio = SerialPort::LineSettings(cooked, 115200);
    EXPECT_EQ(tio.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_TRUE(tio.c_cflag & PARENB);
    EXPECT_FALSE(tio.c_cflag & PARODD);
    EXPECT_TRUE(tio.c_cflag & CSTOPB);
    EXPECT_TRUE(tio.c_cflag & CREAD);
    EXPECT_FALSE(tio.c_cflag & (CRTSCTS | HUPCL));
    // With INPCK set and both IGNPAR and PARMRK clear, a byte with wrong parity is read as a zero
    // byte, neither dropped nor marked.
    EXPECT_TRUE(tio.c_iflag & INPCK);
    EXPECT_FALSE(tio.c_iflag & (IXON | IXOFF | ISTRIP | ICRNL | PARMRK | IGNPAR));
    EXPECT_FALSE(tio.c_lflag & (ICANON | ECHO | ISIG));
    EXPECT_FALSE(tio.c_oflag & OPOST);
    EXPECT_EQ(tio.c_cc[VMIN], 0);
    EXPECT_EQ(::cfgetispeed(&tio), static_cast<speed_t>(B115200));
    EXPECT_EQ(::cfgetospeed(&tio), static_cast<speed_t>(B115200));
}

TEST_F(EnginePortTest, ConfiguredSpeedIsUsed) {
    EngineSettings settings = test::QuietSettings();
    settings.baudRate = 57600;
    CKV5Core slow(settings, 1, nullptr, &log);
    ASSERT_TRUE(slow.OpenPort(pty.SlavePath()));
    termios tio{};
    ASSERT_EQ(::tcgetattr(pty.Slave(), &tio), 0);
    EXPECT_EQ(::cfgetispeed(&tio), static_cast<speed_t>(B57600));
    EXPECT_TRUE(slow.SetBaudRate(115200));
    ASSERT_EQ(::tcgetattr(pty.Slave(), &tio), 0);
    EXPECT_EQ(::cfgetospeed(&tio), static_cast<speed_t>(B115200));
}

TEST_F(EnginePortTest, PortsThatCannotBeUsedAreRefusedWithAReason) {
    struct Case {
        std::string path;
        std::string reason;
    };
    // /dev/null can be opened but is no terminal, and /tmp is a directory, so the refusals have
    // different causes.
    const Case cases[] = {
        {"/dev/does-not-exist-kv5", "No such file"},
        {"/dev/null", "is not a terminal"},
        {"/tmp", "cannot open"},
    };
    for (const Case& c : cases) {
        CKV5Core other(test::QuietSettings(), 1, nullptr, &log);
        EXPECT_FALSE(other.OpenPort(c.path)) << c.path;
        EXPECT_FALSE(other.IsPortOpen());
        EXPECT_TRUE(log.WaitFor("ERROR: Cannot open port " + c.path, 0ms)) << c.path;
        EXPECT_TRUE(log.WaitFor(c.reason, 0ms)) << c.reason;
    }
}

TEST_F(EnginePortTest, APortHeldByAnotherEngineIsRefused) {
    ASSERT_NO_FATAL_FAILURE(Open());
    CKV5Core second(test::QuietSettings(), 1, nullptr, &log);
    EXPECT_FALSE(second.OpenPort(pty.SlavePath()));
    EXPECT_TRUE(log.WaitFor("in use by another program", 0ms) ||
                log.WaitFor("Device or resource busy", 0ms));
    engine.StopReceiveThread();
    engine.ClosePort();
    EXPECT_TRUE(second.OpenPort(pty.SlavePath())) << "released on close";
}

TEST_F(EnginePortTest, SendWritesOneFrameAndLogsIt) {
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_TRUE(engine.SendToPrinter("CANC"));
    // The 4 bytes of text travel with 5 more, hence 9. The byte before 0xFE is the text's length
    // plus one: 0x05 here, 0x01 for the empty text below.
    EXPECT_EQ(pty.Read(9), (Bytes{0xFD, 0x43, 0x41, 0x4E, 0x43, 0x05, 0xFE, 0x00, 0x27}));
    EXPECT_EQ(log.Count(">>> To Printer >>>CANC"), 1u);

    ASSERT_TRUE(engine.SendToPrinter(""));
    EXPECT_EQ(pty.Read(5), (Bytes{0xFD, 0x01, 0xFE, 0x00, 0xDA}));
    EXPECT_EQ(log.Count(">>> To Printer >>>"), 1u) << "the empty message writes no log line";

    ASSERT_TRUE(engine.WriteProbeByte());
    EXPECT_EQ(pty.Read(1), Bytes{0x55});
}

TEST_F(EnginePortTest, OverlongMessageIsRefusedAndNothingIsWritten) {
    ASSERT_NO_FATAL_FAILURE(Open());
    EXPECT_FALSE(engine.SendToPrinter(std::string(1024, 'A')));
    EXPECT_TRUE(log.WaitFor("too long", 0ms));
    EXPECT_TRUE(pty.Read(1, 50ms).empty());
}

TEST_F(EnginePortTest, ReceivedFramesReachTheQueueInOrder) {
    ASSERT_NO_FATAL_FAILURE(Open());
    // The 0x31 stands before the start byte 0xFD, so it belongs to no frame and must not show up
    // in the text.
    ASSERT_TRUE(pty.Write({0x31, 0xFD, 0x52, 0x45, 0x41, 0x44, 0x59, 0x06, 0xFE, 0x00, 0xAF}));
    EXPECT_EQ(Next(engine), "READY");

    // A frame split across two writes, then two frames in one write.
    ASSERT_TRUE(pty.Write({0xFD, 0x52, 0x45}));
    ASSERT_TRUE(pty.Write({0x41, 0x44, 0x59, 0x06, 0xFE, 0x00, 0xAF}));
    ASSERT_TRUE(pty.Write(
        {0xFD, 0x4F, 0x4B, 0x03, 0xFE, 0x00, 0x12, 0xFD, 0x4E, 0x4F, 0x03, 0xFE, 0x00, 0x13}));
    EXPECT_EQ(Next(engine), "READY");
    EXPECT_EQ(Next(engine), "OK");
    EXPECT_EQ(Next(engine), "NO");
    // NO is the last message and its log line may come after it is queued, so this check waits.
    EXPECT_TRUE(log.WaitFor("<< From Printer <<NO"));
}

TEST_F(EnginePortTest, StopEndsAnIdleReceiveThread) {
    ASSERT_NO_FATAL_FAILURE(Open());
    engine.StopReceiveThread();  // no byte ever arrived: the stop event alone must end it
    engine.ClosePort();
    EXPECT_FALSE(engine.IsPortOpen());
    // and the engine can start again on the same port
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_TRUE(pty.Write({0xFD, 0x4F, 0x4B, 0x03, 0xFE, 0x00, 0x12}));
    EXPECT_EQ(Next(engine), "OK");
}

TEST_F(EnginePortTest, AVanishedLineIsLoggedOnceAndStopStillWorks) {
    ASSERT_NO_FATAL_FAILURE(Open());
    pty.CloseMaster();
    EXPECT_TRUE(log.WaitFor("ERROR: Printer channel error:  CE_IOE"));
    engine.StopReceiveThread();
    // Counted after the stop, so that repeats logged up to then are included; a thread that kept
    // reporting the same error would leave more than one.
    EXPECT_EQ(log.Count("CE_IOE"), 1u);
}

TEST_F(EnginePortTest, AnUnendedFloodIsDiscardedAndTheLineRecovers) {
    ASSERT_NO_FATAL_FAILURE(Open());
    // One start byte, then 4999 times 'x', which is neither marker: 5000 bytes without 0xFE, 904
    // more than the 4096 in the log text.
    Bytes flood(5000, 'x');
    flood[0] = 0xFD;
    ASSERT_TRUE(pty.Write(flood));
    EXPECT_TRUE(log.WaitFor("4096 bytes without an end marker"));
    // The leading 0xFE is the end marker the flood lacked; the OK frame right behind it must come
    // through whole.
    ASSERT_TRUE(pty.Write({0xFE, 0xFD, 0x4F, 0x4B, 0x03, 0xFE, 0x00, 0x12}));
    EXPECT_EQ(Next(engine), "OK");
}

}  // namespace
}  // namespace kv5
