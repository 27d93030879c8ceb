#pragma once

#include <string>
#include <string_view>

#include "device_state.h"
#include "tax_table.h"

namespace kv5sim {

// The fiscal registers as one line of key=value pairs, for the control socket:
//
//   checks=N last_check=N last_document=N cash=N check_open=yes|no
//   sales=N returns=N on_sale_taxes=N included_taxes=N profit_taxes=N
//   return_on_sale_taxes=N return_included_taxes=N return_profit_taxes=N
//   last_service_document=N last_z_report=N z_report_made=yes|no day_open=yes|no
//   cash_in=N cash_out=N check_cash_in=N check_cash_out=N untaxed_sales=N
//   untaxed_returns=N discounts=N discount_lines=N markups=N markup_lines=N
//   then for each programmed rate J (1-8): sales_J=N returns_J=N and its tax by kind,
//   on_sale_tax_J=N, included_tax_J=N or profit_tax_J=N, and return_<the same>=N.
//
// Every value is a number, yes or no.
//
// Amounts are in kopecks.
class RegisterReport {
public:
    static std::string describe(const DeviceState& state, const TaxTable& taxes);

private:
    static std::string day(const FiscalRegisters& registers);
    static std::string rates(const FiscalRegisters& registers, const TaxTable& taxes);
    static std::string yesNo(bool value);
    static std::string_view taxKey(char type);
    static std::string pair(std::string_view key, std::int64_t value);
};

}  // namespace kv5sim
