#include "protocol_log.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <locale.h>
#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "code_page.h"
#include "engine_log.h"
#include "scoped_fd.h"
#include "string_table.h"

namespace kv5 {

namespace {

constexpr unsigned kStartMessage = 1000;
constexpr unsigned kStopMessage = 1001;
constexpr long kDefaultKeepDays = 3;
constexpr long kMaxKeepDays = 4096;
constexpr const char* kAppFolder = "/Zelmar JSC/KV5ManagerPlus";

constexpr std::string_view kSentPrefix = ">>> To Printer >>>";
constexpr std::string_view kReceivedPrefix = "<< From Printer <<";
constexpr std::string_view kErrorPrefix = "ERROR: ";
// Enough for a received message of the longest kept length with its prefix, or a trace
// line, in Windows-1251; the file's line takes up to three UTF-8 bytes a character.
constexpr std::size_t kLineReserve = 2048;
constexpr std::size_t kUtf8PerCharacter = 3;
constexpr std::size_t kTimeStampReserve = 64;

// The time stamp is always in the "C" locale's %x %X (12/14/26 09:08:15), whatever the
// user's locale, so that tools reading the logs see one format.
void AppendTimeStamp(std::string& out) {
    static const locale_t cLocale = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    char buf[kTimeStampReserve];
    out.append(buf, ::strftime_l(buf, sizeof buf, "%x %X", &local, cLocale));
}

bool IsLineBreakOrTab(char c) {
    return c == '\t' || c == '\n' || c == '\r';
}

// A line is one line however the text was written.
void AppendClean(std::string& out, std::string_view text) {
    for (char c : text) {
        if (!IsLineBreakOrTab(c)) {
            out += c;
        }
    }
}

// The log's folder itself, never what a symbolic link in its place points at; -1 when
// there is none.
int OpenFolder(const std::string& path) {
    return ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// A file planted under the log's name must not receive the log: a hard link would write
// into someone else's file, a pipe would stall the engine. A file left with wider rights
// by an older version is narrowed to the owner.
bool IsOwnPlainFile(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1) {
        return false;
    }
    if ((st.st_mode & 077) != 0) {
        ::fchmod(fd, ProtocolLog::kFileMode);
    }
    return true;
}

// The folder is this user's, or root's: the system folder under /var/log is made by the
// administrator for every user. Another user's folder could have our log swapped under us.
bool IsOwnFolder(int fd) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 && (st.st_uid == ::geteuid() || st.st_uid == 0);
}

// errno of the first part that could not be made; 0 when the folder is there.
int MakeDirectories(const std::string& path, mode_t mode) {
    std::string partial;
    std::size_t pos = 0;
    while (pos != std::string::npos) {
        pos = path.find('/', pos + 1);
        partial = path.substr(0, pos);
        if (!partial.empty() && ::mkdir(partial.c_str(), mode) != 0 && errno != EEXIST) {
            return errno;
        }
    }
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        return errno;
    }
    return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
}

bool IsLink(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// A folder the log cannot use: a link in its place is named as such, whatever the call that
// stumbled over it.
LogFailure FolderFailure(const std::string& path, LogFailure::Cause cause, int error) {
    if (IsLink(path)) {
        return {LogFailure::Cause::FolderIsLink, 0};
    }
    return {cause, error};
}

// The whole line, or errno of the write that failed.
int WriteAll(int fd, std::string_view line) {
    while (!line.empty()) {
        const ssize_t n = ::write(fd, line.data(), line.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return n < 0 ? errno : EIO;
        }
        line.remove_prefix(static_cast<std::size_t>(n));
    }
    return 0;
}

bool IsWritableDirectory(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
           ::access(path.c_str(), W_OK) == 0;
}

int DaysInMonth(int year, int month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
}

// "20261214.log" → local midnight of that date; false when it holds no valid date.
bool FileDate(std::string_view afterUnderscore, std::time_t& midnight) {
    if (afterUnderscore.size() < 8) {
        return false;
    }
    int parts[3] = {};
    const int widths[3] = {4, 2, 2};
    std::size_t at = 0;
    for (int i = 0; i < 3; ++i) {
        for (int k = 0; k < widths[i]; ++k, ++at) {
            const char c = afterUnderscore[at];
            if (c < '0' || c > '9') {
                return false;
            }
            parts[i] = parts[i] * 10 + (c - '0');
        }
    }
    const int year = parts[0], month = parts[1], day = parts[2];
    if (year < 1970 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month)) {
        return false;
    }
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_isdst = -1;
    midnight = std::mktime(&tm);
    return midnight != static_cast<std::time_t>(-1);
}

}  // namespace

