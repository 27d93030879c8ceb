// Runs the real korvel-sim binary and talks to it the way the engine and test scripts
// do: through the link path and the control socket.
#include <signal.h>
#include <sys/stat.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "control_client.h"
#include "fields.h"
#include "frame_checksum.h"
#include "host_line.h"
#include "sim_process.h"
#include "temp_folder.h"
#include "wait_until.h"

namespace kv5sim::test {
namespace {

using kv5::test::SimProcess;
using kv5::test::TempFolder;
using kv5::test::WaitUntil;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// Frames written out byte by byte, independent of the simulator's writer.
const Bytes kReady{0xFD, 0x52, 0x45, 0x41, 0x44, 0x59, 0x06, 0xFE, 0x00, 0xAF};
// Ten message characters, SOFTCOMMAN, then 0x0B: the length byte holds the message length plus
// one. This is the reply the tests expect for a command the model does not know.
const Bytes kSoftCommand{0xFD, 0x53, 0x4F, 0x46, 0x54, 0x43, 0x4F, 0x4D,
                         0x4D, 0x41, 0x4E, 0x0B, 0xFE, 0x00, 0x8D};
const Bytes kDone{0xFD, 0x44, 0x4F, 0x4E, 0x45, 0x05, 0xFE, 0x00, 0x97};
const Bytes kConf{0xFD, 0x43, 0x4F, 0x4E, 0x46, 0x05, 0xFE, 0x00, 0x22};
const Bytes kCanc{0xFD, 0x43, 0x41, 0x4E, 0x43, 0x05, 0xFE, 0x00, 0x27};
// "XXXX", a command no model knows.
const Bytes kUnknown{0xFD, 0x58, 0x58, 0x58, 0x58, 0x05, 0xFE, 0x00, 0x9E};
// The mnemonic PPMD plus one data character, so the length byte is 5 + 1 = 6. A reply set for PPMD
// on the control socket answers this frame although its message goes on past the four letters.
const Bytes kPpmd1{0xFD, 0x50, 0x50, 0x4D, 0x44, 0x31, 0x06, 0xFE, 0x00, 0x9C};
const Bytes kUpas{0xFD, 0x55, 0x50, 0x41, 0x53, 0x05, 0xFE, 0x00, 0x05};
// The probe is one bare byte with no frame around it. Status counts it under probes=, apart from
// the frames counted by received=, and the waits below depend on that split.
const Bytes kProbe{0x55};
// "Касир" in code page 866.
const std::string kCashier = "\x8A\xA0\xE1\xA8\xE0";

// Frames beyond the worked examples above, with the check byte the writer's tests pin.
Bytes frameOf(const std::string& message) {
    // Builds FD, message, length byte, FE, 00, check. The message must already be in code page
    // 866, since its bytes are copied as they stand.
    Bytes frame(message.begin(), message.end());
    frame.insert(frame.begin(), 0xFD);
    // One more than the message length, cut to eight bits: five characters give 6, while 268 give
    // 269 & 0xFF = 13.
    frame.push_back(static_cast<std::uint8_t>((message.size() + 1) & 0xFF));
    frame.push_back(0xFE);
    // The check has to be taken here, while the frame ends at FE: it covers FD through FE and
    // leaves out the 00 that is pushed next. Moving this below the push would change its value.
    const std::uint8_t check = FrameChecksum::of(frame);
    frame.push_back(0x00);
    frame.push_back(check);
    return frame;
}

bool exists(const std::string& path) {
    struct stat info {};
    // lstat looks at the link itself, where stat would follow it. A link left behind after its
    // terminal has gone therefore still counts as existing, which is what the clean-up tests must
    // detect.
    return lstat(path.c_str(), &info) == 0;
}

std::string today() {
    // Local time, in the YYYYMMDD form that the CONF reply carries. The 16-character buffer holds
    // the eight digits and the terminating zero.
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    localtime_r(&now, &parts);
    char text[16];
    std::strftime(text, sizeof text, "%Y%m%d", &parts);
    return text;
}

// Checks a frame the way a careful host would and gives its message, still in cp866.
std::string messageOf(const Bytes& frame) {
    // Five bytes are framing: FD, length, FE, 00 and check. Without this guard the unsigned
    // subtraction below would wrap on a shorter frame and the indexes would run far outside it.
    if (frame.size() < 5) {
        ADD_FAILURE() << "frame of " << frame.size() << " bytes";
        return {};
    }
    const std::size_t n = frame.size() - 5;
    EXPECT_EQ(frame[0], 0xFD);
    EXPECT_EQ(frame[n + 1], (n + 1) & 0xFF) << "length byte";
    EXPECT_EQ(frame[n + 2], 0xFE);
    EXPECT_EQ(frame[n + 3], 0x00);
    // The first n + 3 bytes are FD, the n message characters, the length byte and FE, the same
    // span frameOf sums. A mismatch fails the test but does not stop it, and the message is still
    // returned.
    EXPECT_EQ(frame[n + 4], FrameChecksum::of(std::span(frame).first(n + 3))) << "check byte";
    return std::string(frame.begin() + 1, frame.begin() + 1 + static_cast<long>(n));
}

// Gives each test its own temporary folder, which holds the link, the control socket, the log and
// the captured stderr, so tests share no state. The simulator is not running until a test calls
// start or launch.
class SimProcessTest : public ::testing::Test {
protected:
    std::string link() const { return dir.PathOf("tty"); }
    std::string socket() const { return dir.PathOf("control"); }
    std::string logText() const { return dir.Read("sim.log"); }
    std::string errors() const { return dir.Read("stderr"); }

    // Starts the process without waiting for the link. Tests that expect start-up to fail use this
    // directly and then wait for the exit, because for them no link will appear.
    void launch(const std::vector<std::string>& extra) {
        sim = std::make_unique<SimProcess>(dir, extra);
    }

    // Starts the simulator and waits until the link says it is ready.
    void start(const std::vector<std::string>& extra = {}) {
        // On a second call the new process is constructed before the assignment destroys the old
        // one. A test that restarts the simulator must therefore have waited for the first one to
        // exit.
        launch(extra);
        ASSERT_TRUE(sim->WaitReady()) << "no link appeared: " << errors();
        line = std::make_unique<HostLine>(link());
        control = std::make_unique<ControlClient>(socket());
    }

