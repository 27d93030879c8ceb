#include "korvel5.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "code_page.h"
#include "event_loop_queue.h"
#include "kept_port_settings.h"
#include "kv5_core.h"
#include "kv5_port_descriptor.h"
#include "kv5_port_manager.h"
#include "lock_poller.h"
#include "manager_refusal.h"
#include "member_binding.h"
#include "string_table.h"

namespace kv5 {

namespace {

constexpr std::uint32_t kLoginLockMs = 1000;
// "The register is locked by another program: ", the holder's name follows.
constexpr unsigned kLockedByOther = 3024;
constexpr std::string_view kLockedCode = "LOCKED";

// The members that also set their out value to 0 when the object is not attached; every
// other member leaves the client's variable as it was.
constexpr std::string_view kZeroedWhenDetached[] = {
    "GetCheckSum", "GetCheckOnSaleTaxes", "GetCheckReturnSum", "GetCheckReturnOnSaleTaxes",
    "CloseCheck",  "CloseCheckEx"};

InvokeResult Status(std::uint32_t hr) {
    return {hr, std::nullopt, std::nullopt};
}

InvokeResult Refused(std::uint32_t hr, Refusal refusal, std::string_view detailUtf8 = {}) {
    return {hr, std::nullopt, ManagerRefusal::Reason(refusal, detailUtf8)};
}

// Hands the result over and leaves `done` empty, so that nothing can answer twice.
void Answer(AutomationObject::Done& done, InvokeResult result) {
    std::exchange(done, nullptr)(std::move(result));
}

// `reason` says why: not attached, or locked out by another program.
InvokeResult NotAttached(const MemberInfo& member, FailureReason reason) {
    InvokeResult r{hresult::kFail, std::nullopt, std::move(reason)};
    if (std::find(std::begin(kZeroedWhenDetached), std::end(kZeroedWhenDetached), member.name) !=
        std::end(kZeroedWhenDetached)) {
        r.value = std::int32_t{0};
    }
    return r;
}

struct KeptSetting {
    std::string_view member;
    std::optional<bool> KeptPortSettings::*kept;
};
constexpr KeptSetting kKeptBeforeInit[] = {
    {"SetShowErrorMessages", &KeptPortSettings::showErrorMessages},
    {"SetShowPrinterStatus", &KeptPortSettings::showStatusDialogs},
};

// What the first client's Init hands to the engine's login.
struct Login {
    std::int32_t portNumber;
    bool showStatusDialogs;
    std::string cashier;   // Windows-1251
    std::string password;  // Windows-1251
    KeptPortSettings kept;
};

// How the login ended, and why when it failed.
struct LoginOutcome {
    std::int16_t result = 0;
    std::optional<FailureReason> reason;  // Windows-1251
};

}  // namespace

// The object's fields and the steps that outlive one call. Touched only on the main
// thread; shared with the calls in flight, so that a call still running on the strand when
// the object goes can finish and detach it afterwards.
struct CKorvel5::State : std::enable_shared_from_this<State> {
    using AfterLock = void (*)(State& state, bool taken, Done done, Login login);

    State(CKV5PortManager& p, EventLoopQueue& m) : ports(p), mainThread(m) {}

    bool Attached() const { return portNumber > 0 && port != nullptr; }

    // As Done does it: the lock given back if this object holds it, its open check
    // cancelled, the port number 0 and no port any more.
    void Detach() {
        if (port != nullptr) {
            port->Unlock(owner);
            CancelOwnCheck();
        }
        if (portNumber > 0) {
            ports.DetachClient(portNumber, clientName);
        }
        portNumber = 0;
        port = nullptr;
    }

    // A check this object opened and left open is cancelled before anybody else's call, so
    // that the port's other clients neither close it nor are shown its sums. When this is
    // the port's last client the port's end cancels it anyway; the job then runs first.
    void CancelOwnCheck() {
        if (port->CheckOwner() != owner) {
            return;
        }
        port->Post([port = port, owner = owner, name = clientName](CKV5Core& engine) {
            if (port->CheckOwner() == owner && engine.CheckOpen()) {
                engine.LogServerNote("The check of " + name +
                                     " is cancelled: the program left the port with it open");
                engine.AbortCheck();
                engine.ForgetCheck();
            }
            port->ForgetCheckOwner(owner);
        });
    }

