/*
 * Decodes each read together with the bytes left over, and empties a buffer left full.
 */
#include "receive_buffer.h"

namespace kv5 {

void ReceiveBuffer::Commit(std::size_t count, FrameSink& sink) {
    have_ = DecodeFrame(bytes_.data(), have_ + count, sink, check_);
    if (have_ == kSize) {
        sink.OnFrameDropped(FrameDrop::Unterminated, have_);
        have_ = 0;
    }
}

}  // namespace kv5