ProtocolLog::ProtocolLog(const EngineSettings& settings, int portNumber, LogObserver* observer)
    : observer_(observer),
      health_(settings.logHealth),
      portNumber_(portNumber),
      directory_(settings.logDirectory.empty() ? DefaultDirectory() : settings.logDirectory),
      wanted_(settings.saveToLog),
      retry_(std::max(settings.logRetryMs, 0)) {
    if (wanted_ || observer_ != nullptr) {
        clean_.reserve(kLineReserve);
        line_.reserve(kTimeStampReserve + kLineReserve * kUtf8PerCharacter);
    }
    if (wanted_) {
        std::lock_guard lock(mutex_);
        std::string where;
        if (const std::optional<LogFailure> failure = Open(where)) {
            Failed(*failure, where);
        }
    }
    Prune(directory_, portNumber, KeepDays(settings.keepLogFiles), std::time(nullptr));
    LogLine(StringTable::Text(kStartMessage));
}

ProtocolLog::ProtocolLog(int file, std::string path, int portNumber, LogHealthObserver* health)
    : observer_(nullptr),
      health_(health),
      portNumber_(portNumber),
      wanted_(true),
      fd_(file),
      path_(std::move(path)) {
    clean_.reserve(kLineReserve);
    line_.reserve(kTimeStampReserve + kLineReserve * kUtf8PerCharacter);
    LogLine(StringTable::Text(kStartMessage));
}

ProtocolLog::~ProtocolLog() {
    LogLine(StringTable::Text(kStopMessage));
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

bool ProtocolLog::IsOpen() const {
    std::lock_guard lock(mutex_);
    return fd_ >= 0;
}

std::string ProtocolLog::FilePath() const {
    std::lock_guard lock(mutex_);
    return path_;
}

std::string ProtocolLog::DefaultDirectory() {
    const std::string system = std::string("/var/log") + kAppFolder;
    if (IsWritableDirectory(system)) {
        return system;
    }
    const char* state = std::getenv("XDG_STATE_HOME");
    if (state != nullptr && state[0] == '/') {
        return state + std::string(kAppFolder);
    }
    const char* home = std::getenv("HOME");
    return std::string(home != nullptr ? home : "") + "/.local/state" + kAppFolder;
}

long ProtocolLog::KeepDays(long configured) {
    return configured <= 0 || configured > kMaxKeepDays ? kDefaultKeepDays : configured;
}

std::string ProtocolLog::FileName(int portNumber, const std::tm& localDate) {
    char date[16];
    std::strftime(date, sizeof date, "%Y%m%d", &localDate);
    return "KV5ManagerPlus_" + std::to_string(portNumber) + "_" + date + ".log";
}

std::optional<LogFailure> ProtocolLog::Open(std::string& where) {
    using Cause = LogFailure::Cause;
    where = directory_;
    if (const int error = MakeDirectories(directory_, kFolderMode); error != 0) {
        return FolderFailure(directory_, Cause::FolderNotMade, error);
    }
    const ScopedFd folder(OpenFolder(directory_));
    if (folder.Get() < 0) {
        return FolderFailure(directory_, Cause::FolderNotOpened, errno);
    }
    if (!IsOwnFolder(folder.Get())) {
        return LogFailure{Cause::FolderNotOwn, 0};
    }
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    const std::string name = FileName(portNumber_, local);
    where = directory_ + "/" + name;
    // O_NONBLOCK only so that a pipe planted under the name cannot hold the open; it has
    // no effect on a plain file.
    ScopedFd file(::openat(folder.Get(), name.c_str(),
                           O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK,
                           kFileMode));
    if (file.Get() < 0) {
        const int error = errno;
        struct stat st {};
        const bool planted = ::fstatat(folder.Get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                             !S_ISREG(st.st_mode);
        return planted ? LogFailure{Cause::FileRefused, 0}
                       : LogFailure{Cause::FileNotOpened, error};
    }
    if (!IsOwnPlainFile(file.Get())) {
        return LogFailure{Cause::FileRefused, 0};
    }
    fd_ = file.Release();
    path_ = where;
    return std::nullopt;
}

void ProtocolLog::Prune(const std::string& directory, int portNumber, long keepDays,
                        std::time_t now) {
    ScopedFd folder(OpenFolder(directory));
    DIR* dir = folder.Get() >= 0 ? ::fdopendir(folder.Get()) : nullptr;
    if (dir == nullptr) {
        return;
    }
    folder.Release();  // the stream owns it now
    const std::string prefix = "KV5ManagerPlus_" + std::to_string(portNumber) + "_";
    const std::string suffix = ".log";
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name.size() < prefix.size() + suffix.size() ||
            name.substr(0, prefix.size()) != prefix ||
            name.substr(name.size() - suffix.size()) != suffix) {
            continue;
        }
        std::time_t midnight = 0;
        // A name without a valid date is not ours to judge: it stays.
        if (!FileDate(name.substr(name.rfind('_') + 1), midnight)) {
            continue;
        }
        const long days = static_cast<long>((now - midnight) / 86400);
        if (days > keepDays) {
            ::unlinkat(::dirfd(dir), entry->d_name, 0);
        }
    }
    ::closedir(dir);
}

