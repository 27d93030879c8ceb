#include "rogue_till.h"

#include "kv5/client/error.h"

namespace kv5::bench {

namespace {

using Clock = LockLedger::Clock;
using std::chrono::milliseconds;

// Short enough to time out now and then behind the port's well-behaved tills.
constexpr std::int32_t kShortLockMs = 300;
constexpr std::int32_t kRogueCashIn = 700;
constexpr std::int32_t kRogueCashOut = 200;
// Cash goes out without the lock only from a drawer that holds far more: a holder may
// take some out at the same moment.
constexpr std::int64_t kDrawerReserve = 100000;
constexpr std::string_view kTimedOut = "CONTEXT_E_SYNCH_TIMEOUT";

}  // namespace

const RogueTill::Behaviour& RogueTill::Of(Kind kind) {
    static const Behaviour kBehaviours[] = {
        {"leaves mid-check", &RogueTill::Leave, milliseconds(3000)},
        {"unlocks without holding", &RogueTill::FalseUnlock, milliseconds(700)},
        {"ignores the lock", &RogueTill::IgnoreLock, milliseconds(400)},
    };
    return kBehaviours[static_cast<int>(kind)];
}

RogueTill::RogueTill(SoakPort& port, Kind kind, CallLog& log)
    : port_(port),
      behaviour_(Of(kind)),
      session_("COM" + std::to_string(port.Number()) + " till that " + Of(kind).name, port.Number(),
               log, TillSession::kCallBound) {}

bool RogueTill::Begin() {
    return session_.Open();
}

void RogueTill::Run(const std::atomic<bool>& stop) {
    while (!stop.load() && !lost_) {
        try {
            (this->*behaviour_.step)();
        } catch (const client::Error& e) {
            session_.Lost("call", e);
            return;
        }
        ++steps_;
        Rest(stop, behaviour_.pause);
    }
}

void RogueTill::End() {
    session_.Close();
}

// Holds the lock with a check open, and goes: by Done one time, by letting its object go
// the next. The manager must cancel the check before anybody else's call and hand the
// lock on.
void RogueTill::Leave() {
    client::Korvel5& till = session_.Till();
    const Clock::time_point asked = Clock::now();
    if (!session_.Record("LockPrinter", till.LockPrinter(TillSession::kLockTimeoutMs))) {
        return;
    }
    const Clock::time_point granted = Clock::now();
    if (port_.Granted(asked, granted)) {
        session_.FindNothingLeft();
    }
    const bool opened =
        session_.Record("OpenCheck", till.OpenCheck(TillSession::kDepartment)) &&
        session_.Record("FiscalLine", till.FiscalLine("Хліб", 1, 1850, 0, 1, 0, 0)) &&
        session_.Record("FiscalLine", till.FiscalLine("Сіль", 2, 730, 0, 0, 0, 0));
    if (!opened) {
        session_.Record("AbortCheck", till.AbortCheck());
        port_.Tell([](SoakPort::Tally& told) { ++told.aborts; });
        const Clock::time_point givingUp = Clock::now();
        session_.Record("UnlockPrinter", till.UnlockPrinter());
        port_.Ledger().Held({session_.Name(), asked, granted, givingUp, Clock::now()});
        return;
    }
    const bool done = steps_ % 2 == 0;
    const Clock::time_point givingUp = Clock::now();
    if (done) {
        session_.Record("Done", till.Done());
    } else {
        session_.ReleaseObject();
    }
    port_.HolderLeft({session_.Name(), asked, granted, givingUp, Clock::now()});
    port_.Tell([](SoakPort::Tally& told) { ++told.departures; });
    lost_ = !(done ? session_.Login() : session_.Reattach());
}

// Its LockPrinter times out while another holds the lock; it unlocks "in finally", which
// must change nothing, and works on as if it held the lock.
void RogueTill::FalseUnlock() {
    client::Korvel5& till = session_.Till();
    const Clock::time_point asked = Clock::now();
    const client::Status locked = till.LockPrinter(kShortLockMs);
    if (locked.Ok()) {
        session_.Record("LockPrinter", true);
        return HeldCashIn(asked);
    }
    if (!session_.Record("LockPrinter", locked.Name() == kTimedOut, std::string(locked.Name()))) {
        return;
    }
    session_.Record("UnlockPrinter", till.UnlockPrinter());
    port_.Tell([](SoakPort::Tally& told) { ++told.falseUnlocks; });
    CashWithoutLock(true);
}

void RogueTill::HeldCashIn(Clock::time_point asked) {
    client::Korvel5& till = session_.Till();
    const Clock::time_point granted = Clock::now();
    if (port_.Granted(asked, granted)) {
        session_.FindNothingLeft();
    }
    if (session_.Record("MoveCash in", till.MoveCash(1, kRogueCashIn))) {
        port_.Tell([](SoakPort::Tally& told) { told.cashIn += kRogueCashIn; });
    }
    const Clock::time_point givingUp = Clock::now();
    session_.Record("UnlockPrinter", till.UnlockPrinter());
    port_.Ledger().Held({session_.Name(), asked, granted, givingUp, Clock::now()});
}

// Cash in, a read, cash out, round and round, never asking for the lock.
void RogueTill::IgnoreLock() {
    switch (steps_ % 3) {
        case 0:
            return CashWithoutLock(true);
        case 1: {
            const client::Result<std::int32_t> sum = session_.Till().GetCheckSum();
            session_.Record("GetCheckSum", sum);
            return;
        }
        default:
            return CashWithoutLock(Drawer() < kDrawerReserve);
    }
}

void RogueTill::CashWithoutLock(bool in) {
    const std::int32_t amount = in ? kRogueCashIn : kRogueCashOut;
    const bool through = WithoutLock(in ? "MoveCash in" : "MoveCash out",
                                     [&] { return session_.Till().MoveCash(in ? 1 : 0, amount); });
    if (through) {
        port_.Tell(
            [in, amount](SoakPort::Tally& told) { (in ? told.cashIn : told.cashOut) += amount; });
    }
}

bool RogueTill::WithoutLock(const char* member, const std::function<client::Status()>& call) {
    const Clock::time_point sent = Clock::now();
    const client::Status status = call();
    const Clock::time_point answered = Clock::now();
    if (status.Ok()) {
        session_.Record(member, true);
        port_.Ledger().LetThrough(session_.Name(), member, sent, answered);
        return true;
    }
    const std::string code = session_.LastErrorCode();
    if (session_.Record(member, code == "LOCKED",
                        std::string(status.Name()) + ", GetLastErrorCode " + code)) {
        port_.Ledger().Refused(session_.Name(), member, sent, answered);
    }
    return false;
}

std::int64_t RogueTill::Drawer() const {
    const SoakPort::Tally told = port_.Told();
    return port_.AtStart().cash + told.checkSums + told.cashIn - told.cashOut;
}

}  // namespace kv5::bench
