#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonValue>

#include <functional>
#include <memory>
#include <vector>

namespace kv5 {

// The requests of one batch, served in order, each after the one before it has been
// answered, so that a whole check can travel as one message and still run as its calls
// would one by one. A request that fails does not stop the ones after it: each gets its
// own answer, and the client reads them.
//
// The answers go back as one array, without those of notifications; a batch of
// notifications only gets nothing, and an empty batch the one error JSON-RPC prescribes.
class RpcBatch : public std::enable_shared_from_this<RpcBatch> {
public:
    using Reply = std::function<void(const QByteArray& answer)>;
    // Serves one entry and calls its reply once, at once or later.
    using Runner = std::function<void(const QJsonValue& entry, Reply reply)>;

    // `done` gets the batch's answer (empty: nothing to send). If an entry is never
    // answered (its connection went), neither is the batch, and it is freed with the
    // reply that held it.
    static void Run(QJsonArray entries, Runner run, Reply done);

private:
    RpcBatch(QJsonArray entries, Runner run, Reply done);
    void Next();

    QJsonArray entries_;
    Runner run_;
    Reply done_;
    std::vector<QByteArray> answers_;
    qsizetype next_ = 0;
};

}  // namespace kv5
