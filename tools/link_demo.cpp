// kv5-link-demo: finds a Korvel device on a tty with the probe byte, sends the given
// commands one by one and shows every frame both ways, as text and as line bytes.

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "code_page.h"
#include "console_log.h"
#include "frame_codec.h"
#include "kv5_core.h"

namespace {

using namespace std::chrono_literals;

// Limits the wait for each message, not for the whole reply, since every message received starts
// it again.
constexpr auto kReplyBound = 3s;

void Usage(std::FILE* out) {
    std::fprintf(out,
                 "usage: kv5-link-demo --device PATH [--baud N] COMMAND...\n"
                 "Probes the device on PATH, then sends each COMMAND (UTF-8) and prints the\n"
                 "frames both ways until the device answers READY or an error.\n");
}

std::string Hex(const std::uint8_t* bytes, std::size_t n) {
    std::string out;
    // Room for a space, two hex digits and the terminating zero; the bytes 0x55 and 0x0A come out
    // as "55 0A".
    char b[4];
    for (std::size_t i = 0; i < n; ++i) {
        std::snprintf(b, sizeof b, i == 0 ? "%02X" : " %02X", bytes[i]);
        out += b;
    }
    return out;
}

// Takes replies until one that ends the command; false when the device stays silent.
bool AwaitReply(kv5::CKV5Core& engine) {
    const auto bound = std::chrono::duration_cast<std::chrono::milliseconds>(kReplyBound);
    for (;;) {
        const std::string text = engine.GetNextPendingMessage(static_cast<long>(bound.count()));
        if (text.empty()) {
            std::printf("   (no reply within %lld s)\n",
                        static_cast<long long>(std::chrono::seconds(kReplyBound).count()));
            return false;
        }
        // READY counts anywhere in the text, SOFT and HARD only at its start. Any other message is
        // passed over and the wait goes on; a text that starts with SOFT but also holds READY
        // counts as success.
        const bool final = text.find("READY") != std::string::npos || text.rfind("SOFT", 0) == 0 ||
                           text.rfind("HARD", 0) == 0;
        if (final) {
            return text.find("READY") != std::string::npos;
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::string device;
    long baud = 115200;
    std::vector<std::string> commands;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            Usage(stdout);
            return 0;
        }
        if (arg == "--device" && i + 1 < argc) {
            device = argv[++i];
        } else if (arg == "--baud" && i + 1 < argc) {
            baud = std::strtol(argv[++i], nullptr, 10);
        } else {
            // Any other word is a command, kept in Windows-1251 from here on for both the frame
            // display and the send.
            commands.push_back(kv5::CodePage::Utf8ToWin1251(arg));
        }
    }
    if (device.empty() || commands.empty()) {
        Usage(stderr);
        return 2;
    }

    kv5::ConsoleLog log(stdout);
    kv5::EngineSettings settings;
    settings.baudRate = baud;
    kv5::CKV5Core engine(settings, 0, nullptr, &log);
    if (!engine.OpenPort(device) || !engine.StartReceiveThread()) {
        return 1;
    }
    std::printf("   probe byte: 55\n");
    // Commands go out only after this probe draws a message with READY; silence, SOFT or HARD ends
    // the run with status 1.
    engine.WriteProbeByte();
    if (!AwaitReply(engine)) {
        std::fprintf(stderr, "no device answers on %s\n", device.c_str());
        return 1;
    }
    bool ok = true;
    for (const std::string& command : commands) {
        kv5::EncodedFrame frame;
        // Encoded here for display only; SendToPrinter is given the command text itself.
        if (kv5::EncodeFrame(command, frame)) {
            std::printf("   frame: %s\n", Hex(frame.bytes.data(), frame.size).c_str());
        }
        // With ok tested last, a failed command does not keep later ones from being sent, yet the
        // failure sticks and decides the exit status. A failed send skips the wait for a reply.
        ok = engine.SendToPrinter(command) && AwaitReply(engine) && ok;
    }
    engine.StopReceiveThread();
    engine.ClosePort();
    return ok ? 0 : 1;
}