    // The simulator has dealt with everything the host sent once status shows it, and
    // any answer would be on the line by then.
    void waitForStatus(const std::string& field) {
        // The last answer is kept outside the lambda so that a timeout can show where the status
        // stuck.
        std::string last;
        EXPECT_TRUE(WaitUntil([&] {
            last = control->ask("status");
            // The spaces on both sides make the match exact: without them received=1 would also
            // match received=10. They also mean a field can be awaited only if another follows it
            // in the status line.
            return last.find(" " + field + " ") != std::string::npos;
        })) << "status stayed at: "
            << last;
    }

    // Members are destroyed in reverse order: the control client and the host's line go first,
    // then the process, and the folder they all use goes last. Keep dir declared first.
    TempFolder dir{"korvel-sim"};
    std::unique_ptr<SimProcess> sim;
    std::unique_ptr<HostLine> line;
    std::unique_ptr<ControlClient> control;
};

TEST_F(SimProcessTest, AnswersProbeAndConfiguration) {
    start();
    line->write(kProbe);
    EXPECT_EQ(line->readFrames(1), std::vector<Bytes>{kReady});

    line->write(kConf);
    const std::vector<Bytes> frames = line->readFrames(2);
    ASSERT_EQ(frames.size(), 2u);
    const std::string reply = messageOf(frames[0]);
    // The four-letter mnemonic and 160 characters of data. The offsets below count from the start
    // of the message, so they include the mnemonic.
    ASSERT_EQ(reply.size(), 164u);
    EXPECT_EQ(reply.substr(0, 4), "CONF");
    EXPECT_EQ(reply.substr(60, 8), today());
    EXPECT_EQ(reply.substr(74, 1), "\x01") << "the key position's bit after CONF";
    // On the line ГРН is the three code page 866 bytes 83 90 8D, while the log, checked further
    // down, has the same text in UTF-8.
    EXPECT_EQ(reply.substr(148, 4), "2\x83\x90\x8D") << "decimals and ГРН in code page 866";
    EXPECT_EQ(reply.substr(4, 10), "6200000001");
    EXPECT_EQ(reply.substr(152, 12), "DVHN20090520");
    EXPECT_EQ(frames[1], kReady);

    EXPECT_THAT(logText(), HasSubstr("RX CONF\n"));
    EXPECT_THAT(logText(), HasSubstr("ГРН"));
}

TEST_F(SimProcessTest, ControlSocketSteersTheAnswers) {
    start();
    EXPECT_EQ(control->ask("ping"), "OK pong");
    EXPECT_THAT(control->ask("reply PPMD = DONE | READY"), StartsWith("OK"));
    line->write(kPpmd1);
    // The bar in the reply text separates frames, so one command brings two replies.
    EXPECT_EQ(line->readFrames(2), (std::vector<Bytes>{kDone, kReady}));

    EXPECT_THAT(control->ask("unreply PPMD"), StartsWith("OK"));
    line->write(kPpmd1);
    EXPECT_EQ(line->readFrames(1), std::vector<Bytes>{kReady}) << "the model's own answer";

    EXPECT_EQ(control->ask("silent on"), "OK silent on");
    line->write(kProbe);
    line->write(kCanc);
    // Silence can only be tested once the simulator is known to have read the input. CANC was
    // written after the probe, so when the count shows it, the probe has been dealt with too.
    waitForStatus("received=3");
    EXPECT_FALSE(line->hasInput()) << "answered while silent";
    // Received counts the two PPMD1 frames and CANC. Sent counts DONE and READY from the override
    // and READY from the model, and stays at 3 because the two silent inputs produced no frame.
    EXPECT_THAT(control->ask("status"),
                StartsWith("OK received=3 bad=0 sent=3 probes=1 junk=0 silent=on model=KV-620 "));

    EXPECT_EQ(control->ask("silent off"), "OK silent off");
    line->write(kProbe);
    EXPECT_EQ(line->readFrames(1), std::vector<Bytes>{kReady});
}

TEST_F(SimProcessTest, BadFrameIsLoggedCountedAndNotAnswered) {
    start();
    // CANC with 7A in place of its proper check byte 27; everything else in the frame is well
    // formed, so the check alone causes the rejection.
    line->write({0xFD, 0x43, 0x41, 0x4E, 0x43, 0x05, 0xFE, 0x00, 0x7A});
    waitForStatus("bad=1");
    EXPECT_FALSE(line->hasInput()) << "a bad frame was answered";
    EXPECT_THAT(logText(),
                HasSubstr("BAD FRAME check byte 7A, expected 27: FD 43 41 4E 43 05 FE 00 7A\n"));

    line->write(kCanc);
    EXPECT_EQ(line->readFrames(1), std::vector<Bytes>{kReady});
    // The bad frame is counted under bad and not under received, so CANC is the first received
    // frame, and its READY is the first one sent.
    EXPECT_THAT(control->ask("status"), StartsWith("OK received=1 bad=1 sent=1 "));
}

TEST_F(SimProcessTest, SendPushesAFrameInCodePage866) {
    start();
    EXPECT_EQ(control->ask("send ЗМІНА"), "OK sent");
    const std::vector<Bytes> frames = line->readFrames(1);
    ASSERT_EQ(frames.size(), 1u);
    // Code page 866 has no Ukrainian І, so the letter goes out as the Latin I, and the log line
    // below shows the text with that substitution. Compare these strings by bytes, since the two
    // letters look alike.
    EXPECT_EQ(messageOf(frames[0]), "\x87\x8CI\x8D\x80");
    // The euro sign has no place in the code page and no substitute, so the command is refused
    // with an error.
    EXPECT_THAT(control->ask("send 5 €"), StartsWith("ERR "));
    EXPECT_THAT(logText(), HasSubstr("TX ЗМIНА\n"));
}

TEST_F(SimProcessTest, RawPutsBytesOnTheLineUnframedAndUnchecked) {
    start();
    EXPECT_EQ(control->ask("raw FD 41 42 03 FE 00 99"), "OK sent 7 bytes");
    // readFrames splits the input at the frame marks without verifying the check byte, so these
    // bytes come back exactly as they were given to raw.
    EXPECT_EQ(line->readFrames(1),
              (std::vector<Bytes>{{0xFD, 0x41, 0x42, 0x03, 0xFE, 0x00, 0x99}}));
    EXPECT_THAT(logText(), HasSubstr("TX RAW FD 41 42 03 FE 00 99\n"));
}

TEST_F(SimProcessTest, HostMayCloseAndReopenTheLine) {
    start();
    for (int round = 0; round < 3; ++round) {
        // The reset must come first. Assignment alone would construct the new HostLine before
        // destroying the old one, and the line would at no time be without a host.
        line.reset();
        line = std::make_unique<HostLine>(link());
        line->write(kProbe);
        EXPECT_EQ(line->readFrames(1), std::vector<Bytes>{kReady}) << "round " << round;
    }
    EXPECT_TRUE(sim->Running());
}

TEST_F(SimProcessTest, ControlSurvivesMisbehavingClients) {
    start();
    ControlClient garbage(socket());
    // The explicit length of 9 is needed because the text contains a zero byte; built from the
    // literal alone, the string would end after two characters and lack its newline.
    garbage.write(std::string("\x01\xFF\0 junk\n", 9));
    EXPECT_THAT(garbage.readLine(), StartsWith("ERR unknown command"));

    ControlClient flood(socket());
    // No newline is sent, so the error has to come while the line is still unfinished.
    flood.write(std::string(20000, 'x'));
    EXPECT_THAT(flood.readLine(), StartsWith("ERR line too long"));
    // The first part still belongs to the overlong line and is dropped up to its newline without a
    // second error. The ping after it shows that the client was kept and its input is back in
    // step.
    flood.write("still the long line\nping\n");
    EXPECT_EQ(flood.readLine(), "OK pong");
    // Here the overlong line arrives complete with its newline and the next command behind it. It
    // must give one error, and the ping must not be swallowed with it.
    flood.write(std::string(6000, 'y') + "\nping\n");
    EXPECT_THAT(flood.readLine(), StartsWith("ERR line too long"));
    EXPECT_EQ(flood.readLine(), "OK pong");
    // A line of 4096 characters is still accepted and read as a command, as the different error
    // shows. With the 6000 above, this brackets the limit.
    flood.write(std::string(4096, 'z') + "\n");
    EXPECT_THAT(flood.readLine(), StartsWith("ERR unknown command 'zzz"));

    {
        // Leaves in the middle of a line, with no newline sent. The pings that follow prove that
        // neither the fixture's client nor the earlier garbage client suffers from it.
        ControlClient quitter(socket());
        quitter.write("stat");
    }
    EXPECT_EQ(control->ask("ping"), "OK pong");
    EXPECT_EQ(garbage.ask("ping"), "OK pong");
}

TEST_F(SimProcessTest, ClientsBeyondTheLimitAreTurnedAway) {
    start();
    std::vector<std::unique_ptr<ControlClient>> clients;
    // Counting starts at 1 because the fixture's own control client already holds a place: 15 more
    // make 16. Waiting for each pong makes sure the client has been taken in before the next one
    // connects.
    for (int i = 1; i < 16; ++i) {
        clients.push_back(std::make_unique<ControlClient>(socket()));
        EXPECT_EQ(clients.back()->ask("ping"), "OK pong") << "client " << i;
    }
    ControlClient extra(socket());
    EXPECT_EQ(extra.readLine(), "ERR too many clients");
    EXPECT_EQ(extra.readLine(), "<closed>");

    clients.pop_back();
    // The simulator notices the closed connection in its own time, so an early attempt may still
    // be turned away. Each attempt connects anew, since a refused client is closed.
    EXPECT_TRUE(WaitUntil([&] { return ControlClient(socket()).ask("ping") == "OK pong"; }))
        << "a freed place was not given to a new client";
}

TEST_F(SimProcessTest, RepliesFileOverridesBuiltinsAndStaleLinkIsReplaced) {
    // A dangling link, as an earlier run might leave. It must be replaced, unlike the regular file
    // in RefusesToReplaceARegularFile.
    ASSERT_EQ(symlink("/dev/pts/does-not-exist", link().c_str()), 0);
    // Covers three forms: a comment line, an override that replaces the built-in answer, and an
    // empty right-hand side, which means the command is received but gets no answer.
    dir.Write("replies",
              "# the demo's answers\n"
              "CONF = DONE\n"
              "UPAS =\n");
    start({"--replies", dir.PathOf("replies")});
    line->write(kConf);
    EXPECT_EQ(line->readFrames(1), std::vector<Bytes>{kDone});
    line->write(kUpas);
    waitForStatus("received=2");
    EXPECT_FALSE(line->hasInput()) << "UPAS should have been silenced";
}

TEST_F(SimProcessTest, OnlySpeedAnswersOnceTheHostSwitchesToIt) {
    start({"--only-speed", "57600"});
    line->write(kProbe);
    // Input at the wrong speed is still read and counted; it is the answer that is withheld. That
    // is why the counters can be used to wait before checking for silence.
    waitForStatus("probes=1");
    line->write(kConf);
    waitForStatus("received=1");
    EXPECT_FALSE(line->hasInput()) << "answered at 115200";
    EXPECT_THAT(logText(),
                HasSubstr("NOT HEARD line at 115200 baud, answering only at 57600 baud\n"));
    EXPECT_THAT(control->ask("status"), HasSubstr(" speed=115200 only-speed=57600 "));

    line->setSpeed(B57600);
    line->write(kProbe);
    EXPECT_EQ(line->readFrames(1), std::vector<Bytes>{kReady});
    EXPECT_THAT(control->ask("status"), HasSubstr(" speed=57600 only-speed=57600 "));

    // This moves the speed the simulator answers at while the host stays at 57600, so a host that
    // was being heard stops getting answers.
    EXPECT_EQ(control->ask("speed 9600"), "OK answering only at 9600 baud");
    line->write(kProbe);
    // The third probe: the first went unanswered at 115200, the second was answered at 57600, and
    // this one is counted without an answer.
    waitForStatus("probes=3");
    EXPECT_FALSE(line->hasInput()) << "answered at 57600 after the speed moved";
    EXPECT_EQ(control->ask("speed any"), "OK answering at any speed");
    line->setSpeed(B115200);
    line->write(kProbe);
    EXPECT_EQ(line->readFrames(1), std::vector<Bytes>{kReady});
}

TEST_F(SimProcessTest, ProbeReplyIsSetAtStartAndChangedAtRunTime) {
    start({"--probe-reply", "HARDPAPER"});
    line->write(kProbe);
    EXPECT_EQ(line->readFrames(1), std::vector<Bytes>{frameOf("HARDPAPER")});
    line->write(kUnknown);
    EXPECT_EQ(line->readFrames(1), std::vector<Bytes>{kSoftCommand}) << "only the probe changes";

    EXPECT_EQ(control->ask("probe-reply SHUTDOWN"), "OK probe answered SHUTDOWN");
    line->write(kProbe);
    EXPECT_EQ(line->readFrames(1), std::vector<Bytes>{frameOf("SHUTDOWN")});
    // The reply is given in lower case and comes back as READY, so the control command raises it
    // to capitals.
    EXPECT_EQ(control->ask("probe-reply ready"), "OK probe answered READY");
    line->write(kProbe);
    EXPECT_EQ(line->readFrames(1), std::vector<Bytes>{kReady});
}

TEST_F(SimProcessTest, SilentAfterLoginAnswersTheLoginThenNothing) {
    start({"--silent-after-login", "--password", "5827"});
    line->write(kProbe);
    EXPECT_EQ(line->readFrames(1), std::vector<Bytes>{kReady});
    // A wrong password is refused and does not count as a login, so the simulator goes on
    // answering and the next attempt gets its reply.
    line->write(frameOf("UPAS0000000000" + kCashier));
    EXPECT_EQ(line->readFrames(1), std::vector<Bytes>{frameOf("SOFTUPAS")});
    // The password field is ten characters wide. The four-digit password is filled up with six
    // spaces, so that the cashier's name starts at the same position as in the refused attempt
    // above.
    line->write(frameOf("UPAS5827      " + kCashier));
    EXPECT_EQ(line->readFrames(1), std::vector<Bytes>{kReady});

    line->write(kConf);
    line->write(kProbe);
    // Both waits are needed because CONF and the probe go to different counters. Received reaches
    // 3 with the two UPAS frames and CONF; probes reaches 2 with the one before the login and this
    // one.
    waitForStatus("probes=2");
    waitForStatus("received=3");
    EXPECT_FALSE(line->hasInput()) << "answered after the login";
    EXPECT_THAT(control->ask("status"), HasSubstr(" login=yes silent-after-login=tripped "));

    EXPECT_EQ(control->ask("silent-after-login off"), "OK silent-after-login off");
    line->write(kProbe);
    EXPECT_EQ(line->readFrames(1), std::vector<Bytes>{kReady});
}

TEST_F(SimProcessTest, NextGivesQueuedOneShotRepliesToTheFollowingCommands) {
    start();
    EXPECT_EQ(control->ask("next HARDPAPER"), "OK next command gets 1 reply, 1 queued");
    // With no reply text the queued entry stands for silence. It still takes a place in the queue
    // and uses up one command.
    EXPECT_EQ(control->ask("next"), "OK next command gets no answer, 2 queued");
    line->write(kProbe);
    // A probe must leave the queue alone, otherwise HARDPAPER would be spent here and CONF below
    // would get the silent entry.
    EXPECT_EQ(line->readFrames(1), std::vector<Bytes>{kReady}) << "the probe took a reply";
    line->write(kConf);
    EXPECT_EQ(line->readFrames(1), std::vector<Bytes>{frameOf("HARDPAPER")});
    line->write(kCanc);
    waitForStatus("received=2");
    EXPECT_FALSE(line->hasInput()) << "the empty one-shot reply was not silence";
    EXPECT_THAT(control->ask("status"), HasSubstr(" next=0 "));
    line->write(kUnknown);
    // Both entries are used up, so the usual answer for an unknown command is back.
    EXPECT_EQ(line->readFrames(1), std::vector<Bytes>{kSoftCommand});
}

TEST_F(SimProcessTest, PasswordsNeverReachTheLog) {
    start({"--model", "class7", "--password", "7315046289"});
    line->write(frameOf("UPAS7315046289" + kCashier));
    EXPECT_EQ(line->readFrames(1), std::vector<Bytes>{kReady});
    line->write(frameOf("SVSL26394"));
    // The digit after SVSL selects the mode and stays readable in the log, while the four password
    // characters after it are masked.
    EXPECT_EQ(line->readFrames(1), std::vector<Bytes>{kReady});
    Bytes bad = frameOf("UPAS7315046289");
    // Flipping all eight bits guarantees a wrong check byte whatever the right one is. The frame
    // then takes the bad-frame path, which logs a hex dump instead of the text.
    bad.back() ^= 0xFF;
    line->write(bad);
    waitForStatus("bad=1");

    const std::string log = logText();
    EXPECT_THAT(log, HasSubstr("RX UPAS**********Касир\n"));
    EXPECT_THAT(log, HasSubstr("RX SVSL2****\n"));
    EXPECT_THAT(log, HasSubstr("BAD FRAME check byte "));
    // The dump must be masked as well: after the four bytes of UPAS come ten 2A, the code of the
    // asterisk. The length byte 0F is the 14 message characters plus one.
    EXPECT_THAT(log, HasSubstr(": FD 55 50 41 53 2A 2A 2A 2A 2A 2A 2A 2A 2A 2A 0F FE 00 "));
    // Looks for the passwords both as text and as the hex pairs a dump would contain, so a leak in
    // either form fails the test.
    for (const char* secret : {"7315046289", "6394", "37 33 31 35", "36 33 39 34"}) {
        EXPECT_THAT(log, ::testing::Not(HasSubstr(secret))) << log;
    }
}

// A check over the line, in code page 866: 3 × 10.50 at rate А (0x80), 20% included.
const std::string kOpen = "PREP01";
// The rate letter is a string of its own because a hex escape takes in all hex digits that follow:
// "\x8002000" would be read as one oversized character.
const std::string kBreadLine = test::fields(
    {"FISC", "Bread       ", "000003150", "000001050", "00003", "1", "0", "\x80", "02000", "000000",
     "000000", "000000", "000000", "000000", "000000", "000000", "0000"});
const std::string kPayExactly = test::fields(
    {"COMP", "0000003150", "0000000000", "0000000000", "0000000000", "0000000000", "0000003150"});

TEST_F(SimProcessTest, ACheckReachesTheTapeTheRegistersAndTheStateFile) {
    start({"--tape", dir.PathOf("tape"), "--state", dir.PathOf("state")});
    // No command has been sent yet, so this shows that the file is created at start-up and opens
    // with its format version and the model.
    EXPECT_THAT(dir.Read("state"), StartsWith("korvel-sim state\t1\nmodel\tKV-620\n"))
        << "a new state file is written at start";
    line->write(frameOf(kOpen));
    EXPECT_EQ(line->readFrames(1), std::vector<Bytes>{kReady});
    EXPECT_THAT(control->ask("status"), HasSubstr(" check=open "));
    // An open check is saved as the commands that made it. Once the check is closed these entries
    // must be gone, as tested below, or a restart would open it again.
    EXPECT_THAT(dir.Read("state"), HasSubstr("\ncommand\tPREP01\n"));

    line->write(frameOf(kBreadLine));
    EXPECT_EQ(line->readFrames(2), (std::vector<Bytes>{frameOf("FISC0"), kReady}));
    line->write(frameOf(kPayExactly));
    // The first field is the new check's number, the second the 31.50 due. The 525 is the 20% tax
    // contained in the price: 31.50 × 20 / 120 = 5.25.
    EXPECT_EQ(line->readFrames(2), (std::vector<Bytes>{frameOf("COMP"
                                                               "0000000313"
                                                               "0000003150"
                                                               "0000000000"
                                                               "0000000525"
                                                               "0000000000"
                                                               "0000000000"
                                                               "0000000000"
                                                               "0000000000"
                                                               "0000000000"),
                                                       kReady}));

    EXPECT_THAT(control->ask("registers"),
                StartsWith("OK checks=1 last_check=313 last_document=331 cash=3150 "
                           "check_open=no sales=3150 returns=0 "));
    EXPECT_THAT(control->ask("status"), HasSubstr(" check=closed "));
    const std::string tape = dir.Read("tape");
    EXPECT_THAT(tape, HasSubstr("Bread  3 x 10.50 = 31.50  А\n"));
    EXPECT_THAT(tape, HasSubstr("ЧЕК № 313 "));
    EXPECT_THAT(dir.Read("state"), HasSubstr("\nlast_check\t313\n"));
    EXPECT_THAT(dir.Read("state"), Not(HasSubstr("\ncommand\t")));

    line->write(frameOf("HEADShop"));
    EXPECT_EQ(line->readFrames(1), std::vector<Bytes>{kReady});
    EXPECT_THAT(dir.Read("state"), HasSubstr("\nhead\tShop\n")) << "a setting alone is saved too";
}

TEST_F(SimProcessTest, RegistersAndTheOpenCheckSurviveARestart) {
    const std::vector<std::string> args{"--state", dir.PathOf("state"), "--model", "KV-620"};
    start(args);
    // One complete check, then a second one left open with a line on it, so the restart has both
    // closed totals and an unfinished check to restore.
    for (const std::string& command : {kOpen, kBreadLine, kPayExactly, kOpen, kBreadLine}) {
        line->write(frameOf(command));
        // PREP01 is answered by READY alone, the sale line and the payment by a data frame and
        // READY.
        const std::vector<Bytes> frames = line->readFrames(command == kOpen ? 1 : 2);
        ASSERT_FALSE(frames.empty());
        ASSERT_EQ(frames.back(), kReady) << command;
    }
    line.reset();
    control.reset();
    sim->Signal(SIGTERM);
    // The old process must be gone before the next start, because both use the same link, control
    // socket and state file.
    ASSERT_EQ(sim->WaitExit(), 0);

    start(args);
    EXPECT_THAT(control->ask("status"), HasSubstr(" check=open "));
    EXPECT_THAT(control->ask("registers"),
                StartsWith("OK checks=1 last_check=313 last_document=331 cash=3150 "));
    line->write(frameOf("GLCN"));
    EXPECT_EQ(line->readFrames(2),
              (std::vector<Bytes>{frameOf("GLCN0000000313000000033100000000141 00000"), kReady}));
    // The line taken before the restart is still on the check.
    line->write(frameOf(kPayExactly));
    // The payment is the only command sent for this check since the restart. A total of 31.50 can
    // come only from the restored line, and 314 follows on from the saved number.
    const std::vector<Bytes> frames = line->readFrames(2);
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_THAT(messageOf(frames[0]), StartsWith("COMP00000003140000003150"));
    EXPECT_THAT(control->ask("registers"), StartsWith("OK checks=2 last_check=314 "));
}

// Writes a command and gives the messages of the replies, as many as expected.
std::vector<std::string> exchange(HostLine& line, const std::string& command, std::size_t replies) {
    // Each reply goes through messageOf, so the framing is verified on the way. The result is
    // shorter than asked for if the frames do not arrive in time, and its text stays in code page
    // 866.
    line.write(frameOf(command));
    std::vector<std::string> messages;
    for (const Bytes& frame : line.readFrames(replies)) {
        messages.push_back(messageOf(frame));
    }
    return messages;
}

TEST_F(SimProcessTest, ADayItsZReportAndTheNextDaySurviveARestart) {
    const std::vector<std::string> args{"--state", dir.PathOf("state"), "--tape",
                                        dir.PathOf("tape")};
    start(args);
    // A fixed date makes the report's date on the tape predictable and lets the test move on to
    // the next day without waiting.
    EXPECT_EQ(control->ask("clock 2024-03-05 14:07:09"), "OK clock 2024-03-05 14:07:09");
    for (const std::string& command : {kOpen, kBreadLine, kPayExactly}) {
        ASSERT_EQ(exchange(*line, command, command == kOpen ? 1 : 2).back(), "READY") << command;
    }
    EXPECT_EQ(exchange(*line, "CAIOI0000015000", 1), std::vector<std::string>{"READY"});
    EXPECT_EQ(control->ask("key X"), "OK key X");
    EXPECT_EQ(exchange(*line, "ZREP1", 1), std::vector<std::string>{"READY"});
    // With the key at X the ZREP1 report is allowed but NREP is refused; it goes through once the
    // key stands at Z.
    EXPECT_EQ(exchange(*line, "NREP", 1), std::vector<std::string>{"SOFTSLNREP"});
    EXPECT_EQ(control->ask("key Z"), "OK key Z");
    EXPECT_EQ(exchange(*line, "NREP", 1), std::vector<std::string>{"READY"});
    EXPECT_THAT(dir.Read("state"), HasSubstr("\nz_report\t1\t"));

    line.reset();
    control.reset();
    sim->Signal(SIGTERM);
    ASSERT_EQ(sim->WaitExit(), 0);
    start(args);
    EXPECT_THAT(control->ask("status"), HasSubstr(" key=Z "));
    // The day is closed, so its check count is back to 0 while check numbers run on. Cash is 31.50
    // + 150.00 = 181.50. The document number went from 331 to 334 for the cash-in and the two
    // reports; the refused NREP took none.
    EXPECT_THAT(control->ask("registers"),
                StartsWith("OK checks=0 last_check=313 last_document=334 cash=18150 "));
    EXPECT_THAT(control->ask("registers"), HasSubstr(" last_z_report=1 z_report_made=yes "));
    EXPECT_EQ(exchange(*line, "GLCN", 2),
              (std::vector<std::string>{"GLCN0000000313000000033400000000171 10001", "READY"}));

    // Twenty hours after 14:07:09 is 10:07 the next day. The seconds are left out because the
    // clock keeps running. The date also shows that the clock setting came through the restart.
    EXPECT_THAT(control->ask("clock +20"), StartsWith("OK clock 2024-03-06 10:07:"));
    EXPECT_EQ(control->ask("key R"), "OK key R");
    for (const std::string& command : {kOpen, kBreadLine, kPayExactly}) {
        ASSERT_EQ(exchange(*line, command, command == kOpen ? 1 : 2).back(), "READY") << command;
    }
    EXPECT_THAT(control->ask("registers"), StartsWith("OK checks=1 last_check=314 "));
    EXPECT_EQ(control->ask("key X"), "OK key X");
    // Asks for the stored record of the first Z report. The last check on the tape below looks for
    // its number with the date of the first day, although the clock has moved on.
    EXPECT_EQ(exchange(*line, "FIRN00010001", 1), std::vector<std::string>{"READY"});

    const std::string tape = dir.Read("tape");
    EXPECT_THAT(tape, HasSubstr("X-ЗВІТ"));
    EXPECT_THAT(tape, HasSubstr("Z-ЗВІТ № 1\n"));
    EXPECT_THAT(tape, HasSubstr("ЧЕК № 314 "));
    EXPECT_THAT(tape, HasSubstr("\nZ № 1  05.03.2024 "));
}

TEST_F(SimProcessTest, AKeySetAtStartStandsWhateverTheStateFileSays) {
    start({"--state", dir.PathOf("state"), "--key", "P"});
    EXPECT_THAT(control->ask("status"), HasSubstr(" key=P "));
    EXPECT_EQ(exchange(*line, kOpen, 1), std::vector<std::string>{"SOFTSLWORK"});
    // The state file keeps the key position as a number, and P is stored as 8.
    EXPECT_THAT(dir.Read("state"), HasSubstr("\nkey\t8\n"));
}

TEST_F(SimProcessTest, ADayOpenMoreThan24HoursWarnsBeforeReady) {
    start();
    EXPECT_EQ(exchange(*line, kOpen, 1), std::vector<std::string>{"READY"});
    // Cancelling the check does not end the day: the 24 hours run from the first opening, as the
    // overdue status below shows.
    EXPECT_EQ(exchange(*line, "CANC", 1), std::vector<std::string>{"READY"});
    EXPECT_THAT(control->ask("clock +25"), StartsWith("OK clock "));
    EXPECT_THAT(control->ask("status"), HasSubstr(" day=overdue "));
    // The warning comes as an extra frame before READY and the check is still opened, so a host
    // must not take the first frame for the final answer.
    EXPECT_EQ(exchange(*line, kOpen, 2), (std::vector<std::string>{"SOFT24HOUR", "READY"}));
}

TEST_F(SimProcessTest, TheKorvel7ReportsBetweenTwoModeSwitches) {
    start({"--model", "KV-600", "--mode-passwords", "1111,2222,3333"});
    // The digit after SVSL is the mode, and the rest must be that mode's entry in the list of
    // three. This one does not match, so the mode stays as it was and NREP is still refused.
    EXPECT_EQ(exchange(*line, "SVSL26394", 1), std::vector<std::string>{"SOFTPARAM"});
    EXPECT_EQ(exchange(*line, "NREP", 1), std::vector<std::string>{"SOFTSLNREP"});
    EXPECT_EQ(exchange(*line, "SVSL22222", 1), std::vector<std::string>{"READY"});
    EXPECT_THAT(control->ask("status"), HasSubstr(" mode=2 "));
    EXPECT_EQ(exchange(*line, "NREP", 1), std::vector<std::string>{"READY"});
    EXPECT_EQ(exchange(*line, "SVSL11111", 1), std::vector<std::string>{"READY"});
    EXPECT_EQ(exchange(*line, kOpen, 1), std::vector<std::string>{"READY"});
    EXPECT_THAT(logText(), HasSubstr("RX SVSL2****\n"));
    // The log's timestamps are digits too: look for the passwords as they were sent.
    for (const char* sent : {"SVSL26394", "SVSL22222", "SVSL11111"})
        EXPECT_THAT(logText(), Not(HasSubstr(sent)));
}

// The fiscal registers reply is longer than 255 characters; its length byte wraps.
TEST_F(SimProcessTest, TheFiscalRegistersGoOutInOneFrameOf268Characters) {
    start();
    line->write(frameOf("CFIS"));
    const std::vector<Bytes> frames = line->readFrames(2);
    ASSERT_EQ(frames.size(), 2u);
    const std::string reply = messageOf(frames[0]);
    EXPECT_EQ(reply.size(), 268u);
    // The mnemonic and 22 registers of 12 digits, 4 + 264 = 268, all zero because nothing has been
    // sold. The length byte is 269 & 0xFF = 13, so a reader cannot find the end of such a frame
    // from it.
    EXPECT_EQ(reply, "CFIS" + std::string(264, '0'));
    EXPECT_EQ(frames[1], kReady);
}

TEST_F(SimProcessTest, ACorruptStateFileStopsStartUpAndIsKept) {
    // The first two lines are valid, so the failure must be reported for the third, where a number
    // is expected.
    const std::string corrupt = "korvel-sim state\t1\nmodel\tKV-620\nchecks\tmany\n";
    dir.Write("state", corrupt);
    launch({"--state", dir.PathOf("state")});
    EXPECT_EQ(sim->WaitExit(), 1);
    EXPECT_THAT(errors(), HasSubstr("state file " + dir.PathOf("state") +
                                    " is corrupt: line 3: 'many' is not a number"));
    EXPECT_THAT(errors(), HasSubstr("fix or remove it"));
    // The file must be left byte for byte as it was, since it may hold the only record of the
    // registers.
    EXPECT_EQ(dir.Read("state"), corrupt);
    EXPECT_FALSE(exists(link()));
}

// Runs the same shutdown test for each signal number in the list below.
class SimProcessStop : public SimProcessTest, public ::testing::WithParamInterface<int> {};

TEST_P(SimProcessStop, EndsCleanlyAndRemovesLinkAndSocket) {
    start();
    control.reset();
    sim->Signal(GetParam());
    EXPECT_EQ(sim->WaitExit(), 0);
    EXPECT_FALSE(exists(link()));
    EXPECT_FALSE(exists(socket()));
    EXPECT_THAT(logText(), HasSubstr("STOP"));
}

INSTANTIATE_TEST_SUITE_P(Signals, SimProcessStop, ::testing::Values(SIGTERM, SIGINT));

struct StartFailure {
    std::string name;
    std::vector<std::string> args;
    std::string replies;  // written to a replies file passed to the simulator, if not empty
    // The cases expect 2 when the option itself or its number format is rejected, as for --baud
    // and 1s, and 1 when the option is understood but its value or file cannot be used.
    int status;
    std::string message;

