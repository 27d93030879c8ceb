#include "fiscal_registers.h"

namespace kv5sim {

FiscalRegisters FiscalRegisters::startingFrom(const DocumentCounters& counters) {
    FiscalRegisters registers;
    registers.lastCheck = counters.lastCheck;
    registers.lastDocument = counters.lastDocument;
    return registers;
}

void FiscalRegisters::recordCheck(const CheckTotals& check, std::int64_t drawer) {
    add(day.sale, check.sale);
    add(day.refund, check.refund);
    ++checks;
    ++lastCheck;
    ++lastDocument;
    cash += drawer;
}

void FiscalRegisters::add(CheckTotals::Side& to, const CheckTotals::Side& side) {
    to.sum += side.sum;
    for (std::size_t i = 0; i < kTaxRates; ++i) {
        to.bases[i] += side.bases[i];
        to.taxes[i] += side.taxes[i];
    }
    to.onSale += side.onSale;
    to.included += side.included;
    to.profit += side.profit;
}

}  // namespace kv5sim
