/*
 * Drives one till through JSON-RPC requests on a single WebSocket. Open comes first: it stores the
 * handle that each later invoke carries in object_, and Close gives that handle back. Single calls
 * go through Invoke and Call, which send one request and take the next message as its answer, so a
 * request has to be finished before another is sent. The batch path bypasses Call and matches its
 * answers by id, drawing on the same nextId_ counter.
 */
#include "remote_till.h"

#include <QJsonDocument>

#include <cstdio>

namespace kv5::bench {

namespace {

QJsonArray TillArgs(const CheckSteps::Step& step) {
    QJsonArray args;
    for (const auto& arg : step.args) {
        if (const std::string* text = std::get_if<std::string>(&arg)) {
            args.append(QString::fromStdString(*text));
        } else {
            // QJsonValue has no constructor for long, and a plain long would be ambiguous between
            // its number and bool overloads; the cast picks the integer one.
            args.append(static_cast<qint64>(std::get<long>(arg)));
        }
    }
    return args;
}

QJsonObject TillRequest(int id, const QString& method, const QJsonObject& params) {
    return {{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", params}};
}

QJsonObject InvokeRequest(int id, qint64 object, const QString& member, const QJsonArray& args) {
    return TillRequest(id, "invoke", test::WsTestClient::InvokeParams(object, member, args));
}

}  // namespace

// When the socket or create fails, object_ stays negative and Close skips Done and release. When
// only Init fails, the handle is already stored, so Close still releases the object.
bool RemoteTill::Open(std::uint16_t port, const std::string& token, int comPort) {
    const QUrl url(QStringLiteral("ws://127.0.0.1:%1/").arg(port));
    if (!socket_.Open(url, QString::fromStdString(token))) {
        std::fprintf(stderr, "%s: the WebSocket to %s did not open\n", name_.c_str(),
                     url.toString().toUtf8().constData());
        return false;
    }
    // A timeout, an error answer or a missing field each fall through the chain as empty values
    // and end as -1, which the test below treats as refused.
    object_ = Call("create", {{"progid", "KV5Manager.Korvel5"}})
                  .value("result")
                  .toObject()
                  .value("object")
                  .toInteger(-1);
    if (object_ < 0) {
        std::fprintf(stderr, "%s: create was refused\n", name_.c_str());
        return false;
    }
    return Succeeded("Init", Invoke("Init", {comPort, QString::fromUtf8(CheckSteps::kCashier),
                                             QString::fromUtf8(CheckSteps::kPassword), 0,
                                             QString::fromStdString(name_)}));
}

void RemoteTill::Close() {
    // The handle is reset after release, so a second Close sends nothing for it. Answers to Done
    // and release are ignored, as the connection ends either way.
    if (object_ >= 0) {
        Invoke("Done", {});
        Call("release", {{"object", object_}});
        object_ = -1;
    }
    if (socket_.Connected()) {
        socket_.Close();
        socket_.WaitClosed();
    }
}

bool RemoteTill::CheckByMembers(int lines) {
    for (const CheckSteps::Step& step : CheckSteps::Steps(lines)) {
        const QString member = QString::fromStdString(step.member);
        // Stops at the first member that fails, so the remaining steps of the check are not sent.
        if (!Succeeded(member, Invoke(member, TillArgs(step)))) {
            return false;
        }
    }
    return true;
}

bool RemoteTill::CheckAsBatch(int lines) {
    const std::vector<CheckSteps::Step> steps = CheckSteps::Steps(lines);
    // Read before BatchOf, which moves nextId_ on by one per step. Directly after Open it is 3,
    // create having taken 1 and Init 2.
    const int firstId = nextId_;
    socket_.Send(BatchOf(steps));
    const std::optional<QJsonDocument> answer = socket_.NextDocument(kCallBound);
    // A batch refused as a whole comes back as a single object, not an array, and fails here.
    if (!answer || !answer->isArray() || answer->array().size() != std::ssize(steps)) {
        std::fprintf(stderr, "%s: the batch was not answered with %zu answers\n", name_.c_str(),
                     steps.size());
        return false;
    }
    const QJsonArray answers = answer->array();
    for (qsizetype i = 0; i < answers.size(); ++i) {
        const QJsonObject entry = answers.at(i).toObject();
        const QString member = QString::fromStdString(steps[static_cast<std::size_t>(i)].member);
        // JSON-RPC lets a server answer a batch in any order, but this accepts request order only:
        // with firstId 3, entry 4 must carry id 7. An entry with an error has no result, so
        // Succeeded gets an empty object and fails it.
        if (entry.value("id").toInt() != firstId + i ||
            !Succeeded(member, entry.value("result").toObject())) {
            return false;
        }
    }
    return true;
}

bool RemoteTill::PortNumber() {
    return Succeeded("GetPortNumber", Invoke("GetPortNumber", {}));
}

QByteArray RemoteTill::BatchOf(const std::vector<CheckSteps::Step>& steps) {
    QJsonArray batch;
    for (const CheckSteps::Step& step : steps) {
        batch.append(
            InvokeRequest(nextId_++, object_, QString::fromStdString(step.member), TillArgs(step)));
    }
    return QJsonDocument(batch).toJson(QJsonDocument::Compact);
}

QJsonObject RemoteTill::Call(const QString& method, const QJsonObject& params) {
    socket_.Send(
        QJsonDocument(TillRequest(nextId_++, method, params)).toJson(QJsonDocument::Compact));
    return socket_.Next(kCallBound).value_or(QJsonObject());
}

QJsonObject RemoteTill::Invoke(const QString& member, const QJsonArray& args) {
    return Call("invoke", test::WsTestClient::InvokeParams(object_, member, args))
        .value("result")
        .toObject();
}

bool RemoteTill::Succeeded(const QString& member, const QJsonObject& answer) const {
    if (answer.value("hrName").toString() == QStringLiteral("S_OK")) {
        return true;
    }
    std::fprintf(stderr, "%s: %s answered %s\n", name_.c_str(), member.toUtf8().constData(),
                 QJsonDocument(answer).toJson(QJsonDocument::Compact).constData());
    return false;
}

}  // namespace kv5::bench