    // GoogleTest finds this by argument-dependent lookup and prints the case's name instead of the
    // raw bytes of the struct.
    friend void PrintTo(const StartFailure& c, std::ostream* os) { *os << c.name; }
};

class SimProcessStartFailure : public SimProcessTest,
                               public ::testing::WithParamInterface<StartFailure> {};

TEST_P(SimProcessStartFailure, ExplainsAndLeavesNothingBehind) {
    std::vector<std::string> args = GetParam().args;
    if (!GetParam().replies.empty()) {
        dir.Write("replies", GetParam().replies);
        args.insert(args.end(), {"--replies", dir.PathOf("replies")});
    }
    launch(args);
    EXPECT_EQ(sim->WaitExit(), GetParam().status);
    EXPECT_THAT(errors(), HasSubstr(GetParam().message));
    // Neither the link nor the socket may be left behind, whichever step of the start-up failed.
    EXPECT_FALSE(exists(link()));
    EXPECT_FALSE(exists(socket()));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SimProcessStartFailure,
    ::testing::Values(
        StartFailure{
            "UnknownModel", {"--model", "KV9"}, "", 1, "unknown model 'KV9' (known: KV-041"},
        StartFailure{"MalformedReplies", {}, "# fine\nUPAS =\nCONF READY\n", 1, "line 3: "},
        StartFailure{"ReplyNotInCodePage", {}, "X = 5 €\n", 1, "line 1: reply '5 €'"},
        StartFailure{"MissingReplies",
                     {"--replies", "/nonexistent/r"},
                     "",
                     1,
                     "cannot read replies file /nonexistent/r"},
        StartFailure{"BadOption", {"--baud", "9600"}, "", 2, "unknown argument '--baud'"},
        StartFailure{"UnknownSpeed", {"--only-speed", "5760"}, "", 1, "'5760' is not a line speed"},
        StartFailure{"LongPassword", {"--password", "12345678901"}, "", 1, "at most 10 characters"},
        StartFailure{
            "ProbeReplyNotInCodePage", {"--probe-reply", "5 €"}, "", 1, "probe reply '5 €'"},
        StartFailure{"TapeNowhereToGo",
                     {"--tape", "/nonexistent/tape"},
                     "",
                     1,
                     "cannot open the tape /nonexistent/tape"},
        StartFailure{"StateNowhereToGo",
                     {"--state", "/nonexistent/state"},
                     "",
                     1,
                     "cannot write the state file /nonexistent/state.tmp"},
        StartFailure{"TwoModePasswords",
                     {"--mode-passwords", "1111,2222"},
                     "",
                     1,
                     "mode passwords are three"},
        StartFailure{
            "KeyOnTheKorvel7", {"--model", "KV-600", "--key", "X"}, "", 1, "the KV-600 has no key"},
        StartFailure{"NoSuchKey", {"--key", "Q"}, "", 1, "the key stands at R, X, Z, P or O"},
        StartFailure{"LatencyNotInMilliseconds",
                     {"--latency", "1s"},
                     "",
                     2,
                     "--latency takes milliseconds, 0 to 60000"}));

TEST_F(SimProcessTest, RefusesToReplaceARegularFile) {
    dir.Write("tty", "precious");
    launch({});
    EXPECT_EQ(sim->WaitExit(), 1);
    EXPECT_THAT(errors(), HasSubstr("refusing to replace " + link()));
    EXPECT_EQ(dir.Read("tty"), "precious");
    EXPECT_FALSE(exists(socket()));
}

// Every byte over the line in both directions, whatever it turned out to be.
TEST_F(SimProcessTest, CountsEveryByteBothWays) {
    start();
    // One probe byte, 3 bytes of junk, a 9-byte CANC with a wrong check and a 9-byte CONF make 22
    // bytes in, all of which must appear in bytes_in.
    Bytes sent = kProbe;
    sent.insert(sent.end(), {0x01, 0x02, 0x03});  // junk
    Bytes bad = kCanc;
    bad.back() ^= 0xFF;
    sent.insert(sent.end(), bad.begin(), bad.end());
    sent.insert(sent.end(), kConf.begin(), kConf.end());
    line->write(sent);
    // READY for the probe, then CONF and its READY: 10 + 169 + 10 = 189 bytes out. The junk and
    // the bad frame bring no answer.
    const std::vector<Bytes> frames = line->readFrames(3);
    ASSERT_EQ(frames.size(), 3u);
    std::size_t read = 0;
    for (const Bytes& frame : frames) {
        read += frame.size();
    }
    waitForStatus("received=1");
    EXPECT_THAT(control->ask("status"),
                HasSubstr(" pace=off latency=0 bytes_in=" + std::to_string(sent.size()) +
                          " bytes_out=" + std::to_string(read) + " probe-reply="));
}

using std::chrono::duration;
using std::chrono::steady_clock;
using Seconds = duration<double>;

// What the line needs for so many bytes at baud, 12 bits each (8E2).
Seconds wireTime(std::size_t bytes, unsigned baud) {
    // The twelve bits are start, eight data, parity and two stop bits. Nine bytes at 19200 baud
    // take 9 × 12 / 19200 = 5.6 ms.
    return Seconds(12.0 * static_cast<double>(bytes) / baud);
}

// Bounds for a machine three times slower than this one, sanitizers included: never
// sooner than the line allows, and not grossly later.
void expectTook(Seconds took, Seconds floor) {
    // For a floor of 0.3 s this accepts 0.285 s to 1.1 s. The fixed half second absorbs scheduling
    // delays that do not grow with the number of bytes.
    EXPECT_GE(took.count(), 0.95 * floor.count()) << "faster than the line";
    EXPECT_LE(took.count(), 2 * floor.count() + 0.5) << "far slower than the line";
}

struct PaceCase {
    // The speed is kept twice because the B constants are codes for termios and need not equal the
    // baud rate; the arithmetic needs the plain number.
    speed_t speed;
    unsigned baud;
    std::size_t commands;  // CONF each, 9 bytes, answered by 179

