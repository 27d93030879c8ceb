#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <ctime>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "engine_settings.h"
#include "log_failure.h"

namespace kv5 {

class LogObserver;
class LogHealthObserver;

// The protocol log of one port: one file per port and day, "KV5ManagerPlus_<port>_<date>.log",
// one line per event ("<%x %X>;<text>", UTF-8, LF), opened when the engine is built and
// kept open for its life. Lines come whole from two threads (the engine's strand and the
// receive thread). Passwords in login and mode-switch frames are masked here, so no caller
// can forget it.
//
// A file that cannot be opened, or a line that cannot be written (a full disk, an I/O
// error), never stops the engine: the line is counted as lost and the settings' logHealth
// hears of it once per episode, and again when a line reaches the file. A folder or file
// that could not be opened is tried again at a line at most every logRetryMs, so a mended
// folder is taken up by the running engine.
//
// The log holds what a cash register was asked to do, so only its owner may read it: the
// file is made 0600 and the folders the log creates 0700. Neither the file nor its folder
// is reached through a symbolic link, and a name that is not a plain file of its own (a
// symbolic link, a second hard link, a pipe) is refused: the engine then works without a
// log file.
//
// Writing a line allocates nothing once the line buffers have grown to the longest line
// seen, so the receive thread can log every frame without touching the heap.
class ProtocolLog {
public:
    static constexpr std::size_t kTraceLimit = 1024;
    static constexpr mode_t kFileMode = 0600;
    static constexpr mode_t kFolderMode = 0700;

    ProtocolLog(const EngineSettings& settings, int portNumber, LogObserver* observer = nullptr);
    // Writes into `file`, an open descriptor it takes over, named `path` in reports, instead
    // of a file of its own folder: how a test puts a failing device (/dev/full) under the log.
    ProtocolLog(int file, std::string path, int portNumber, LogHealthObserver* health);
    ~ProtocolLog();
    ProtocolLog(const ProtocolLog&) = delete;
    ProtocolLog& operator=(const ProtocolLog&) = delete;

    void LogLine(std::string_view text);
    // printf-style; a line that does not fit kTraceLimit bytes is not written at all.
    void LogTrace(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void LogError(std::string_view text);
    // "ERROR: " and the text of a string-table message.
    void LogErrorMessage(unsigned messageId);
    void LogSent(std::string_view message);
    void LogReceived(std::string_view message);

    bool IsOpen() const;
    std::string FilePath() const;

    // /var/log/Zelmar JSC/KV5ManagerPlus when it exists and is writable, else the user's
    // $XDG_STATE_HOME (~/.local/state) /Zelmar JSC/KV5ManagerPlus.
    static std::string DefaultDirectory();
    static long KeepDays(long configured);
    static std::string FileName(int portNumber, const std::tm& localDate);
    // Deletes this port's files dated more than keepDays days before now.
    static void Prune(const std::string& directory, int portNumber, long keepDays, std::time_t now);
    // The frame text as logged: UPAS and SVSL passwords become asterisks.
    static std::string MaskPasswords(std::string_view message);
    // A password as a trace line shows it: one asterisk a character.
    static std::string Masked(std::string_view password) {
        return std::string(password.size(), '*');
    }

private:
    // Opens today's file in directory_ and sets fd_ and path_; why not, with `where` set to
    // the folder or file the failure names.
    std::optional<LogFailure> Open(std::string& where);
    // One line of the prefix and the text (both Windows-1251), whole, under the lock.
    void WriteLine(std::string_view prefix, std::string_view text);
    // line_ into the file, opening it again first when it is due; under the lock.
    void WriteToFile();
    void Failed(const LogFailure& failure, std::string_view where);
    void Written();

    LogObserver* observer_;
    LogHealthObserver* health_ = nullptr;
    int portNumber_ = 0;
    std::string directory_;
    // The settings ask for a file: a line goes to the file, or counts as lost.
    bool wanted_ = false;
    std::chrono::milliseconds retry_{0};

    // Under mutex_ from here on.
    int fd_ = -1;
    std::string path_;
    // Between the first lost line of an episode and the next line written.
    bool failing_ = false;
    std::uint64_t linesLost_ = 0;
    std::chrono::steady_clock::time_point nextOpen_{};
    mutable std::mutex mutex_;
    // Reused for every line (under mutex_): the text as observers see it, and the line as
    // the file gets it.
    std::string clean_;
    std::string line_;
};

}  // namespace kv5