    // Runs `job` with the engine on the port's strand, then `then` with its result back on
    // the main thread. The reply is kept apart so that it survives a port that takes
    // no more jobs: false then, and nothing has run. Whoever opens a check is noted as its
    // owner.
    template <class Job, class Then>
    bool RunOnStrand(Job job, Then then) {
        onStrand = true;
        const bool posted =
            port->Post([main = &mainThread, port = port, owner = owner, job = std::move(job),
                        then = std::move(then)](CKV5Core& engine) mutable {
                const bool openBefore = engine.CheckOpen();
                auto result = job(engine);
                port->NoteCheckOwner(owner, openBefore, engine.CheckOpen());
                main->Post([then = std::move(then), result = std::move(result)]() mutable {
                    then(std::move(result));
                });
            });
        onStrand = posted;
        return posted;
    }

    // Back from the strand: the object, if it went meanwhile, detaches now.
    void StrandCallEnded() {
        onStrand = false;
        if (released) {
            Detach();
        }
    }

    // Takes the port's lock at once or, when it is held, from the event loop; `after` runs
    // once it is taken or the time-out has passed. The object going meanwhile cancels it.
    void WaitForLock(std::uint32_t timeoutMs, Done& done, AfterLock after, Login login = {}) {
        auto poller = std::make_shared<LockPoller>(*port, timeoutMs, owner, clientName);
        const LockWait::State first = poller->Poll();
        if (first != LockWait::State::Waiting) {
            after(*this, first == LockWait::State::Taken, std::exchange(done, nullptr),
                  std::move(login));
            return;
        }
        lockWait = poller;
        waitDone = std::exchange(done, nullptr);
        poller->Continue(mainThread, [self = weak_from_this(), after,
                                      login = std::move(login)](bool taken) mutable {
            const std::shared_ptr<State> state = self.lock();
            if (!state) {
                return;
            }
            state->lockWait.reset();
            after(*state, taken, std::exchange(state->waitDone, nullptr), std::move(login));
        });
    }

    // An Init that found the port's login still running answers with its outcome.
    void WaitForLogin(Done& done) {
        waitDone = std::exchange(done, nullptr);
        port->AfterLogin([self = weak_from_this()](bool connected) {
            const std::shared_ptr<State> state = self.lock();
            if (!state || !state->waitDone) {
                return;  // the wait was given up: its caller has been answered
            }
            Done answer = std::exchange(state->waitDone, nullptr);
            if (!connected) {
                state->Detach();
                answer(Refused(hresult::kFail, Refusal::LoginFailed));
                return;
            }
            state->ApplyKeptSettings();
            answer(Status(hresult::kOk));
        });
    }

    // Gives up a waiting LockPrinter or Init, and tells a raw wait on the strand that its
    // client is gone; the caller is answered from the event loop, never from inside the
    // object's destruction.
    void GiveUpWaits() {
        clientGone->store(true);
        lockWait.reset();
        if (Done done = std::exchange(waitDone, nullptr)) {
            mainThread.Post([done] { done(Status(hresult::kFail)); });
        }
    }

    static void AfterLockPrinter(State&, bool taken, Done done, Login) {
        done(taken ? Status(hresult::kOk) : Refused(hresult::kSynchTimeout, Refusal::LockTimeout));
    }

    // The settings kept before Init, for a client that joins a port already logged in.
    void ApplyKeptSettings() {
        if (!kept.Any()) {
            return;
        }
        port->Post([settings = kept](CKV5Core& engine) { settings.ApplyTo(engine); });
        kept = {};
    }

    // The first client of a port logs in with the port's lock held; a lock it cannot get,
    // or a login that fails, leaves the object detached, and the clients that attached
    // meanwhile are told the same.
    static void AfterLoginLock(State& state, bool taken, Done done, Login login) {
        if (!taken) {
            state.port->LoginEnded(false);
            state.Detach();
            done(Refused(hresult::kFail, Refusal::LockTimeout));
            return;
        }
        state.StartLogin(std::move(done), std::move(login));
    }

    void StartLogin(Done done, Login login) {
        CKV5PortDescriptor* const locked = port;
        auto reply = std::make_shared<Done>(std::move(done));
        const bool posted = RunOnStrand(
            [locked, owner = owner, login = std::move(login)](CKV5Core& engine) {
                // The lock is given back however the login ends.
                LoginOutcome outcome;
                try {
                    engine.BeginCall();
                    engine.SetShowStatusDialogs(login.showStatusDialogs);
                    login.kept.ApplyTo(engine);
                    outcome.result = engine.Init("COM" + std::to_string(login.portNumber),
                                                 login.cashier, login.password);
                    outcome.reason = engine.CallFailure();
                } catch (...) {
                    outcome.result = 0;
                }
                locked->Unlock(owner);
                return outcome;
            },
            [self = shared_from_this(), locked, reply](LoginOutcome outcome) {
                self->onStrand = false;
                const bool connected = outcome.result > 0;
                // Before this object may end the port: the waiters still hold it.
                locked->LoginEnded(connected);
                if (!connected || self->released) {
                    self->Detach();
                }
                if (connected) {
                    self->kept = {};
                }
                (*reply)(connected ? Status(hresult::kOk) : LoginRefused(outcome));
            });
        if (!posted) {
            locked->Unlock(owner);
            locked->LoginEnded(false);
            Detach();
            (*reply)(Refused(hresult::kFail, Refusal::PortClosing));
        }
    }

