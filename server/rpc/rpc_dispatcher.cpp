#include "rpc_dispatcher.h"

#include <QJsonArray>
#include <QJsonObject>

#include <cmath>
#include <limits>
#include <new>
#include <optional>
#include <string>
#include <type_traits>
#include <variant>

#include "argument_decoder.h"
#include "error_quote.h"
#include "interface_description.h"
#include "invoke_answer.h"
#include "member_table.h"

namespace kv5 {

namespace {

// Longer member names than any the tables hold are looked up the slow way.
constexpr qsizetype kMaxAsciiName = 64;

// Object numbers travel as JSON numbers, exact up to 2^53.
constexpr double kMaxObjectNumber = 9007199254740992.0;

bool IsWhole(const QJsonValue& v, double min, double max) {
    if (!v.isDouble()) {
        return false;
    }
    const double d = v.toDouble();
    return std::isfinite(d) && std::trunc(d) == d && d >= min && d <= max;
}

// Which kinds of invoke reach which kind of member.
struct KindRule {
    const char* kind;
    MemberKind member;
};
constexpr KindRule kKindRules[] = {
    {"call", MemberKind::Method},
    {"get", MemberKind::Property},
    {"put", MemberKind::Property},
};

QString NameOf(const MemberInfo& m) {
    return QString::fromUtf8(m.name.data(), static_cast<qsizetype>(m.name.size()));
}

// Member names are short ASCII: looked up from a copy on the stack rather than through a
// UTF-8 QByteArray and a std::string made for every call.
const MemberInfo* FindByName(const InterfaceInfo& itf, const QString& name) {
    char ascii[kMaxAsciiName];
    if (name.size() <= kMaxAsciiName) {
        bool plain = true;
        for (qsizetype i = 0; plain && i < name.size(); ++i) {
            const char16_t c = name[i].unicode();
            plain = c != 0 && c < 0x80;
            ascii[i] = static_cast<char>(c);
        }
        if (plain) {
            return MemberTable::Find(
                itf, std::string_view(ascii, static_cast<std::size_t>(name.size())));
        }
    }
    const std::string utf8 = name.toStdString();
    return MemberTable::Find(itf, std::string_view(utf8));
}

}  // namespace

// A notification has no answer, so it may only do what needs none. A create would make an
// object whose number nobody learns: it would hold a place of the connection's objects, and
// its device connection, until the connection ends. An invoke would run a member whose
// status nobody reads: a line printed or not, a lock taken or not, and the till never told.
// A release only frees, and a client may well not wait to hear that it did.
const RpcDispatcher::Method RpcDispatcher::kMethods[] = {
    {"create", &RpcDispatcher::Create, false},
    {"invoke", &RpcDispatcher::Invoke, false},
    {"release", &RpcDispatcher::Release, true},
    {"describe", &RpcDispatcher::Describe, false},
    {"watchPrompts", &RpcDispatcher::WatchPrompts, false},
};

RpcDispatcher::RpcDispatcher(Factory factory, ObjectRegistry& objects,
                             std::shared_ptr<CompletionQueue> completions,
                             std::uint32_t maxObjectsPerConnection)
    : factory_(std::move(factory)),
      objects_(objects),
      completions_(std::move(completions)),
      maxObjects_(maxObjectsPerConnection) {}

void RpcDispatcher::Handle(ConnectionId connection, const QByteArray& message, Reply reply) {
    Dispatch(connection, JsonRpc::Parse(message), std::move(reply));
}

void RpcDispatcher::HandleEntry(ConnectionId connection, const QJsonValue& entry, Reply reply) {
    Dispatch(connection, JsonRpc::Parse(entry), std::move(reply));
}

void RpcDispatcher::Dispatch(ConnectionId connection, std::variant<RpcRequest, RpcFailure> parsed,
                             Reply reply) {
    if (const RpcFailure* failure = std::get_if<RpcFailure>(&parsed)) {
        reply(JsonRpc::Error(*failure));
        return;
    }
    Call call{connection, std::move(std::get<RpcRequest>(parsed)), std::move(reply)};
    for (const Method& m : kMethods) {
        if (call.request.method != QLatin1String(m.name)) {
            continue;
        }
        if (call.request.notification && !m.asNotification) {
            call.reply(QByteArray());
            return;
        }
        (this->*m.handler)(call);
        return;
    }
    Fail(call, RpcError::MethodNotFound,
         QStringLiteral("no method %1: create, invoke, release, describe or watchPrompts")
             .arg(ErrorQuote::Of(call.request.method)));
}

void RpcDispatcher::Answer(const Reply& reply, const QJsonValue& id, bool notification,
                           const QJsonValue& result) {
    reply(notification ? QByteArray() : JsonRpc::Result(id, result));
}

void RpcDispatcher::Fail(Call& call, RpcError code, const QString& message) {
    call.reply(call.request.notification ? QByteArray()
                                         : JsonRpc::Error(call.request.id, code, message));
}

void RpcDispatcher::Create(Call& call) {
    const QJsonValue progid = call.request.params.value(QStringLiteral("progid"));
    if (!progid.isString()) {
        Fail(call, RpcError::InvalidParams, QStringLiteral("progid must be a string"));
        return;
    }
    // Judged before the factory runs, so that a refused create makes nothing at all.
    if (objects_.CountOf(call.connection) >= maxObjects_) {
        Fail(call, RpcError::TooManyObjects,
             QStringLiteral("this connection holds %1 objects, as many as it may; release one")
                 .arg(maxObjects_));
        return;
    }
    std::unique_ptr<AutomationObject> object = factory_(progid.toString().toStdString());
    if (object == nullptr) {
        Fail(call, RpcError::InvalidParams,
             QStringLiteral("unknown progid %1").arg(ErrorQuote::Of(progid.toString())));
        return;
    }
    const ObjectId id = objects_.Add(call.connection, std::move(object));
    Answer(call.reply, call.request.id, call.request.notification,
           QJsonObject{{QStringLiteral("object"), static_cast<qint64>(id)}});
}

void RpcDispatcher::Release(Call& call) {
    ObjectId id = 0;
    if (ObjectOf(call, id) == nullptr) {
        return;
    }
    objects_.Release(id, call.connection);
    Answer(call.reply, call.request.id, call.request.notification, QJsonObject());
}

void RpcDispatcher::Describe(Call& call) {
    const QJsonValue progid = call.request.params.value(QStringLiteral("progid"));
    if (!progid.isString()) {
        Fail(call, RpcError::InvalidParams, QStringLiteral("progid must be a string"));
        return;
    }
    const InterfaceInfo* itf = MemberTable::ForProgId(progid.toString().toStdString());
    if (itf == nullptr) {
        Fail(call, RpcError::InvalidParams,
             QStringLiteral("unknown progid %1").arg(ErrorQuote::Of(progid.toString())));
        return;
    }
    // The tables never change while the manager runs: each is described once.
    auto cached = descriptions_.find(itf);
    if (cached == descriptions_.end()) {
        cached = descriptions_.emplace(itf, InterfaceDescription::ToJson(*itf)).first;
    }
    Answer(call.reply, call.request.id, call.request.notification, cached->second);
}

void RpcDispatcher::WatchPrompts(Call& call) {
    const QJsonValue open = promptWatch_ ? promptWatch_(call.connection) : QJsonArray();
    Answer(call.reply, call.request.id, call.request.notification,
           QJsonObject{{QStringLiteral("prompts"), open}});
}

AutomationObject* RpcDispatcher::ObjectOf(Call& call, ObjectId& id) {
    const QJsonValue number = call.request.params.value(QStringLiteral("object"));
    if (!IsWhole(number, 0, kMaxObjectNumber)) {
        Fail(call, RpcError::InvalidParams,
             QStringLiteral("object must be the number create returned"));
        return nullptr;
    }
    id = static_cast<ObjectId>(number.toDouble());
    ObjectRegistry::Lookup why = ObjectRegistry::Lookup::Unknown;
    AutomationObject* object = objects_.Find(id, call.connection, why);
    if (why == ObjectRegistry::Lookup::Foreign) {
        Fail(call, RpcError::UnknownObject,
             QStringLiteral("object %1 belongs to another connection").arg(id));
    } else if (object == nullptr) {
        Fail(call, RpcError::UnknownObject, QStringLiteral("no object %1").arg(id));
    }
    return object;
}

const MemberInfo* RpcDispatcher::MemberOf(Call& call, const InterfaceInfo& itf) {
    const QJsonValue member = call.request.params.value(QStringLiteral("member"));
    const MemberInfo* info = nullptr;
    if (member.isString()) {
        info = FindByName(itf, member.toString());
    } else if (IsWhole(member, std::numeric_limits<std::int32_t>::min(),
                       std::numeric_limits<std::int32_t>::max())) {
        info = MemberTable::Find(itf, static_cast<std::int32_t>(member.toDouble()));
    } else {
        Fail(call, RpcError::InvalidParams,
             QStringLiteral("member must be a member's name or its dispid"));
        return nullptr;
    }
    if (info == nullptr) {
        Fail(call, RpcError::MethodNotFound,
             QStringLiteral("%1 has no member %2")
                 .arg(QString::fromUtf8(itf.name.data(), static_cast<qsizetype>(itf.name.size())),
                      member.isString() ? ErrorQuote::Of(member.toString())
                                        : QString::number(member.toInteger())));
        return nullptr;
    }
    const QJsonValue kind = call.request.params.value(QStringLiteral("kind"));
    const QString kindText = kind.isUndefined() ? QStringLiteral("call") : kind.toString();
    const KindRule* rule = nullptr;
    for (const KindRule& r : kKindRules) {
        if ((kind.isUndefined() || kind.isString()) && kindText == QLatin1String(r.kind)) {
            rule = &r;
        }
    }
    if (rule == nullptr) {
        Fail(call, RpcError::InvalidParams,
             QStringLiteral("kind must be \"call\", \"get\" or \"put\""));
        return nullptr;
    }
    if (rule->member != info->kind) {
        Fail(call, RpcError::MethodNotFound,
             QStringLiteral("%1 has no %2 %3")
                 .arg(QString::fromUtf8(itf.name.data(), static_cast<qsizetype>(itf.name.size())),
                      rule->member == MemberKind::Method ? QStringLiteral("method")
                                                         : QStringLiteral("property"),
                      NameOf(*info)));
        return nullptr;
    }
    return info;
}

void RpcDispatcher::Invoke(Call& call) {
    ObjectId id = 0;
    AutomationObject* object = ObjectOf(call, id);
    if (object == nullptr) {
        return;
    }
    const MemberInfo* member = MemberOf(call, object->Interface());
    if (member == nullptr) {
        return;
    }
    // A property's one parameter is its value: out when it is read, in when it is written.
    // Compared as a string only when there is one: most calls name no kind, and making a
    // JSON value of "put" to compare with costs an allocation every call.
    const QJsonValue kind = call.request.params.value(QStringLiteral("kind"));
    const bool put = kind.isString() && kind.toString() == QLatin1String("put");
    ParamInfo written[1] = {member->params.empty() ? ParamInfo{} : member->params.back()};
    written[0].out = false;
    MemberInfo putView = *member;
    if (put) {
        putView.params = written;
    }
    ArgumentDecoder::Decoded args =
        ArgumentDecoder::Decode(putView, call.request.params.value(QStringLiteral("args")));
    if (!args.error.isEmpty()) {
        Fail(call, RpcError::InvalidParams, args.error);
        return;
    }
    Start(call, id, *object, *member, std::move(args.values));
}

void RpcDispatcher::Start(Call& call, ObjectId id, AutomationObject& object,
                          const MemberInfo& member, std::vector<AutomationValue> in) {
    const std::uint64_t callId = nextCall_++;
    pending_.emplace(callId, Pending{id, call.request.id, std::move(call.reply)});
    objects_.BeginCall(id);
    std::weak_ptr<CompletionQueue> queue = completions_;
    auto done = [queue, callId](InvokeResult result) {
        if (const std::shared_ptr<CompletionQueue> q = queue.lock()) {
            q->Post({callId, std::move(result)});
        }
    };
    // An object reports by status code; whatever escapes it still ends the call, as the
    // automation boundary turns it into a status code.
    completions_->BeginInline(callId);
    try {
        object.Invoke(member, std::move(in), done);
    } catch (const std::bad_alloc&) {
        done(InvokeResult{hresult::kOutOfMemory, std::nullopt});
    } catch (...) {
        done(InvokeResult{hresult::kFail, std::nullopt});
    }
    if (std::optional<Completion> answered = completions_->EndInline()) {
        Complete(std::move(*answered));
    }
}

void RpcDispatcher::Complete(Completion completion) {
    const auto it = pending_.find(completion.callId);
    if (it == pending_.end()) {
        return;
    }
    Pending pending = std::move(it->second);
    pending_.erase(it);
    objects_.EndCall(pending.object);
    QByteArray answer = InvokeAnswer::Write(pending.id, completion.result);
    if (answer.isEmpty()) {
        answer = JsonRpc::Result(pending.id, InvokeAnswer::ResultJson(completion.result));
    }
    pending.reply(answer);
}

void RpcDispatcher::ForgetPending() {
    pending_.clear();
}

}  // namespace kv5
