/*
 * Measures the throughput of the frame codec in both directions with Google Benchmark. The encoder
 * turns one fixed message into a reused frame; the decoder gets a buffer filled with copies of one
 * encoded frame and a sink that only adds up text lengths. The input is built before the timed
 * loops.
 */
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "frame_codec.h"

namespace {

// A typical fiscal line: the longest messages the engine sends in bulk.
const std::string kFiscalLine =
    "FISC\xCC\xEE\xEB\xEE\xEA\xEE 2,5%   0000012345000000678900010000000000000000000000001234";

void BM_EncodeFrame(benchmark::State& state) {
    kv5::EncodedFrame frame;
    for (auto _ : state) {
        kv5::EncodeFrame(kFiscalLine, frame);
        benchmark::DoNotOptimize(frame.bytes.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFiscalLine.size()));
}
BENCHMARK(BM_EncodeFrame);

class CountingSink : public kv5::FrameSink {
public:
    void OnFrameMessage(std::string_view text) override { bytes += text.size(); }
    std::size_t bytes = 0;
};

// A full receive buffer of back-to-back reply frames with their trailers.
void BM_DecodeFrames(benchmark::State& state) {
    std::vector<std::uint8_t> stream;
    kv5::EncodedFrame frame;
    kv5::EncodeFrame("FISC000001234500000000000000000000000", frame);
    // Only whole frames go in: with frames of 50 bytes, 81 fit and the stream is 4050 bytes long.
    // The division for frames/s below is therefore exact.
    while (stream.size() + frame.size <= 4096) {
        stream.insert(stream.end(), frame.bytes.begin(),
                      frame.bytes.begin() + static_cast<long>(frame.size));
    }
    std::vector<std::uint8_t> buf(4096);
    CountingSink sink;
    kv5::FrameCheck check;
    for (auto _ : state) {
        // DecodeFrame gets a writable pointer, so each iteration restores the bytes first; the
        // copy is part of the measured time.
        std::memcpy(buf.data(), stream.data(), stream.size());
        benchmark::DoNotOptimize(kv5::DecodeFrame(buf.data(), stream.size(), sink, check));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * stream.size()));
    state.counters["frames/s"] =
        benchmark::Counter(static_cast<double>(state.iterations() * (stream.size() / frame.size)),
                           benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DecodeFrames);

}  // namespace
