/*
 * Tests of the log that writes stamped lines for the traffic with a device into one file per port
 * and day. A typical test builds settings over its own scratch folder, creates a log, gives it
 * lines, and then looks at the file, at an observer that records the lines, or at a recorder of
 * failures and recoveries. Where the file is read back, the log lives in an inner block, because
 * its destructor writes a closing line that the expected counts include. The later tests put
 * something unusable where the folder or file should be.
 */
#include "protocol_log.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine_log.h"
#include "recording_log.h"
#include "temp_folder.h"

namespace kv5 {
namespace {

namespace fs = std::filesystem;

// A scratch log folder per test.
class ProtocolLogTest : public ::testing::Test {
protected:
    // Saving can be off while the folder is still set, because pruning and the observers work
    // without an open file. The pruning test relies on the default of 3 days.
    EngineSettings Settings(bool save, long keep = 3) const {
        EngineSettings s;
        s.saveToLog = save;
        s.keepLogFiles = keep;
        s.logDirectory = dir;
        return s;
    }

    // A file that cannot be opened gives an empty list, not an error, so callers check the count
    // or the whole content before trusting a loop over the lines.
    static std::vector<std::string> FileLines(const std::string& path) {
        std::ifstream in(path);
        std::vector<std::string> lines;
        for (std::string l; std::getline(in, l);) {
            lines.push_back(l);
        }
        return lines;
    }

    // The temporary stream closes at the end of the statement, so the file has its line before the
    // caller goes on.
    void Touch(const std::string& name) const { std::ofstream(dir + "/" + name) << "x\n"; }

    // Asks the log's own naming function for a past day: steps of 86400 seconds are taken from now
    // and the result is turned into local time. DateName(3, 0) is today's file of port 3,
    // DateName(3, 4) the one from four days ago.
    static std::string DateName(int port, int daysAgo) {
        const std::time_t t = std::time(nullptr) - static_cast<std::time_t>(daysAgo) * 86400;
        std::tm local{};
        ::localtime_r(&t, &local);
        return ProtocolLog::FileName(port, local);
    }