    friend void PrintTo(const PaceCase& c, std::ostream* os) { *os << c.baud << "baud"; }
};

class SimPace : public SimProcessTest, public ::testing::WithParamInterface<PaceCase> {};

// Many commands at once: the replies queue up behind each other on the line, so the
// last byte comes once the line has carried the first command and every reply byte.
TEST_P(SimPace, RepliesTakeTheLinesTimeAndEveryByteIsCounted) {
    start({"--pace"});
    line->setSpeed(GetParam().speed);
    Bytes commands;
    for (std::size_t i = 0; i < GetParam().commands; ++i) {
        commands.insert(commands.end(), kConf.begin(), kConf.end());
    }
    const auto began = steady_clock::now();
    line->write(commands);
    const std::vector<Bytes> frames = line->readFrames(2 * GetParam().commands);
    const Seconds took = steady_clock::now() - began;
    ASSERT_EQ(frames.size(), 2 * GetParam().commands);
    std::size_t read = 0;
    for (const Bytes& frame : frames) {
        read += frame.size();
    }
    EXPECT_EQ(frames.back(), kReady);
    // Only the first command counts towards the floor, as the others cross in one direction while
    // replies already go out in the other. Twenty commands at 115200 baud give (9 + 20 × 179) × 12
    // / 115200 = 0.37 s, three at 19200 baud give 0.34 s.
    const Seconds floor = wireTime(kConf.size() + read, GetParam().baud);
    ASSERT_GE(floor.count(), 0.3) << "too short to measure";
    expectTook(took, floor);
    EXPECT_THAT(control->ask("status"),
                HasSubstr(" pace=on latency=0 bytes_in=" + std::to_string(commands.size()) +
                          " bytes_out=" + std::to_string(read) + " "));
}

INSTANTIATE_TEST_SUITE_P(Speeds, SimPace,
                         ::testing::Values(PaceCase{B115200, 115200, 20},
                                           PaceCase{B19200, 19200, 3}));

struct TurnAroundCase {
    std::string name;
    std::vector<std::string> args;
    std::vector<std::string> controls;  // sent on the control socket after the start
    speed_t speed;
    unsigned baud;
    std::size_t padding;  // bytes added to an unknown command; none: the probe
    int latencyMs;
    // Tells the test whether to add the command's own time on the line to the expected delay; it
    // must agree with what args and controls switch on.
    bool paced;