void ProtocolLog::LogLine(std::string_view text) {
    WriteLine({}, text);
}

void ProtocolLog::WriteLine(std::string_view prefix, std::string_view text) {
    if (!wanted_ && observer_ == nullptr) {
        return;
    }
    std::lock_guard lock(mutex_);
    clean_.clear();
    AppendClean(clean_, prefix);
    AppendClean(clean_, text);
    if (wanted_) {
        WriteToFile();
    }
    if (observer_ != nullptr) {
        observer_->OnLogLine(clean_);
    }
}

void ProtocolLog::WriteToFile() {
    if (fd_ < 0) {
        if (std::chrono::steady_clock::now() < nextOpen_) {
            ++linesLost_;
            return;
        }
        std::string where;
        if (const std::optional<LogFailure> failure = Open(where)) {
            Failed(*failure, where);
            ++linesLost_;
            return;
        }
    }
    line_.clear();
    AppendTimeStamp(line_);
    line_ += ';';
    CodePage::AppendWin1251AsUtf8(line_, clean_);
    line_ += '\n';
    // One write per line on an O_APPEND file: a line is never torn, unless the disk fills
    // in the middle of it.
    if (const int error = WriteAll(fd_, line_); error != 0) {
        Failed({LogFailure::Cause::WriteFailed, error}, path_);
        ++linesLost_;
        return;
    }
    if (failing_) {
        Written();
    }
}

void ProtocolLog::Failed(const LogFailure& failure, std::string_view where) {
    nextOpen_ = std::chrono::steady_clock::now() + retry_;
    if (failing_) {
        return;
    }
    failing_ = true;
    linesLost_ = 0;
    if (health_ != nullptr) {
        health_->OnLogFailed(portNumber_, failure, where);
    }
}

void ProtocolLog::Written() {
    failing_ = false;
    if (health_ != nullptr) {
        health_->OnLogRecovered(portNumber_, path_, linesLost_);
    }
    linesLost_ = 0;
}

void ProtocolLog::LogTrace(const char* format, ...) {
    char buf[kTraceLimit];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(buf, sizeof buf, format, args);
    va_end(args);
    if (n < 0 || static_cast<std::size_t>(n) >= sizeof buf) {
        return;
    }
    LogLine(std::string_view(buf, static_cast<std::size_t>(n)));
}

void ProtocolLog::LogError(std::string_view text) {
    WriteLine(kErrorPrefix, text);
}

void ProtocolLog::LogErrorMessage(unsigned messageId) {
    LogError(StringTable::Text(messageId));
}

std::string ProtocolLog::MaskPasswords(std::string_view message) {
    struct Secret {
        std::string_view mnemonic;
        std::size_t from;   // first masked position
        std::size_t count;  // how many, at most
    };
    // Login: UPAS + 10-character password + cashier. Mode switch: SVSL + digit + password.
    static constexpr Secret kSecrets[] = {{"UPAS", 4, 10}, {"SVSL", 5, std::string_view::npos}};
    std::string out(message);
    for (const Secret& s : kSecrets) {
        if (message.substr(0, s.mnemonic.size()) == s.mnemonic && out.size() > s.from) {
            const std::size_t n = std::min(s.count, out.size() - s.from);
            out.replace(s.from, n, n, '*');
        }
    }
    return out;
}

void ProtocolLog::LogSent(std::string_view message) {
    if (!message.empty()) {
        WriteLine(kSentPrefix, MaskPasswords(message));
    }
}

void ProtocolLog::LogReceived(std::string_view message) {
    if (!message.empty()) {
        WriteLine(kReceivedPrefix, message);
    }
}

}  // namespace kv5
