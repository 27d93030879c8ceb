#include "password_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "unique_fd.h"

namespace kv5::ctl {

namespace {

// A password is one short line; anything past this is not read.
constexpr std::size_t kMostRead = 4096;
// Read, write or run by the group or by others.
constexpr mode_t kShared = S_IRWXG | S_IRWXO;

std::string Quoted(const std::string& path) {
    return "'" + path + "'";
}

std::string ReadError(const std::string& path) {
    return "cannot read the password file " + Quoted(path) + ": " + std::strerror(errno);
}

std::string FirstLine(std::string text) {
    text = text.substr(0, text.find('\n'));
    // Written on Windows, the line ends in CR LF.
    if (!text.empty() && text.back() == '\r') {
        text.pop_back();
    }
    return text;
}

}  // namespace

bool PasswordSource::Resolve(const CtlOptions& options, const char* environment,
                             std::string& password, std::string& error) {
    if (!options.passwordFile.empty()) {
        return ReadFile(options.passwordFile, password, error);
    }
    if (options.password) {
        password = *options.password;
    } else if (environment != nullptr) {
        password = environment;
    } else {
        password = kFactoryPassword;
    }
    return true;
}

bool PasswordSource::CheckFile(int fd, const std::string& path, std::string& error) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        error = ReadError(path);
        return false;
    }
    if (!S_ISREG(info.st_mode)) {
        error = "the password file " + Quoted(path) + " is not a regular file";
        return false;
    }
    if ((info.st_mode & kShared) != 0) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(info.st_mode & 07777));
        error = "the password file " + Quoted(path) + " may be read or written by others (mode " +
                mode + "); make it private with chmod 600";
        return false;
    }
    return true;
}

bool PasswordSource::ReadFile(const std::string& path, std::string& password, std::string& error) {
    // Not blocking, so that a FIFO put in the file's place cannot hold kv5ctl at the open;
    // it is then refused as not a regular file.
    const kv5sim::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!fd) {
        error = ReadError(path);
        return false;
    }
    if (!CheckFile(fd.get(), path, error)) {
        return false;
    }
    std::string text(kMostRead, '\0');
    ssize_t got = -1;
    do {
        got = ::read(fd.get(), text.data(), text.size());
    } while (got < 0 && errno == EINTR);
    if (got < 0) {
        error = ReadError(path);
        return false;
    }
    text.resize(static_cast<std::size_t>(got));
    const std::string line = FirstLine(std::move(text));
    if (line.empty()) {
        error = "the password file " + Quoted(path) + " has no password on its first line";
        return false;
    }
    // The login would carry it to the register as it is.
    if (line.find('\0') != std::string::npos) {
        error = "the password file " + Quoted(path) + " has a NUL character in its first line";
        return false;
    }
    password = line;
    return true;
}

}  // namespace kv5::ctl
