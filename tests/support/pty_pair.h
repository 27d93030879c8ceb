/*
 * Opens a pseudo-terminal pair in raw mode and gives the test bounded reads and writes on its
 * master side. The constructor makes the master non-blocking, so Write and Read depend on poll for
 * their waiting. Both sides stay open until CloseMaster or the destructor, and Ok tells whether
 * the pair was made.
 */
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace kv5::test {

// A pseudo-terminal whose slave side the engine opens by path while the test plays the
// device on the master side.
class PtyPair {
public:
    PtyPair() {
        char name[256] = {};
        // Raw mode keeps the terminal from echoing the test's bytes back or translating them, such
        // as carriage return to newline. On failure slavePath_ stays empty and Ok is false.
        if (::openpty(&master_, &slave_, name, nullptr, nullptr) == 0) {
            slavePath_ = name;
            termios tio{};
            ::tcgetattr(slave_, &tio);
            ::cfmakeraw(&tio);
            ::tcsetattr(slave_, TCSANOW, &tio);
            ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
        }
    }
    ~PtyPair() {
        CloseMaster();
        if (slave_ >= 0) {
            ::close(slave_);
        }
    }
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    bool Ok() const { return master_ >= 0 && !slavePath_.empty(); }
    const std::string& SlavePath() const { return slavePath_; }
    int Slave() const { return slave_; }
    void CloseMaster() {
        if (master_ >= 0) {
            ::close(master_);
            master_ = -1;
        }
    }

    // Writes every byte, waiting (with a bound) while the line's buffer is full.
    bool Write(const std::vector<std::uint8_t>& bytes) const {
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
            if (n > 0) {
                done += static_cast<std::size_t>(n);
                continue;
            }
            // The 5000 ms bound each wait, not the whole write; on false, part of the bytes may
            // already be on the line.
            pollfd p{master_, POLLOUT, 0};
            if (::poll(&p, 1, 5000) <= 0) {
                return false;
            }
        }
        return true;
    }

    // Reads from the master until `count` bytes have arrived or the bound passes.
    std::vector<std::uint8_t> Read(
        std::size_t count, std::chrono::milliseconds bound = std::chrono::seconds(5)) const {
        std::vector<std::uint8_t> out;
        const auto deadline = std::chrono::steady_clock::now() + bound;
        while (out.size() < count) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            // On the bound or an error the bytes read so far are returned, so a caller must check
            // the size.
            if (left.count() <= 0) {
                break;
            }
            pollfd p{master_, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) {
                break;
            }
            std::uint8_t buf[256];
            // Never takes more than was asked for, leaving the rest for the next Read: a count of
            // 300 allows at most 256 bytes, then 44.
            const ssize_t n = ::read(master_, buf, std::min(sizeof buf, count - out.size()));
            if (n <= 0) {
                break;
            }
            out.insert(out.end(), buf, buf + n);
        }
        return out;
    }

private:
    int master_ = -1;
    // Held open so that the master sees no hang-up when the engine closes its own descriptor.
    int slave_ = -1;
    std::string slavePath_;
};

}  // namespace kv5::test
