/*
 * Plays one till that shares a port with others: each turn takes the port's lock, does one
 * operation, gives the lock back and enters the times in the port's ledger. The port's operation
 * counter picks the kind of operation and also the line counts, quantities and prices, so the mix
 * follows from the numbers and not from chance. What the device did goes to the port's tally,
 * which later turns read to work out the cash in the drawer. Begin has to succeed before Run,
 * because a turn uses the object that opening the session creates. An exception from the client
 * library ends the turn where it stands.
 */
#include "soak_till.h"

#include <array>
#include <cstdio>

#include "kv5/client/error.h"

namespace kv5::bench {

namespace {

// The drawer never gives out more than the tally says it holds.
constexpr std::int64_t kTurnCashOut = 300;

}  // namespace

SoakTill::SoakTill(SoakPort& port, int index, CallLog& log, std::int64_t zEvery,
                   std::chrono::milliseconds pause)
    : port_(port),
      zEvery_(zEvery),
      pause_(pause),
      session_("COM" + std::to_string(port.Number()) + " till " + std::to_string(index),
               port.Number(), log, TillSession::kCallBound) {}

bool SoakTill::Begin() {
    return session_.Open() && Turn();
}

// The stop flag is read only between turns, so a turn under way runs to its end and the lock is
// not left behind by a stop. A false from Rest ends the loop as well.
void SoakTill::Run(const std::atomic<bool>& stop) {
    while (!stop.load() && Turn() && Rest(stop, pause_)) {
    }
}

void SoakTill::End() {
    session_.Close();
}

bool SoakTill::Turn() {
    using Clock = LockLedger::Clock;
    client::Korvel5& till = session_.Till();
    try {
        const Clock::time_point asked = Clock::now();
        // A refused lock is logged but returns true, since the connection still works and the next
        // turn may ask again. No operation number is used up and nothing goes to the ledger.
        if (!session_.Record("LockPrinter", till.LockPrinter(TillSession::kLockTimeoutMs))) {
            return true;
        }
        const Clock::time_point granted = Clock::now();
        // This has to come before the operation: once a new check is opened, the sum read would no
        // longer tell what the gone holder left.
        if (port_.Granted(asked, granted)) {
            session_.FindNothingLeft();
        }
        const std::int64_t operation = port_.NextOperation();
        Operate(KindOf(operation), operation);
        // The times on both sides of UnlockPrinter are kept, because the device gives up the lock
        // somewhere between them and the till can't tell when.
        const Clock::time_point givingUp = Clock::now();
        session_.Record("UnlockPrinter", till.UnlockPrinter());
        port_.Ledger().Held({session_.Name(), asked, granted, givingUp, Clock::now()});
        return true;
    } catch (const client::Error& e) {
        // A turn cut short here makes no ledger entry, and the false ends Run.
        session_.Lost("call", e);
        return false;
    }
}

SoakTill::Kind SoakTill::KindOf(std::int64_t operation) const {
    // Checks mostly; the port's operations go round this cycle.
    static constexpr std::array kCycle{Kind::Check,   Kind::Check,  Kind::Check, Kind::XReport,
                                       Kind::Check,   Kind::CashIn, Kind::Check, Kind::Check,
                                       Kind::CashOut, Kind::Check};
    // With zEvery_ at 50, operations 49, 99 and 149 are Z reports, whatever the cycle holds at
    // that place; operation 0 is one only when zEvery_ is 1. As a divisor, zEvery_ must not be 0.
    if (operation % zEvery_ == zEvery_ - 1) {
        return Kind::ZReport;
    }
    // Operation 13 gives index 3, an X report.
    return kCycle[static_cast<std::size_t>(operation) % kCycle.size()];
}

void SoakTill::Operate(Kind kind, std::int64_t operation) {
    switch (kind) {
        case Kind::Check:
            return Check(operation);
        case Kind::XReport:
            return Report('X');
        case Kind::ZReport:
            return Report('Z');
        case Kind::CashIn:
            return MoveCash(true, operation);
        case Kind::CashOut:
            return MoveCash(false, operation);
    }
}

void SoakTill::Check(std::int64_t operation) {
    bool ok = session_.Record("OpenCheck", session_.Till().OpenCheck(TillSession::kDepartment));
    // From 1 to 5 lines: operation 7 gives 1 + 2 = 3.
    const int lines = 1 + static_cast<int>(operation % 5);
    for (int line = 0; ok && line < lines; ++line) {
        ok = Line(operation, line);
    }
    if (!ok) {
        // A check left open would refuse every later operation on the port.
        session_.Record("AbortCheck", session_.Till().AbortCheck());
        port_.Tell([](SoakPort::Tally& told) { ++told.aborts; });
        return;
    }
    const client::Result<std::int32_t> closed = session_.Till().CloseCheck();
    // An answer without a value becomes -1 and so fails the test for a positive amount. The tally
    // grows only when both the status and the amount are good.
    const std::int32_t due = closed.value.value_or(-1);
    if (session_.Record("CloseCheck", closed) &&
        session_.Record("CloseCheck", due > 0, "amount due " + std::to_string(due))) {
        port_.Tell([due](SoakPort::Tally& told) {
            ++told.checks;
            told.checkSums += due;
        });
    }
}

// Lines of one to three goods at varying prices, half of them taxed, some with a discount
// or a markup.
bool SoakTill::Line(std::int64_t operation, int line) {
    const std::string name = "Товар " + std::to_string(line + 1);
    const auto qty = static_cast<std::int32_t>(1 + (operation + line) % 3);
    const auto price = static_cast<std::int32_t>(150 + (operation * 37 + line * 53) % 900);
    const std::int32_t tax = line % 2;
    client::Result<std::int32_t> sum;
    // A sum of operation and line that divides by both 4 and 7, such as 28, takes the discount.
    // Discounts stay between 10 and 29 while a line comes to at least 150, so the line sum remains
    // above 0, as the test at the end requires.
    if ((operation + line) % 4 == 0) {
        const auto discount = static_cast<std::int32_t>(10 + operation % 20);
        sum = session_.Till().FiscalLineEx(name, qty, price, 0, tax, 0, 0, 0, "Знижка", discount);
    } else if ((operation + line) % 7 == 0) {
        sum = session_.Till().FiscalLineEx(name, qty, price, 0, tax, 0, 0, 1, "Надбавка", 5);
    } else {
        sum = session_.Till().FiscalLine(name, qty, price, 0, tax, 0, 0);
    }
    const std::int32_t value = sum.value.value_or(-1);
    return session_.Record("FiscalLine", sum) &&
           session_.Record("FiscalLine", value > 0, "line sum " + std::to_string(value));
}

// The person turns the key for the report and back to registration after it. A Z report
// closes the day: the day's registers, as they stood just before it, go to the tally.
void SoakTill::Report(char key) {
    const bool z = key == 'Z';
    // A till that ignores the lock may have a call on the device still, sent before this
    // till was given the lock: any call of ours waits for it, and the key is turned after.
    session_.Record("GetCheckSum", session_.Till().GetCheckSum());
    // Read before the report, because a Z report starts a new day and the closed day's figures
    // could not be read afterwards.
    const auto before = port_.Read();
    if (!session_.Record("key", port_.TurnKey(key), std::string(1, key)) ||
        !session_.Record("registers", before.has_value())) {
        // The key goes back to R even when no report is made, or the next till could not print its
        // check. Past this point `before` holds a value.
        port_.TurnKey('R');
        return;
    }
    const bool told = z ? session_.Record("ZReport", session_.Till().ZReport())
                        : session_.Record("XReport", session_.Till().XReport());
    // Turned back whether or not the report succeeded, and before the registers are read again.
    session_.Record("key", port_.TurnKey('R'), "R");
    if (!z) {
        port_.Tell([told](SoakPort::Tally& tally) { tally.xReports += told ? 1 : 0; });
        return;
    }
    const auto after = port_.Read();
    // The device's own counter decides, not the answer to the call: 12 before and 13 after means
    // closed. Registers that can't be read count as not closed. A day that closed although the
    // call failed is logged as a mismatch, yet still enters the tally.
    const bool closed = after && after->lastZReport == before->lastZReport + 1;
    session_.Record("ZReport", closed == told,
                    "told " + std::string(told ? "done" : "failed") + ", the device " +
                        (closed ? "closed" : "kept") + " the day");
    if (closed) {
        port_.Tell([&day = *before](SoakPort::Tally& tally) {
            ++tally.zReports;
            tally.closedChecks += day.dayChecks;
            // Taxes charged on top are added so that the figure can stand beside checkSums, which
            // holds amounts due.
            tally.closedSales += day.daySales + day.dayOnSaleTaxes;
        });
    }
}

void SoakTill::MoveCash(bool in, std::int64_t operation) {
    const SoakPort::Tally told = port_.Told();
    // Z reports have no term here, since they leave the drawer as it is. A start of 1000, checks
    // of 500 and 1300 paid out leave 200, too little for a payout of 300.
    const std::int64_t drawer = port_.AtStart().cash + told.checkSums + told.cashIn - told.cashOut;
    if (!in && drawer < kTurnCashOut) {
        // A check under the same operation number keeps the turn useful and brings cash in for a
        // later payout.
        return Check(operation);
    }
    // Cash in runs from 1000 to 1499; operation 5 puts in 1005.
    const std::int64_t amount = in ? 1000 + operation % 500 : kTurnCashOut;
    if (session_.Record(in ? "MoveCash in" : "MoveCash out",
                        session_.Till().MoveCash(in ? 1 : 0, static_cast<std::int32_t>(amount)))) {
        port_.Tell([in, amount](SoakPort::Tally& tally) {
            (in ? tally.cashIn : tally.cashOut) += amount;
        });
    }
}

}  // namespace kv5::bench