    // Must stay above dir, which is initialised from it: members are built in order of
    // declaration.
    test::TempFolder scratch{"kv5-log"};
    const std::string dir = scratch.Path();
};

TEST_F(ProtocolLogTest, LinesCarryACLocaleTimeStampAndTheTextInUtf8) {
    std::string path;
    {
        ProtocolLog log(Settings(true), 3);
        ASSERT_TRUE(log.IsOpen());
        path = log.FilePath();
        EXPECT_EQ(fs::path(path).filename(), DateName(3, 0));
        log.LogSent("CONF");
        // Six single-byte Cyrillic letters go in; the file must hold the same word in UTF-8, where
        // it takes twelve bytes.
        log.LogReceived("\xC3\xCE\xD2\xCE\xC2\xCE");  // ГОТОВО
        log.LogError("HARDPAPER");
        // Empty texts leave no line: the five calls give three lines, and the start and stop lines
        // bring the file to five.
        log.LogSent("");
        log.LogReceived("");
    }
    const std::vector<std::string> lines = FileLines(path);
    const std::vector<std::string> texts = {"Старт програми", ">>> To Printer >>>CONF",
                                            "<< From Printer <<ГОТОВО", "ERROR: HARDPAPER",
                                            "Стоп програми"};
    // A fatal check, because the loop below indexes both lists with one counter.
    ASSERT_EQ(lines.size(), texts.size());
    const std::regex stamp(R"(^\d\d/\d\d/\d\d \d\d:\d\d:\d\d;)");
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_TRUE(std::regex_search(lines[i], stamp)) << lines[i];
        // The stamp is 8 characters of date, a space, 8 of time and a semicolon, 18 in all, so the
        // text begins at index 18.
        EXPECT_EQ(lines[i].substr(18), texts[i]);
    }
}

TEST_F(ProtocolLogTest, AnExistingFileIsContinuedNotTruncated) {
    std::string path;
    {
        ProtocolLog first(Settings(true), 2);
        path = first.FilePath();
    }
    { ProtocolLog second(Settings(true), 2); }
    // Two lives of the log, each with a start and a stop line. Truncating at the second opening
    // would leave 2.
    EXPECT_EQ(FileLines(path).size(), 4u);
}

TEST_F(ProtocolLogTest, PasswordsNeverReachTheLog) {
    struct Case {
        std::string sent;
        std::string logged;
    };
    // After UPAS up to ten characters are hidden and the rest stays readable; with only five
    // there, five are hidden. SVSL keeps the first character after it and hides the others, so
    // 25827 becomes 2****. The command counts only at the start of a message, which is why
    // FISCUPAS is left alone.
    const Case cases[] = {
        {"UPAS1234567890Ivanova", "UPAS**********Ivanova"},
        {"UPAS12345", "UPAS*****"},
        {"UPAS", "UPAS"},
        {"SVSL25827", "SVSL2****"},
        {"SVSL1", "SVSL1"},
        {"CONF", "CONF"},
        {"FISCUPAS1234567890", "FISCUPAS1234567890"},
    };
    test::RecordingLog lines;
    // With saving off no file is needed: the observer still gets the lines, so masking is checked
    // on the sending path as well as in the static function.
    ProtocolLog log(Settings(false), 1, &lines);
    for (const Case& c : cases) {
        EXPECT_EQ(ProtocolLog::MaskPasswords(c.sent), c.logged) << c.sent;
        log.LogSent(c.sent);
        EXPECT_EQ(lines.Lines().back(), ">>> To Printer >>>" + c.logged);
    }
    EXPECT_EQ(ProtocolLog::Masked("5827"), "****");
}

TEST_F(ProtocolLogTest, LineBreaksAndTabsAreRemovedAndOverlongTracesSkipped) {
    test::RecordingLog lines;
    ProtocolLog log(Settings(false), 1, &lines);
    // Tab, line feed and carriage return are dropped, not replaced by spaces, so one message
    // cannot spread over several lines.
    log.LogReceived("A\tB\nC\rD");
    EXPECT_EQ(lines.Lines().back(), "<< From Printer <<ABCD");

    // The format adds 3 characters, so 1020 x's make a line of exactly 1023.
    const std::string fits(1023 - 3, 'x');
    log.LogTrace("T(%s)", fits.c_str());  // 1023 characters + terminator: fits
    EXPECT_EQ(lines.Lines().back().size(), 1023u);
    // One character more, and the whole trace is left out instead of being cut short, hence no y's
    // at all.
    const std::string tooLong(1024 - 3, 'y');
    log.LogTrace("T(%s)", tooLong.c_str());
    EXPECT_EQ(lines.Count("yyy"), 0u);
}

TEST_F(ProtocolLogTest, KeepDaysOutsideItsRangeMeansThree) {
    // The accepted range is 1 to 4096, both ends included. Values outside it fall back to 3, not
    // to the nearest end: 4097 gives 3, not 4096.
    const std::pair<long, long> cases[] = {{0, 3},       {-1, 3}, {5000, 3}, {4097, 3},
                                           {4096, 4096}, {1, 1},  {2, 2}};
    for (auto [configured, used] : cases) {
        EXPECT_EQ(ProtocolLog::KeepDays(configured), used) << configured;
    }
}

TEST_F(ProtocolLogTest, PruningDeletesOnlyThisPortsOldFiles) {
    // With 3 days kept, the file from three days ago is the oldest to stay and the one from four
    // days ago must go.
    const std::string keep3 = DateName(3, 3), drop4 = DateName(3, 4), today = DateName(3, 0);
    // Both are past the limit but belong to other ports. 31 begins with the digit 3, so the port
    // number has to be matched as a whole.
    const std::string otherPort = DateName(31, 10), port4 = DateName(4, 10);
    // The handwritten names are near misses: letters for a date, month 13 with day 99, an empty
    // date, and another prefix. None of them may be deleted.
    for (const std::string& name :
         {keep3, drop4, today, otherPort, port4, std::string("KV5ManagerPlus_3_notadate.log"),
          std::string("KV5ManagerPlus_3_20261399.log"), std::string("KV5ManagerPlus_3_.log"),
          std::string("other_3_20000101.log")}) {
        Touch(name);
    }
    { ProtocolLog log(Settings(false), 3); }  // prunes even with logging off
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(dir)) {
        left.push_back(e.path().filename());
    }
    // Directory listings come in no fixed order, so both sides are sorted before comparing.
    std::sort(left.begin(), left.end());
    std::vector<std::string> expected = {keep3,
                                         today,
                                         otherPort,
                                         port4,
                                         "KV5ManagerPlus_3_notadate.log",
                                         "KV5ManagerPlus_3_20261399.log",
                                         "KV5ManagerPlus_3_.log",
                                         "other_3_20000101.log"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(left, expected) << "no log file is created with SaveToLog off, either";
}

TEST_F(ProtocolLogTest, AFolderThatCannotBeMadeMeansNoLog) {
    Touch("file");
    EngineSettings s = Settings(true);
    // A plain file as parent makes creating the folder fail even for root, whom permission bits
    // would not stop.
    s.logDirectory = dir + "/file/sub";
    test::RecordingLog lines;
    ProtocolLog log(s, 1, &lines);
    EXPECT_FALSE(log.IsOpen());
    log.LogSent("CONF");
    EXPECT_EQ(lines.Count("CONF"), 1u) << "the engine goes on; observers still see lines";
}

TEST_F(ProtocolLogTest, NewFilesAndFoldersAreTheOwnersAlone) {
    EngineSettings s = Settings(true);
    // Four levels are missing, so every folder made on the way must get the narrow mode, not just
    // the last.
    s.logDirectory = dir + "/made/by/the/log";
    std::string path;
    {
        ProtocolLog log(s, 3);
        ASSERT_TRUE(log.IsOpen());
        path = log.FilePath();
    }
    EXPECT_EQ(fs::status(path).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    for (const char* folder : {"/made", "/made/by", "/made/by/the", "/made/by/the/log"}) {
        EXPECT_EQ(fs::status(dir + folder).permissions(), fs::perms::owner_all) << folder;
    }

    // A file an older version left readable by its group is narrowed when it is continued.
    fs::permissions(path, fs::perms::group_read | fs::perms::others_read, fs::perm_options::add);
    { ProtocolLog again(s, 3); }
    EXPECT_EQ(fs::status(path).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    // Start and stop lines of both logs: the file was narrowed in place and kept its content.
    EXPECT_EQ(FileLines(path).size(), 4u);
}

TEST_F(ProtocolLogTest, NothingPlantedUnderTheLogsNameIsWrittenThrough) {
    // The target of the links. A line written through one of them would show up in its content.
    const std::string victim = dir + "/victim";
    const std::string logName = dir + "/" + DateName(3, 0);
    struct Case {
        const char* name;
        std::function<void()> plant;
    };
    const Case cases[] = {
        {"a symbolic link to a file", [&] { fs::create_symlink(victim, logName); }},
        {"a symbolic link to nowhere",
         [&] { fs::create_symlink(dir + "/created-through-the-link", logName); }},
        {"a hard link", [&] { fs::create_hard_link(victim, logName); }},
        {"a pipe", [&] { ASSERT_EQ(::mkfifo(logName.c_str(), 0600), 0); }},
    };
    for (const Case& c : cases) {
        // Rewritten for each case, so that one failing case does not affect the next. It must
        // exist before a hard link to it can be made.
        std::ofstream(victim) << "untouched\n";
        c.plant();
        test::RecordingLog lines;
        {
            // Opening a pipe for writing normally waits for a reader, and there is none here, so a
            // plain blocking open would hang the test.
            ProtocolLog log(Settings(true), 3, &lines);
            EXPECT_FALSE(log.IsOpen()) << c.name;
            log.LogSent("CONF");
        }
        EXPECT_EQ(FileLines(victim), std::vector<std::string>{"untouched"}) << c.name;
        EXPECT_FALSE(fs::exists(dir + "/created-through-the-link")) << c.name;
        EXPECT_EQ(lines.Count("CONF"), 1u) << c.name << ": the engine goes on without a file";
        // Removing a symbolic link takes away the link, not its target, and frees the name for the
        // next case.
        fs::remove(logName);
        fs::remove(dir + "/created-through-the-link");
    }
}

TEST_F(ProtocolLogTest, ALinkInPlaceOfTheLogFolderIsNotFollowed) {
    const std::string elsewhere = dir + "/elsewhere";
    fs::create_directory(elsewhere);
    fs::create_directory_symlink(elsewhere, dir + "/logs");
    // Ten days old and past the 3 kept, so pruning through the link would delete it.
    fs::path old = fs::path(elsewhere) / DateName(3, 10);
    std::ofstream(old) << "x\n";
    EngineSettings s = Settings(true);
    s.logDirectory = dir + "/logs";
    {
        ProtocolLog log(s, 3);
        EXPECT_FALSE(log.IsOpen());
    }
    EXPECT_TRUE(fs::exists(old)) << "nor is pruning done through it";
    // Just the old file is there, so no log file was created behind the link.
    EXPECT_EQ(std::distance(fs::directory_iterator(elsewhere), fs::directory_iterator()), 1);
}

TEST_F(ProtocolLogTest, TwoThreadsNeverTearALine) {
    std::string path;
    {
        ProtocolLog log(Settings(true), 5);
        path = log.FilePath();
        // Each line is one letter repeated 200 times, so two mixed writes would break the run that
        // the pattern demands.
        auto writer = [&log](char c) {
            const std::string text(200, c);
            for (int i = 0; i < 2000; ++i) {
                log.LogReceived(text);
            }
        };
        std::thread a(writer, 'a');
        std::thread b(writer, 'b');
        // Both threads use the log by reference, so they must end before the block destroys it.
        a.join();
        b.join();
    }
    const std::regex whole(
        R"(^.{17};(<< From Printer <<(a{200}|b{200})|Старт програми|Стоп програми)$)");
    const std::vector<std::string> lines = FileLines(path);
    // Two threads with 2000 lines each, plus the start and stop lines. A lost line shows here, a
    // torn one in the loop.
    EXPECT_EQ(lines.size(), 4002u);
    for (const std::string& l : lines) {
        ASSERT_TRUE(std::regex_match(l, whole)) << l.substr(0, 80);
    }
}

// What the manager hears of a log's failures and recoveries.
class RecordingHealth : public LogHealthObserver {
public:
    // The path arrives as a view and is kept as a string, so it can be compared after the call has
    // returned.
    struct Failure {
        int port;
        LogFailure failure;
        std::string path;
    };
    struct Recovery {
        int port;
        std::string path;
        std::uint64_t linesLost;
    };
    void OnLogFailed(int port, const LogFailure& failure, std::string_view path) override {
        failures.push_back({port, failure, std::string(path)});
    }
    void OnLogRecovered(int port, std::string_view path, std::uint64_t linesLost) override {
        recoveries.push_back({port, std::string(path), linesLost});
    }
    // Both from the test's own thread only.
    std::vector<Failure> failures;
    std::vector<Recovery> recoveries;
};

TEST(LogFailureTest, NamesWhatFailedAndTheSystemsWordsForTheError) {
    // An error number adds the system's text and its symbolic name; the folder cause with error 0
    // is told by words and path alone.
    EXPECT_EQ((LogFailure{LogFailure::Cause::WriteFailed, ENOSPC}.Describe("/l/a.log")),
              "a write to /l/a.log failed: No space left on device (ENOSPC)");
    EXPECT_EQ((LogFailure{LogFailure::Cause::FolderIsLink, 0}.Describe("/l")),
              "its folder /l is a symbolic link");
    EXPECT_STREQ(LogFailure::Name(LogFailure::Cause::FolderNotOwn), "folder_not_own");
}

// Each way the log's folder or file can be unusable: the engine is told once, however many
// lines are lost meanwhile, goes on logging to its observers, and hears once more when the
// cause is gone and a line reaches the file again.
TEST_F(ProtocolLogTest, AnUnusableFolderOrFileIsReportedOnceAndItsMendingOnce) {
    using Cause = LogFailure::Cause;
    const std::string logs = dir + "/logs";
    const std::string elsewhere = dir + "/elsewhere";
    // A way to break the folder or file, the way to undo it, and the failure expected in between.
    // The path is the folder's for a folder cause and the file's for a refused file.
    struct Case {
        const char* name;
        std::function<void()> plant;
        std::function<void()> mend;
        LogFailure failure;
        std::string path;
        bool asRoot;
    };
    const Case cases[] = {
        {"the folder is a symbolic link",
         [&] {
             fs::create_directory(elsewhere);
             fs::create_directory_symlink(elsewhere, logs);
         },
         [&] { fs::remove(logs); },
         {Cause::FolderIsLink, 0},
         logs,
         false},
        {"a file stands in place of the folder",
         [&] { Touch("logs"); },
         [&] { fs::remove(logs); },
         {Cause::FolderNotMade, ENOTDIR},
         logs,
         false},
        {"the folder belongs to another user",
         [&] {
             fs::create_directory(logs);
             ASSERT_EQ(::chown(logs.c_str(), 65534, 65534), 0);
         },
         [&] { ASSERT_EQ(::chown(logs.c_str(), ::geteuid(), ::getegid()), 0); },
         {Cause::FolderNotOwn, 0},
         logs,
         true},
        {"a pipe under the file's name",
         [&] {
             fs::create_directory(logs);
             ASSERT_EQ(::mkfifo((logs + "/" + DateName(3, 0)).c_str(), 0600), 0);
         },
         [&] { fs::remove(logs + "/" + DateName(3, 0)); },
         {Cause::FileRefused, 0},
         logs + "/" + DateName(3, 0),
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Skipped before planting, so nothing is left behind for the next case.
        if (c.asRoot && ::geteuid() != 0) {
            continue;  // only root gives a folder away
        }
        c.plant();
        // Declared before the log that reports to it, and so destroyed after it.
        RecordingHealth health;
        test::RecordingLog lines;
        EngineSettings s = Settings(true);
        s.logDirectory = logs;
        s.logHealth = &health;
        // With no pause between attempts, the first line after mending can already recover.
        s.logRetryMs = 0;
        std::string path;
        {
            ProtocolLog log(s, 3, &lines);
            for (int i = 0; i < 50; ++i) {
                log.LogSent("CONF");
            }
            EXPECT_EQ(lines.Count("CONF"), 50u) << "observers see every line all the same";
            ASSERT_EQ(health.failures.size(), 1u);
            EXPECT_EQ(health.failures[0].port, 3);
            EXPECT_EQ(health.failures[0].failure, c.failure)
                << health.failures[0].failure.Describe(health.failures[0].path);
            EXPECT_EQ(health.failures[0].path, c.path);
            EXPECT_TRUE(health.recoveries.empty());

            c.mend();
            // The first line reopens the file and is itself written; the second shows that the
            // recovery is not told again.
            log.LogSent("SALE");
            log.LogSent("SALE");
            ASSERT_EQ(health.recoveries.size(), 1u);
            EXPECT_EQ(health.recoveries[0].port, 3);
            EXPECT_EQ(health.recoveries[0].linesLost, 51u) << "the start line and 50 frames";
            EXPECT_EQ(health.failures.size(), 1u);
            path = log.FilePath();
        }
        const std::vector<std::string> written = FileLines(path);
        // Two SALE lines and the stop line. The start line was lost while the file was unusable
        // and is counted, not written later.
        ASSERT_EQ(written.size(), 3u);
        EXPECT_EQ(written[0].substr(18), ">>> To Printer >>>SALE");
        EXPECT_EQ(health.recoveries[0].path, path);
        // In every case the log has by now a real folder here, which must go before the next case
        // plants its own.
        fs::remove_all(logs);
        fs::remove_all(elsewhere);
    }
}

// A folder that is still unusable is not looked at again for every frame.
TEST_F(ProtocolLogTest, AnUnusableFolderIsTriedAgainOnlyAfterThePause) {
    Touch("logs");
    RecordingHealth health;
    EngineSettings s = Settings(true);
    s.logDirectory = dir + "/logs";
    s.logHealth = &health;
    // An hour, far longer than the test runs, so the line sent below falls within the pause.
    s.logRetryMs = 3600 * 1000;
    ProtocolLog log(s, 3);
    // The obstacle is gone, so the pause alone keeps the log closed.
    fs::remove(dir + "/logs");
    log.LogSent("CONF");
    EXPECT_FALSE(log.IsOpen());
    EXPECT_TRUE(health.recoveries.empty());
    // A new attempt would have made the folder, so its absence shows that none took place.
    EXPECT_FALSE(fs::exists(dir + "/logs"));
}

// A full disk: the device /dev/full fails every write with ENOSPC. Putting a plain file in
// its place under the same descriptor is the disk getting room again.
TEST_F(ProtocolLogTest, AFullDiskIsReportedOnceAndItsEndOnce) {
    const int fd = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    RecordingHealth health;
    const std::string good = dir + "/good.log";
    {
        ProtocolLog log(fd, "/dev/full", 4, &health);
        for (int i = 0; i < 20; ++i) {
            log.LogReceived("READY");
        }
        ASSERT_EQ(health.failures.size(), 1u);
        EXPECT_EQ(health.failures[0].failure, (LogFailure{LogFailure::Cause::WriteFailed, ENOSPC}));
        EXPECT_EQ(health.failures[0].path, "/dev/full");
        EXPECT_TRUE(health.recoveries.empty());

        const int room = ::open(good.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        ASSERT_GE(room, 0);
        // dup2 puts the good file behind the same descriptor number, so the log keeps writing to
        // fd and learns of the change from a write that succeeds.
        ASSERT_EQ(::dup2(room, fd), fd);
        ::close(room);
        log.LogReceived("DONE");
        ASSERT_EQ(health.recoveries.size(), 1u);
        // The start line and 20 messages; DONE is written and not counted.
        EXPECT_EQ(health.recoveries[0].linesLost, 21u);
    }
    const std::vector<std::string> written = FileLines(good);
    ASSERT_EQ(written.size(), 2u);
    EXPECT_EQ(written[0].substr(18), "<< From Printer <<DONE");
    EXPECT_EQ(health.failures.size(), 1u);
}

}  // namespace
}  // namespace kv5