    // A call refused because another client holds the port's lock: the reason is this
    // object's own, read by its next GetLastErrorMessage / GetLastErrorCode, and leaves the
    // port's shared error texts (the holder's) alone.
    InvokeResult RefuseLocked(const MemberInfo& member, const std::string& holder) {
        ownErrorMessage = StringTable::Text(kLockedByOther) + holder;
        ownErrorCode = std::string(kLockedCode);
        return NotAttached(member, ManagerRefusal::Reason(Refusal::LockedByOther,
                                                          CodePage::Win1251ToUtf8(holder)));
    }

    static InvokeResult LoginRefused(const LoginOutcome& outcome) {
        if (!outcome.reason) {
            return Refused(hresult::kFail, Refusal::LoginFailed);
        }
        FailureReason reason = *outcome.reason;
        reason.message = CodePage::Win1251ToUtf8(reason.message);
        return {hresult::kFail, std::nullopt, std::move(reason)};
    }

    // SetShowErrorMessages or SetShowPrinterStatus before Init: kept for the Init.
    bool KeepBeforeInit(const MemberInfo& member, const In& in) {
        for (const KeptSetting& setting : kKeptBeforeInit) {
            if (setting.member == member.name && in.size() == 1) {
                kept.*setting.kept = std::get<std::int32_t>(in.front()) != 0;
                return true;
            }
        }
        return false;
    }

    // GetLastErrorMessage or GetLastErrorCode while this object's own reason is unread.
    std::optional<InvokeResult> ReadOwnError(const MemberInfo& member) {
        struct OwnErrorText {
            std::string_view member;
            std::string State::*text;
        };
        static constexpr OwnErrorText kReads[] = {
            {"GetLastErrorMessage", &State::ownErrorMessage},
            {"GetLastErrorCode", &State::ownErrorCode},
        };
        for (const OwnErrorText& read : kReads) {
            if (read.member == member.name && !(this->*read.text).empty()) {
                return InvokeResult{hresult::kOk,
                                    CodePage::Win1251ToUtf8(std::exchange(this->*read.text, {}))};
            }
        }
        return std::nullopt;
    }

    CKV5PortManager& ports;
    EventLoopQueue& mainThread;
    // Names this object as the holder of the lock and the opener of a check.
    const CKV5PortDescriptor::Owner owner = nextOwner.fetch_add(1) + 1;
    std::int32_t portNumber = -1;  // -1 never initialised; 0 after Done or a failed Init
    CKV5PortDescriptor* port = nullptr;
    std::string clientName;  // Windows-1251, as the connections page shows it
    bool onStrand = false;   // a call of the object is queued or running on the strand
    bool released = false;   // the object is gone
    std::shared_ptr<LockPoller> lockWait;
    Done waitDone;  // the caller of a LockPrinter or Init waiting on the main thread
    // Read by a raw wait on the strand, which may outlive the object.
    std::shared_ptr<std::atomic<bool>> clientGone = std::make_shared<std::atomic<bool>>(false);
    std::string ownErrorMessage;  // Windows-1251
    std::string ownErrorCode;
    KeptPortSettings kept;  // set before Init, applied to the port by the next Init