    friend void PrintTo(const TurnAroundCase& c, std::ostream* os) { *os << c.name; }
};

class SimTurnAround : public SimProcessTest,
                      public ::testing::WithParamInterface<TurnAroundCase> {};

// The reply's first byte waits for the command to cross the line, then for the device.
TEST_P(SimTurnAround, ReplyStartsOnlyAfterTheCommandArrivedAndTheLatency) {
    const TurnAroundCase& c = GetParam();
    start(c.args);
    // Settings are made before the clock is started, so the control socket's round trips do not
    // count in the measured time.
    for (const std::string& command : c.controls) {
        ASSERT_THAT(control->ask(command), StartsWith("OK ")) << command;
    }
    line->setSpeed(c.speed);
    // The padding makes the command long enough to measure: 600 added characters give 609 bytes,
    // which take 0.38 s at 19200 baud. The mnemonic stays unknown, so the reply is the same for
    // any padding.
    const Bytes command = c.padding == 0 ? kProbe : frameOf("XXXX" + std::string(c.padding, 'Y'));
    const Bytes expected = c.padding == 0 ? kReady : kSoftCommand;
    const Seconds onTheLine = c.paced ? wireTime(command.size(), c.baud) : Seconds(0);
    const Seconds floor = onTheLine + Seconds(c.latencyMs / 1000.0);

    const auto began = steady_clock::now();
    line->write(command);
    // Waits for the first byte without reading it. Timing readFrames instead would add the time
    // the reply itself needs on the line.
    ASSERT_TRUE(line->waitForInput(std::chrono::seconds(10)));
    expectTook(steady_clock::now() - began, floor);
    EXPECT_EQ(line->readFrames(1), std::vector<Bytes>{expected});
}

// LongCommandAt19200 expects --wire-rate to pace the line as --pace does, and PaceAndLatency gives
// the latency with an equals sign. Its floor is 309 bytes at 19200 baud, 0.19 s, plus 0.15 s.
INSTANTIATE_TEST_SUITE_P(
    Cases, SimTurnAround,
    ::testing::Values(
        TurnAroundCase{"LatencyAlone", {"--latency", "300"}, {}, B115200, 115200, 0, 300, false},
        TurnAroundCase{"LongCommandAt19200", {"--wire-rate"}, {}, B19200, 19200, 600, 0, true},
        TurnAroundCase{
            "PaceAndLatency", {"--pace", "--latency=150"}, {}, B19200, 19200, 300, 150, true},
        TurnAroundCase{
            "SetAtRunTime", {}, {"pace on", "latency 100"}, B19200, 19200, 400, 100, true}));

}  // namespace
}  // namespace kv5sim::test
