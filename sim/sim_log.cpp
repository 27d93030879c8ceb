/*
 * Writes each event as one time-stamped line to a file or to stderr. The constructor chooses the
 * descriptor once, and write uses it without knowing which it is. An opened file is owned by
 * file_, which is left unset for stderr so that stderr is not closed with the log.
 */
#include "sim_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>

namespace kv5sim {
namespace {

std::string timestamp() {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t seconds = system_clock::to_time_t(now);
    // The part of the second in microseconds, printed with six digits: 5 microseconds become
    // .000005.
    const auto micros = duration_cast<microseconds>(now.time_since_epoch()).count() % 1000000;
    std::tm parts{};
    localtime_r(&seconds, &parts);
    char text[32];
    const std::size_t size = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts);
    std::snprintf(text + size, sizeof text - size, ".%06d", static_cast<int>(micros));
    return text;
}

}  // namespace

SimLog::SimLog(const std::string& path) : fd_(STDERR_FILENO) {
    if (!path.empty()) {
        // O_APPEND keeps the lines of earlier runs.
        file_ =
            UniqueFd::checked(::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644),
                              ("open log " + path).c_str());
        fd_ = file_.get();
    }
}

// One write per line, so a reader following the file never sees half an event.
void SimLog::write(std::string_view event) {
    std::string line = timestamp();
    line += ' ';
    line += event;
    line += '\n';
    for (std::size_t done = 0; done < line.size();) {
        // A short write goes on from done. A failure drops the rest of the line without telling
        // the caller.
        const ssize_t put = ::write(fd_, line.data() + done, line.size() - done);
        if (put <= 0) {
            return;
        }
        done += static_cast<std::size_t>(put);
    }
}

std::string SimLog::hex(std::span<const std::uint8_t> bytes) {
    std::string text;
    for (std::size_t i = 0; i < bytes.size() && i < kMaxHexBytes; ++i) {
        char digits[4];
        std::snprintf(digits, sizeof digits, i == 0 ? "%02X" : " %02X", bytes[i]);
        text += digits;
    }
    // The count is of all the bytes, not of those left out: 70 bytes give 64 in hex and then "(70
    // bytes)".
    if (bytes.size() > kMaxHexBytes) {
        text += " ... (" + std::to_string(bytes.size()) + " bytes)";
    }
    return text;
}

}  // namespace kv5sim
