#include "script_reader.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "signal_watch.h"
#include "unique_fd.h"
#include "wait_until.h"

namespace kv5::ctl {
namespace {

using Next = ScriptSource::Next;
using kv5sim::UniqueFd;

// The script comes through a pipe, as from a program driving kv5ctl, the stop signals
// watched as kv5ctl watches them.
class ScriptReaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        readEnd = UniqueFd(fds[0]);
        writeEnd = UniqueFd(fds[1]);
    }

    void Write(const std::string& text) {
        ASSERT_EQ(::write(writeEnd.get(), text.data(), text.size()),
                  static_cast<ssize_t>(text.size()));
    }

    kv5sim::SignalWatch watch{SIGINT, SIGTERM, SIGHUP};
    UniqueFd readEnd;
    UniqueFd writeEnd;
};

TEST_F(ScriptReaderTest, GivesEachLineWithoutItsEndAndTheLastOneWithoutAnEnd) {
    ScriptReader script(readEnd.get(), watch);
    Write("first\nsecond\r\n\nlast");
    writeEnd.reset();
    std::vector<std::string> lines;
    std::string line;
    while (script.Read(line) == Next::Line) {
        lines.push_back(line);
    }
    EXPECT_EQ(lines, (std::vector<std::string>{"first", "second\r", "", "last"}));
    EXPECT_EQ(script.Read(line), Next::End);
    EXPECT_EQ(script.StopSignal(), 0);
}

// A signal that came while a line ran stops the script before the next one, even though
// that one has been read already.
TEST_F(ScriptReaderTest, AStopComesBeforeTheNextLine) {
    ScriptReader script(readEnd.get(), watch);
    Write("OpenCheck 1\nCloseCheck\n");
    std::string line;
    ASSERT_EQ(script.Read(line), Next::Line);
    ::raise(SIGTERM);
    EXPECT_EQ(script.Read(line), Next::Stopped);
    EXPECT_EQ(script.Read(line), Next::Stopped);
    EXPECT_EQ(script.StopSignal(), SIGTERM);
}

// The writer keeps the pipe open and says nothing more: the stop must end the wait, not a
// line or the end of the input. Should it not, the line written at the bound ends the
// wait and the test fails instead of hanging.
TEST_F(ScriptReaderTest, AStopEndsAWaitForInput) {
    ScriptReader script(readEnd.get(), watch);
    const pthread_t reading = ::pthread_self();
    std::atomic<bool> returned{false};
    std::thread stopper([&] {
        ::pthread_kill(reading, SIGINT);
        if (!kv5::test::WaitUntil([&] { return returned.load(); })) {
            Write("CloseCheck\n");
        }
    });
    std::string line;
    const Next next = script.Read(line);
    returned = true;
    stopper.join();
    EXPECT_EQ(next, Next::Stopped) << line;
    EXPECT_EQ(script.StopSignal(), SIGINT);
}

TEST_F(ScriptReaderTest, AnInputThatCannotBeReadFailsWithTheReason) {
    const UniqueFd folder(::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(folder);
    ScriptReader script(folder.get(), watch);
    std::string line;
    EXPECT_EQ(script.Read(line), Next::Failed);
    EXPECT_EQ(line, "cannot read the script: Is a directory");
}

}  // namespace
}  // namespace kv5::ctl
