#pragma once

#include <memory>
#include <vector>

#include "automation_object.h"

namespace kv5 {

class CKV5PortManager;
class EventLoopQueue;

// The device automation object "KV5Manager.Korvel5": one per client. Init attaches it to a
// port number through the port manager (the port's first client also logs the cashier in);
// from then on each member runs its engine operation on the port's strand through the
// member bindings, and Done, or destroying the object, detaches it.
//
// The object holds only its port number, its port and its client's name; everything about
// the device belongs to the port's engine and is shared by every client of the port.
//
// Threads: the object lives on the thread of `mainThread`, the server's main thread, which
// calls Invoke and destroys it. Device members go to the port's strand, so a slow device
// holds up only its own port's clients; their results come back to the main thread through
// its event loop and `done` is called there. GetPortNumber, Done, UnlockPrinter and the
// checks that refuse a call answer at once, before Invoke returns. LockPrinter waits
// without blocking: it polls the port's lock from the event loop (see LockPoller), so the
// holder's UnlockPrinter is served during the wait.
//
// The choices the member descriptions leave open:
// - Init without a Done first detaches from the earlier port, as Done would, and then
//   attaches afresh: otherwise the earlier attachment would keep its port, engine and login
//   counted until the server ended.
// - Init (0, ...) is refused with E_INVALIDARG and changes nothing. Port 0 would ask the
//   person for a port that the port table could not name, and the object would end up
//   attached to nothing it could use, every later call failing.
// - The port's lock around the first client's login is taken with the same non-blocking
//   wait as LockPrinter, bounded at 1000 ms; the login itself runs on the strand and the lock
//   is given back there as soon as the engine's Init has returned.
//
// - A second Init on a port whose first client is still logging in waits for that login and
//   answers with its outcome; a failed login leaves every object that waited detached.
// - SetShowErrorMessages and SetShowPrinterStatus before Init are kept, answered S_OK, and
//   applied to the port by the next Init as if made right after it: by the first client
//   before its login (so a till can keep error boxes off the screen during it), by a client
//   that joins once the port's login has connected.
//
// A call that does not succeed carries its reason (InvokeResult::reason): the device's
// refusal or the engine's code recorded during that call, or the manager's own refusal
// (ManagerRefusal) for what this object turns down itself.
//
// What keeps a shared port safe when a client misbehaves or dies:
// - The lock belongs to the object that took it. UnlockPrinter from any other object
//   changes nothing (and still answers S_OK, as it always has); Done, destroying the object
//   or the end of its connection gives the lock up, and the next waiter in line takes it.
// - The check belongs to the object whose call opened it: when that object goes with the
//   check open, the check is cancelled on the port before any other client's call.
// - While another object holds the lock, a member that changes the device or the port's
//   shared state (MemberInfo::access) is refused without reaching the port: E_FAIL, and the
//   reason, with the holder's name, is this object's own: its next GetLastErrorMessage and
//   GetLastErrorCode ("LOCKED") read it, and the holder's error texts are left alone.
//
// An object destroyed while one of its calls still runs on the strand (its client went
// away) lets that call finish, then detaches as Done does. Its client going (Abandon, or
// the object's destruction) gives up a waiting LockPrinter or Init, answered E_FAIL, and
// ends a raw wait for the device's next message at once.
class CKorvel5 : public AutomationObject {
public:
    // `ports` and `mainThread` outlive the object and every call it started; the object
    // factory owns both.
    CKorvel5(CKV5PortManager& ports, EventLoopQueue& mainThread);
    ~CKorvel5() override;
    CKorvel5(const CKorvel5&) = delete;
    CKorvel5& operator=(const CKorvel5&) = delete;

    const InterfaceInfo& Interface() const override;
    void Invoke(const MemberInfo& member, std::vector<AutomationValue> in, Done done) override;
    void Abandon() override;

private:
    struct State;
    using In = std::vector<AutomationValue>;
    // A member the object answers itself. It takes `done` over (leaving it empty) once the
    // call can no longer fail before answering.
    using Handler = void (CKorvel5::*)(In& in, Done& done);
    struct OwnMember;
    static const OwnMember kOwnMembers[];

    void CallInit(In& in, Done& done);
    void CallGetPortNumber(In& in, Done& done);
    void CallDone(In& in, Done& done);
    void CallLockPrinter(In& in, Done& done);
    void CallUnlockPrinter(In& in, Done& done);
    void CallEngine(const MemberInfo& member, In& in, Done& done);

    std::shared_ptr<State> state_;
};

}  // namespace kv5
