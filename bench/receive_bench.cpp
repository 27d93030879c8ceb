#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine_settings.h"
#include "frame_codec.h"
#include "message_container.h"
#include "protocol_log.h"
#include "receive_buffer.h"

namespace {

// What the receive thread does with one read: decode in place, queue every message
// (which logs it when the log is on). The consumer's Remove is part of the loop only to
// keep the queue from filling.
class QueueingSink : public kv5::FrameSink {
public:
    explicit QueueingSink(kv5::CMessageContainer& queue) : queue_(queue) {}
    void OnFrameMessage(std::string_view text) override { queue_.Add(text); }

private:
    kv5::CMessageContainer& queue_;
};

// A scratch folder for the log; removed when the benchmark ends.
class ScratchFolder {
public:
    ScratchFolder() {
        char tmpl[] = "/tmp/kv5-bench-XXXXXX";
        path_ = ::mkdtemp(tmpl) != nullptr ? tmpl : "";
    }
    ~ScratchFolder() {
        if (!path_.empty()) {
            std::filesystem::remove_all(path_);
        }
    }
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

// One reply frame a read, as a device answering command after command delivers them;
// argument 0: log off, 1: log on.
void BM_ReceivePath(benchmark::State& state) {
    ScratchFolder folder;
    kv5::EngineSettings settings;
    settings.saveToLog = state.range(0) != 0;
    settings.logDirectory = folder.Path();
    kv5::ProtocolLog log(settings, 9);
    kv5::CMessageContainer queue(&log, 64);
    QueueingSink sink(queue);
    kv5::ReceiveBuffer buffer;
    kv5::EncodedFrame frame;
    kv5::EncodeFrame("FISC000001234500000000000000000000000", frame);
    for (auto _ : state) {
        std::memcpy(buffer.FreeBegin(), frame.bytes.data(), frame.size);
        buffer.Commit(frame.size, sink);
        queue.Remove();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ReceivePath)->Arg(0)->Arg(1);

}  // namespace
