#include "soak_till.h"

#include <array>
#include <cstdio>

#include "kv5/client/error.h"

namespace kv5::bench {

namespace {

constexpr const char* kCashier = "Іванова";
constexpr const char* kPassword = "0000000000";
constexpr const char* kDepartment = "Відділ 1";
// Four other tills may each hold the port for a check or a report first.
constexpr std::int32_t kLockTimeoutMs = 120000;
// The drawer never gives out more than the tally says it holds.
constexpr std::int64_t kCashOut = 300;

}  // namespace

SoakTill::SoakTill(SoakPort& port, int index, CallLog& log, std::int64_t zEvery)
    : port_(port), index_(index), log_(log), zEvery_(zEvery) {}

std::string SoakTill::Name() const {
    return "COM" + std::to_string(port_.Number()) + " till " + std::to_string(index_);
}

bool SoakTill::Begin() {
    try {
        connection_ = std::make_unique<client::Connection>("", client::ConnectOptions{});
        till_ = std::make_unique<client::Korvel5>(*connection_);
        const std::string name = "kv5_soak " + Name();
        return Record("Init", till_->Init(port_.Number(), kCashier, kPassword, 0, name)) && Turn();
    } catch (const client::Error& e) {
        return Record("connect", false, e.what());
    }
}

void SoakTill::Run(const std::atomic<bool>& stop) {
    while (!stop.load() && Turn()) {
    }
}

void SoakTill::End() {
    if (till_ == nullptr) {
        return;
    }
    try {
        Record("Done", till_->Done());
    } catch (const client::Error& e) {
        Record("Done", false, e.what());
    }
    till_.reset();
    connection_.reset();
}

bool SoakTill::Turn() {
    try {
        if (!Record("LockPrinter", till_->LockPrinter(kLockTimeoutMs))) {
            return true;
        }
        const std::int64_t operation = port_.NextOperation();
        Operate(KindOf(operation), operation);
        Record("UnlockPrinter", till_->UnlockPrinter());
        return true;
    } catch (const client::Error& e) {
        return Record("connection", false, e.what());
    }
}

SoakTill::Kind SoakTill::KindOf(std::int64_t operation) const {
    // Checks mostly; the port's operations go round this cycle.
    static constexpr std::array kCycle{Kind::Check,   Kind::Check,  Kind::Check, Kind::XReport,
                                       Kind::Check,   Kind::CashIn, Kind::Check, Kind::Check,
                                       Kind::CashOut, Kind::Check};
    if (operation % zEvery_ == zEvery_ - 1) {
        return Kind::ZReport;
    }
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
    bool ok = Record("OpenCheck", till_->OpenCheck(kDepartment));
    const int lines = 1 + static_cast<int>(operation % 5);
    for (int line = 0; ok && line < lines; ++line) {
        ok = Line(operation, line);
    }
    if (!ok) {
        // A check left open would refuse every later operation on the port.
        Record("AbortCheck", till_->AbortCheck());
        return;
    }
    const client::Result<std::int32_t> closed = till_->CloseCheck();
    const std::int32_t due = closed.value.value_or(-1);
    if (Record("CloseCheck", closed) &&
        Record("CloseCheck", due > 0, "amount due " + std::to_string(due))) {
        SoakPort::Tally& told = port_.Told();
        ++told.checks;
        told.checkSums += due;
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
    if ((operation + line) % 4 == 0) {
        const auto discount = static_cast<std::int32_t>(10 + operation % 20);
        sum = till_->FiscalLineEx(name, qty, price, 0, tax, 0, 0, 0, "Знижка", discount);
    } else if ((operation + line) % 7 == 0) {
        sum = till_->FiscalLineEx(name, qty, price, 0, tax, 0, 0, 1, "Надбавка", 5);
    } else {
        sum = till_->FiscalLine(name, qty, price, 0, tax, 0, 0);
    }
    const std::int32_t value = sum.value.value_or(-1);
    return Record("FiscalLine", sum) &&
           Record("FiscalLine", value > 0, "line sum " + std::to_string(value));
}

// The person turns the key for the report and back to registration after it. A Z report
// closes the day: the day's registers, as they stood just before it, go to the tally.
void SoakTill::Report(char key) {
    const bool z = key == 'Z';
    const auto before = port_.Read();
    if (!Record("key", port_.TurnKey(key), std::string(1, key)) ||
        !Record("registers", before.has_value())) {
        port_.TurnKey('R');
        return;
    }
    const bool told = z ? Record("ZReport", till_->ZReport()) : Record("XReport", till_->XReport());
    Record("key", port_.TurnKey('R'), "R");
    SoakPort::Tally& tally = port_.Told();
    if (!z) {
        tally.xReports += told ? 1 : 0;
        return;
    }
    const auto after = port_.Read();
    const bool closed = after && after->lastZReport == before->lastZReport + 1;
    Record("ZReport", closed == told,
           "told " + std::string(told ? "done" : "failed") + ", the device " +
               (closed ? "closed" : "kept") + " the day");
    if (closed) {
        ++tally.zReports;
        tally.closedChecks += before->dayChecks;
        tally.closedSales += before->daySales + before->dayOnSaleTaxes;
    }
}

void SoakTill::MoveCash(bool in, std::int64_t operation) {
    SoakPort::Tally& told = port_.Told();
    const std::int64_t drawer = port_.AtStart().cash + told.checkSums + told.cashIn - told.cashOut;
    if (!in && drawer < kCashOut) {
        return Check(operation);
    }
    const std::int64_t amount = in ? 1000 + operation % 500 : kCashOut;
    if (Record(in ? "MoveCash in" : "MoveCash out",
               till_->MoveCash(in ? 1 : 0, static_cast<std::int32_t>(amount)))) {
        (in ? told.cashIn : told.cashOut) += amount;
    }
}

bool SoakTill::Record(const char* member, bool ok, const std::string& detail) {
    std::string text;
    if (!ok) {
        text = Name() + ": " + member + (detail.empty() ? "" : ": " + detail);
    }
    log_.Call(ok, text);
    return ok;
}

bool SoakTill::Record(const char* member, const client::Status& status) {
    if (status.Ok()) {
        return Record(member, true);
    }
    std::string detail(status.Name());
    const client::Result<std::string> message = till_->GetLastErrorMessage();
    if (message.Ok() && message.value && !message.value->empty()) {
        detail += " (" + *message.value + ")";
    }
    return Record(member, false, detail);
}

}  // namespace kv5::bench
