#pragma once

#include <sys/types.h>

#include <ctime>
#include <mutex>
#include <string>
#include <string_view>

#include "engine_settings.h"

namespace kv5 {

class LogObserver;

// The protocol log of one port: one file per port and day, "KV5ManagerPlus_<port>_<date>.log",
// one line per event ("<%x %X>;<text>", UTF-8, LF), opened when the engine is built and
// kept open for its life. Lines come whole from two threads (the engine's strand and the
// receive thread). Passwords in login and mode-switch frames are masked here, so no caller
// can forget it.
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

    bool IsOpen() const { return fd_ >= 0; }
    const std::string& FilePath() const { return path_; }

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
    void Open(const std::string& directory, int portNumber);
    // One line of the prefix and the text (both Windows-1251), whole, under the lock.
    void WriteLine(std::string_view prefix, std::string_view text);

    LogObserver* observer_;
    int fd_ = -1;
    std::string path_;
    std::mutex mutex_;
    // Reused for every line (under mutex_): the text as observers see it, and the line as
    // the file gets it.
    std::string clean_;
    std::string line_;
};

}  // namespace kv5