    static inline std::atomic<CKV5PortDescriptor::Owner> nextOwner{0};
};

struct CKorvel5::OwnMember {
    std::string_view name;
    Handler handler;
};

const CKorvel5::OwnMember CKorvel5::kOwnMembers[] = {
    {"Init", &CKorvel5::CallInit},
    {"GetPortNumber", &CKorvel5::CallGetPortNumber},
    {"Done", &CKorvel5::CallDone},
    {"LockPrinter", &CKorvel5::CallLockPrinter},
    {"UnlockPrinter", &CKorvel5::CallUnlockPrinter},
};

CKorvel5::CKorvel5(CKV5PortManager& ports, EventLoopQueue& mainThread)
    : state_(std::make_shared<State>(ports, mainThread)) {}

CKorvel5::~CKorvel5() {
    try {
        state_->released = true;
        state_->GiveUpWaits();
        if (!state_->onStrand) {
            state_->Detach();
        }
    } catch (...) {
        // Nothing can be answered from a destructor; the port ends with the server.
    }
}

void CKorvel5::Abandon() {
    state_->GiveUpWaits();
}

const InterfaceInfo& CKorvel5::Interface() const {
    return MemberTable::Korvel5();
}

void CKorvel5::Invoke(const MemberInfo& member, std::vector<AutomationValue> in, Done done) {
    try {
        const auto own = std::find_if(std::begin(kOwnMembers), std::end(kOwnMembers),
                                      [&](const OwnMember& m) { return m.name == member.name; });
        if (own != std::end(kOwnMembers)) {
            (this->*own->handler)(in, done);
        } else {
            CallEngine(member, in, done);
        }
    } catch (const std::bad_alloc&) {
        if (done) {
            Answer(done, Status(hresult::kOutOfMemory));
        }
    } catch (...) {
        if (done) {
            Answer(done, Refused(hresult::kFail, Refusal::Failed));
        }
    }
}

void CKorvel5::CallInit(In& in, Done& done) {
    const auto portNumber = std::get<std::int32_t>(in.at(0));
    const auto& caller = std::get<std::string>(in.at(4));
    if (portNumber <= 0 || caller.empty()) {
        Answer(done, Refused(hresult::kInvalidArg,
                             portNumber <= 0 ? Refusal::InvalidPort : Refusal::NoCallerName));
        return;
    }
    Login login{portNumber, std::get<std::int32_t>(in.at(3)) != 0,
                CodePage::Utf8ToWin1251(std::get<std::string>(in.at(1))),
                CodePage::Utf8ToWin1251(std::get<std::string>(in.at(2))), state_->kept};
    std::string clientName = CodePage::Utf8ToWin1251(caller);

    State& s = *state_;
    s.Detach();
    s.portNumber = portNumber;
    s.clientName = std::move(clientName);
    const CKV5PortManager::Attachment attachment = s.ports.AttachClient(portNumber, s.clientName);
    s.port = attachment.descriptor;
    if (!attachment.created) {
        // The port's first client has logged in, or is logging in: this Init answers as
        // that login ends, and never says S_OK for a port that did not connect.
        s.WaitForLogin(done);
        return;
    }
    s.WaitForLock(kLoginLockMs, done, &State::AfterLoginLock, std::move(login));
}

void CKorvel5::CallGetPortNumber(In&, Done& done) {
    Answer(done, {hresult::kOk, state_->portNumber});
}

// The lock, if this object holds it, goes to the next in line; a check it left open is
// cancelled.
void CKorvel5::CallDone(In&, Done& done) {
    state_->Detach();
    Answer(done, Status(hresult::kOk));
}

void CKorvel5::CallLockPrinter(In& in, Done& done) {
    if (!state_->Attached()) {
        Answer(done, Refused(hresult::kFail, Refusal::NotAttached));
        return;
    }
    // A negative time-out reads as a very long one; LockWait caps it.
    const auto timeoutMs = static_cast<std::uint32_t>(std::get<std::int32_t>(in.at(0)));
    state_->WaitForLock(timeoutMs, done, &State::AfterLockPrinter);
}

void CKorvel5::CallUnlockPrinter(In&, Done& done) {
    if (!state_->Attached()) {
        Answer(done, Refused(hresult::kFail, Refusal::NotAttached));
        return;
    }
    // From an object that does not hold the lock this changes nothing; S_OK all the same,
    // as clients that unlock in a "finally" after a failed LockPrinter have always had.
    state_->port->Unlock(state_->owner);
    Answer(done, Status(hresult::kOk));
}

void CKorvel5::CallEngine(const MemberInfo& member, In& in, Done& done) {
    State& s = *state_;
    if (!s.Attached()) {
        if (s.KeepBeforeInit(member, in)) {
            Answer(done, Status(hresult::kOk));
            return;
        }
        Answer(done, NotAttached(member, ManagerRefusal::Reason(Refusal::NotAttached)));
        return;
    }
    if (std::optional<InvokeResult> own = s.ReadOwnError(member)) {
        Answer(done, std::move(*own));
        return;
    }
    std::string holder;
    if (member.access == DeviceAccess::Changes && s.port->LockedByOther(s.owner, holder)) {
        Answer(done, s.RefuseLocked(member, holder));
        return;
    }
    s.ownErrorMessage.clear();
    s.ownErrorCode.clear();
    auto reply = std::make_shared<Done>(std::exchange(done, nullptr));
    const bool posted = s.RunOnStrand(
        [member = &member, in = std::move(in), gone = s.clientGone](CKV5Core& engine) {
            return MemberBinding::Invoke(*member, engine, in, {gone.get()});
        },
        [self = s.shared_from_this(), reply](InvokeResult result) {
            self->StrandCallEnded();
            (*reply)(std::move(result));
        });
    if (!posted) {
        (*reply)(Refused(hresult::kFail, Refusal::PortClosing));
    }
}

}  // namespace kv5
