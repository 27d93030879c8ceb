#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string_view>
#include <variant>

#include "automation_object.h"
#include "completion_queue.h"
#include "json_rpc.h"
#include "object_registry.h"
#include "rpc_limits.h"

namespace kv5 {

// The four methods of the transport, on the main thread:
//
//   create   {progid}                         -> {object: N}
//   invoke   {object, member, args?, kind?}   -> {hr, hrName, value?}
//
// A property is read ("get") with no arguments and written ("put") with its value as the
// one argument; the object tells the two apart by the number of values it is handed.
//   release  {object}                         -> {}
//   describe {progid}                         -> the interface's member table
//   watchPrompts {}                           -> {prompts: [...]}
//
// watchPrompts asks for the manager's windows that wait for the person: the answer lists
// those open now, and "prompt" notifications follow as others open and close (the server
// sends them, see RpcServer::AnnouncePrompts).
//
// Of these only release is carried out when it comes as a notification (no id); the others
// are dropped unread, so that nothing is made or run that no client hears of.
//
// An invoke hands the call to its object and returns; the object finishes it on its port's
// strand (or at once) and the result comes back through the completion queue to Complete.
// The connection sends one request at a time, so the reply callback of a message is all
// the ordering the dispatcher needs.
class RpcDispatcher {
public:
    using Factory = std::function<std::unique_ptr<AutomationObject>(std::string_view progid)>;
    // The answer to one message; empty when nothing is to be sent (a notification).
    using Reply = std::function<void(const QByteArray& answer)>;

    RpcDispatcher(Factory factory, ObjectRegistry& objects,
                  std::shared_ptr<CompletionQueue> completions,
                  std::uint32_t maxObjectsPerConnection = RpcLimits{}.maxObjectsPerConnection);
    RpcDispatcher(const RpcDispatcher&) = delete;
    RpcDispatcher& operator=(const RpcDispatcher&) = delete;

    // `reply` is called exactly once: before Handle returns, or from Complete when the
    // object has finished an invoke.
    void Handle(ConnectionId connection, const QByteArray& message, Reply reply);
    // One entry of a batch, already read as JSON; the same contract.
    void HandleEntry(ConnectionId connection, const QJsonValue& entry, Reply reply);
    // A finished invoke, taken from the completion queue on the main thread. A completion
    // nobody waits for (a duplicate, or after ForgetPending) is dropped.
    void Complete(Completion completion);
    // The manager is ending: calls in flight are never answered.
    void ForgetPending();
    // What watchPrompts answers a connection, which from then on is told of prompts; without
    // it the answer is an empty list.
    using PromptWatch = std::function<QJsonValue(ConnectionId)>;
    void SetPromptWatch(PromptWatch watch) { promptWatch_ = std::move(watch); }

private:
    struct Call {
        ConnectionId connection;
        RpcRequest request;
        Reply reply;
    };
    struct Pending {
        ObjectId object;
        QJsonValue id;
        Reply reply;
    };
    using Handler = void (RpcDispatcher::*)(Call&);
    struct Method {
        const char* name;
        Handler handler;
        bool asNotification;  // carried out when it comes without an id
    };
    static const Method kMethods[];

    void Dispatch(ConnectionId connection, std::variant<RpcRequest, RpcFailure> parsed,
                  Reply reply);
    void Create(Call& call);
    void Invoke(Call& call);
    void Release(Call& call);
    void Describe(Call& call);
    void WatchPrompts(Call& call);

    // The object the call names, if the caller may use it; otherwise the call is answered
    // with the error and nullptr returned.
    AutomationObject* ObjectOf(Call& call, ObjectId& id);
    const MemberInfo* MemberOf(Call& call, const InterfaceInfo& itf);
    void Start(Call& call, ObjectId id, AutomationObject& object, const MemberInfo& member,
               std::vector<AutomationValue> in);

    static void Answer(const Reply& reply, const QJsonValue& id, bool notification,
                       const QJsonValue& result);
    static void Fail(Call& call, RpcError code, const QString& message);

    Factory factory_;
    ObjectRegistry& objects_;
    std::shared_ptr<CompletionQueue> completions_;
    std::uint32_t maxObjects_;
    std::map<std::uint64_t, Pending> pending_;
    std::uint64_t nextCall_ = 1;
    std::map<const InterfaceInfo*, QJsonValue> descriptions_;
    PromptWatch promptWatch_;
};

}  // namespace kv5
