/*
 * Serves a batch's entries one at a time: Next starts an entry, and its reply stores the answer
 * and calls Next again until none are left. No list of batches exists; the reply's shared pointer
 * keeps the batch alive between entries.
 */
#include "rpc_batch.h"

#include "json_rpc.h"

namespace kv5 {

RpcBatch::RpcBatch(QJsonArray entries, Runner run, Reply done)
    : entries_(std::move(entries)), run_(std::move(run)), done_(std::move(done)) {}

void RpcBatch::Run(QJsonArray entries, Runner run, Reply done) {
    if (entries.isEmpty()) {
        done(JsonRpc::Error(QJsonValue::Null, RpcError::InvalidRequest,
                            QStringLiteral("an empty batch holds no request")));
        return;
    }
    std::shared_ptr<RpcBatch> batch(
        new RpcBatch(std::move(entries), std::move(run), std::move(done)));
    batch->Next();
}

void RpcBatch::Next() {
    if (next_ == entries_.size()) {
        done_(answers_.empty() ? QByteArray() : JsonRpc::BatchAnswer(answers_));
        return;
    }
    const QJsonValue entry = entries_.at(next_++);
    std::shared_ptr<RpcBatch> self = shared_from_this();
    // A runner that replies at once calls Next from inside this one, so calls nest as deep as the
    // run of such entries.
    run_(entry, [self](const QByteArray& answer) {
        if (!answer.isEmpty()) {
            self->answers_.push_back(answer);
        }
        self->Next();
    });
}

}  // namespace kv5
