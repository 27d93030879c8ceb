#include "operation_table.h"

#include <cctype>

#include "documents_counters.h"
#include "kv5_core.h"
#include "printer_info_json.h"
#include "script_args.h"

namespace kv5::ctl {

namespace {

using Args = const ScriptArgs&;

const std::vector<Operation>& Rows() {
    static const std::vector<Operation> rows = {
        {"GetPrinterConfig",
         {},
         [](CKV5Core& e, Args) { return OpResult::EngineText(e.GetPrinterConfig()); },
         "the device's configuration record as it sends it"},
        {"GetPrinterKeyPosition",
         {},
         [](CKV5Core& e, Args) { return OpResult::Integer(e.GetPrinterKeyPosition()); },
         "1 R, 2 X, 3 Z, 4 P, 0 other, -1 when it cannot be read"},
        {"GetDocumentsInfo",
         {},
         [](CKV5Core& e, Args) {
             DocumentsCounters counters;
             return OpResult::EngineText(e.GetDocumentsInfo(counters));
         },
         "the document counters as the device sends them"},
        {"GetLastErrorMessage",
         {},
         [](CKV5Core& e, Args) { return OpResult::EngineText(e.GetLastErrorMessage()); },
         "the last error's text, then clears it"},
        {"GetLastErrorCode",
         {},
         [](CKV5Core& e, Args) { return OpResult::EngineText(e.GetLastErrorCode()); },
         "the last error's code, then clears it"},
        {"LowSendMessageToPrinter",
         {TextParam("message")},
         [](CKV5Core& e, Args a) { return OpResult::Flag(e.LowSendMessageToPrinter(a.Text(0))); },
         "sends the text as one frame"},
        {"LowGetNextPendingPrinterMessage",
         {Int32Param("timeout_ms")},
         [](CKV5Core& e, Args a) {
             return OpResult::EngineText(e.LowGetNextPendingPrinterMessage(a.Int(0)));
         },
         "the next message from the device, or \"\" after the time-out"},
        {"ActivatePrinterMode",
         {Int32Param("mode")},
         [](CKV5Core& e, Args a) { return OpResult::Integer(e.ActivatePrinterMode(a.Int(0))); },
         "switches a Korvel-7's working mode (0..3)"},
        {"SetTableMode",
         {Int16Param("mode")},
         [](CKV5Core& e, Args a) { return OpResult::Integer(e.SetTableMode(a.Int16(0))); },
         "table mode on (positive) or off"},
        {"WaitForReadyMsg",
         {Int32Param("timeout_ms")},
         [](CKV5Core& e, Args a) { return OpResult::Integer(e.WaitForReadyMsg(a.Int(0))); },
         "1 on READY or time-out, 0 on a device failure"},
        {"SetShowErrorMessages",
         {SwitchParam("on")},
         [](CKV5Core& e, Args a) {
             e.SetShowErrorMessages(a.Int(0) != 0);
             return OpResult::None();
         },
         "error message boxes (printed on standard error) on or off"},
        {"SetShowPrinterStatus",
         {SwitchParam("on")},
         [](CKV5Core& e, Args a) {
             e.SetShowStatusDialogs(a.Int(0) != 0);
             return OpResult::None();
         },
         "the engine's status windows on or off"},
        // --- the check
        {"OpenCheck",
         {TextParam("department")},
         [](CKV5Core& e, Args a) { return OpResult::Integer(e.OpenCheck(a.Text(0))); },
         "opens a sale check for the department"},
        {"OpenReturnCheck",
         {TextParam("department")},
         [](CKV5Core& e, Args a) { return OpResult::Integer(e.OpenReturnCheck(a.Text(0))); },
         "opens a return check for the department"},
        {"SetReturnCheckNumber",
         {Int32Param("check_number")},
         [](CKV5Core& e, Args a) { return OpResult::Integer(e.SetReturnCheckNumber(a.Int(0))); },
         "the number of the check goods are returned from"},
        {"SetReturnCheckNumberStr",
         {TextParam("numbers")},
         [](CKV5Core& e, Args a) {
             return OpResult::Integer(e.SetReturnCheckNumberStr(a.Text(0)));
         },
         "the numbers of the checks goods are returned from"},
        {"SetCurrentCheckDirection",
         {Int16Param("direction")},
         [](CKV5Core& e, Args a) {
             return OpResult::Integer(e.SetCurrentCheckDirection(a.Int16(0)));
         },
         "the following lines of the open check are returns"},
        {"LongName",
         {TextParam("name")},
         [](CKV5Core& e, Args a) { return OpResult::Integer(e.LongName(a.Text(0))); },
         "a long goods name printed with the next line"},
        {"FiscalLineEx",
         {TextParam("name"), Int32Param("qty"), Int32Param("price"), Int16Param("divided"),
          Int16Param("tax1"), Int16Param("tax2"), Int32Param("article"),
          Int16Param("discount_direction"), TextParam("discount_name"), Int32Param("discount")},
         [](CKV5Core& e, Args a) {
             return OpResult::Integer(e.FiscalLineEx(a.Text(0), a.Int(1), a.Int(2), a.Int16(3),
                                                     a.Int16(4), a.Int16(5), a.Int(6), a.Int16(7),
                                                     a.Text(8), a.Int(9)));
         },
         "a fiscal line with a discount (direction 0) or markup (1); the line total"},
        {"FiscalLine",
         {TextParam("name"), Int32Param("qty"), Int32Param("price"), Int16Param("divided"),
          Int16Param("tax1"), Int16Param("tax2"), Int32Param("article")},
         [](CKV5Core& e, Args a) {
             return OpResult::Integer(e.FiscalLine(a.Text(0), a.Int(1), a.Int(2), a.Int16(3),
                                                   a.Int16(4), a.Int16(5), a.Int(6)));
         },
         "a fiscal line; the line total (sum and the device's added taxes)"},
        {"FreeTextLine",
         {Int16Param("place_before_fiscal_part"), Int16Param("print_on_journal"),
          Int16Param("double_strike"), TextParam("text")},
         [](CKV5Core& e, Args a) {
             return OpResult::Integer(
                 e.FreeTextLine(a.Int16(0), a.Int16(1), a.Int16(2), a.Text(3)));
         },
         "a free text line of the check"},
        {"ClearFreeTextLines",
         {},
         [](CKV5Core& e, Args) { return OpResult::Integer(e.ClearFreeTextLines()); },
         "forgets the free text lines"},
        {"CloseCheckEx",
         {Int32Param("cash"), Int32Param("pay_check"), Int32Param("credit"), Int32Param("pack")},
         [](CKV5Core& e, Args a) {
             return OpResult::Integer(e.CloseCheckEx(a.Int(0), a.Int(1), a.Int(2), a.Int(3)));
         },
         "closes the check with the payment split; the amount due, -1 on failure"},
        {"CloseCheck",
         {},
         [](CKV5Core& e, Args) { return OpResult::Integer(e.CloseCheck()); },
         "closes the check paid in cash"},
        {"AbortCheck",
         {},
         [](CKV5Core& e, Args) { return OpResult::Integer(e.AbortCheck()); },
         "cancels the open check"},
        {"CheckTotal",
         {},
         [](CKV5Core& e, Args) { return OpResult::Integer(e.CheckTotal()); },
         "the amount due for the open check"},
        {"CheckSum",
         {},
         [](CKV5Core& e, Args) { return OpResult::Integer(e.Account().CheckSum); },
         "the sum of the check's sale lines"},
        {"CheckReturnSum",
         {},
         [](CKV5Core& e, Args) { return OpResult::Integer(e.Account().CheckReturnSum); },
         "the sum of the check's return lines"},
        {"CheckOnSaleTaxes",
         {},
         [](CKV5Core& e, Args) { return OpResult::Integer(e.Account().CheckOnSaleTaxes); },
         "the taxes added on top of the sale lines"},
        {"LineTaxes",
         {},
         [](CKV5Core& e, Args) { return OpResult::Integer(e.LineTaxes()); },
         "the added taxes of the last line as the device reported them"},
        {"CheckResult",
         {},
         [](CKV5Core& e, Args) { return OpResult::EngineText(e.CheckResult()); },
         "the nine numbers of the last closed check"},
        {"CheckResultXML",
         {},
         [](CKV5Core& e, Args) { return OpResult::EngineText(e.CheckResultXML()); },
         "the last closed check as an XML document"},
        // --- check content and print settings
        {"SetDeptAlias",
         {TextParam("alias")},
         [](CKV5Core& e, Args a) { return OpResult::Integer(e.SetDeptAlias(a.Text(0))); },
         "the department alias printed on checks"},
        {"SetCheckHeadLine",
         {TextParam("text")},
         [](CKV5Core& e, Args a) { return OpResult::Integer(e.SetCheckHeadLine(a.Text(0))); },
         "a head line of the checks"},
        {"SetCheckBottomLine",
         {TextParam("text")},
         [](CKV5Core& e, Args a) { return OpResult::Integer(e.SetCheckBottomLine(a.Text(0))); },
         "a bottom line of the checks"},
        {"SetCheckBottomLineEx",
         {Int32Param("line_index"), Int32Param("print_on_journal"), Int32Param("print_mode"),
          TextParam("text")},
         [](CKV5Core& e, Args a) {
             return OpResult::Integer(
                 e.SetCheckBottomLineEx(a.Int(0), a.Int(1), a.Int(2), a.Text(3)));
         },
         "one of the extra bottom lines (classes 8-9)"},
        {"SetLinePrintingOn",
         {},
         [](CKV5Core& e, Args) { return OpResult::Integer(e.SetLinePrintingOn()); },
         "line printing on (classes 8-9)"},
        {"SetDiscountPrintMode",
         {Int32Param("mode")},
         [](CKV5Core& e, Args a) { return OpResult::Integer(e.SetDiscountPrintMode(a.Int(0))); },
         "how discounts are printed (classes 8-9)"},
        {"SetContinousPaperPrintMode",
         {Int32Param("mode")},
         [](CKV5Core& e, Args a) {
             return OpResult::Integer(e.SetContinousPaperPrintMode(a.Int(0)));
         },
         "continuous paper mode (classes 8-9)"},
        {"OpenGoodsGroup",
         {TextParam("group_name")},
         [](CKV5Core& e, Args a) { return OpResult::Integer(e.OpenGoodsGroup(a.Text(0))); },
         "starts a group of goods (classes 8-9)"},
        {"CloseGoodsGroup",
         {TextParam("discount_totals_name"), TextParam("upcount_totals_name")},
         [](CKV5Core& e, Args a) {
             return OpResult::Integer(e.CloseGoodsGroup(a.Text(0), a.Text(1)));
         },
         "ends the group with its totals' names (classes 8-9)"},
        {"SetCurrentCurrency",
         {TextParam("currency_name")},
         [](CKV5Core& e, Args a) { return OpResult::Integer(e.SetCurrentCurrency(a.Text(0))); },
         "the currency name printed"},
        {"Storn",
         {},
         [](CKV5Core& e, Args) { return OpResult::Integer(e.Storn()); },
         "cancels the previous line of the check (classes 8-9)"},
        {"SetDiscountUpcountTotalsName",
         {TextParam("discount_totals_name"), TextParam("upcount_totals_name")},
         [](CKV5Core& e, Args a) {
             return OpResult::Integer(e.SetDiscountUpcountTotalsName(a.Text(0), a.Text(1)));
         },
         "the names of the discount and markup totals (classes 8-9)"},
        {"SetDoubledTaxCalcMode",
         {Int32Param("tax1_index"), Int32Param("tax2_index")},
         [](CKV5Core& e, Args a) {
             return OpResult::Integer(e.SetDoubledTaxCalcMode(a.Int(0), a.Int(1)));
         },
         "two taxes on one line, indexes 1-6 (classes 8-9)"},
        {"PrintBarcode",
         {Int32Param("barcode_type"), Int32Param("place_below_fiscal_part"),
          Int32Param("print_on_journal"), TextParam("barcode")},
         [](CKV5Core& e, Args a) {
             return OpResult::Integer(e.PrintBarcode(a.Int(0), a.Int(1), a.Int(2), a.Text(3)));
         },
         "prints a barcode (classes 8-9)"},
        {"SetOnSaleTaxes",
         {Int16Param("on")},
         [](CKV5Core& e, Args a) { return OpResult::Integer(e.SetOnSaleTaxes(a.Int16(0))); },
         "prints the added taxes or not"},
        {"SetPrintingDoubleWidth",
         {Int16Param("double_width")},
         [](CKV5Core& e, Args a) {
             return OpResult::Integer(e.SetPrintingDoubleWidth(a.Int16(0)));
         },
         "double-width printing on or off"},
        {"CheckMessagesMode",
         {Int16Param("mode")},
         [](CKV5Core& e, Args a) { return OpResult::Integer(e.CheckMessagesMode(a.Int16(0))); },
         "the kind of checks: 1 sales, 2 bus tickets, 3 pawnshops or bets"},
        // --- reports and device modes
        {"XReportFromRegisters",
         {},
         [](CKV5Core& e, Args) { return OpResult::Integer(e.XReportFromRegisters()); },
         "prints the X report"},
        {"XReportFromRegistersAsync",
         {},
         [](CKV5Core& e, Args) { return OpResult::Integer(e.XReportFromRegistersAsync()); },
         "starts the X report without waiting"},
        {"ZReport",
         {},
         [](CKV5Core& e, Args) { return OpResult::Integer(e.ZReport()); },
         "prints the Z report, closing the day"},
        {"ZReportAsync",
         {},
         [](CKV5Core& e, Args) { return OpResult::Integer(e.ZReportAsync()); },
         "starts the Z report without waiting"},
        {"PrintZeroZReport",
         {},
         [](CKV5Core& e, Args) { return OpResult::Integer(e.PrintZeroZReport()); },
         "prints a zero Z report (classes 8-9)"},
        {"PeriodicalFiscalReport",
         {Int16Param("first_z_report"), Int16Param("last_z_report")},
         [](CKV5Core& e, Args a) { return OpResult::Integer(e.PeriodicalFiscalReport(a.Int16(0), a.Int16(1))); },
         "the fiscal report over a range of Z-report numbers"},
        {"PeriodicalFiscalReportDate",
         {DateParam("date_from"), DateParam("date_to")},
         [](CKV5Core& e, Args a) { return OpResult::Integer(e.PeriodicalFiscalReportDate(a.Date(0), a.Date(1))); },
         "the fiscal report over a range of dates"},
        {"ArticleReport",
         {},
         [](CKV5Core& e, Args) { return OpResult::Integer(e.ArticleReport()); },
         "the article sales report"},
        {"DiscountReport",
         {},
         [](CKV5Core& e, Args) { return OpResult::Integer(e.DiscountReport()); },
         "the discount and markup report"},
        {"SetArticleMode",
         {Int32Param("article_mode")},
         [](CKV5Core& e, Args a) { return OpResult::Integer(e.SetArticleMode(a.Int(0))); },
         "the article mode (2: long article numbers)"},
        {"SetTaxesCalcMode",
         {Int32Param("on_total")},
         [](CKV5Core& e, Args a) { return OpResult::Integer(e.SetTaxesCalcMode(a.Int(0))); },
         "added taxes on the total (positive) or per line"},
        // --- information queries and XML documents
        {"GetArticleInfo",
         {Int16Param("article")},
         [](CKV5Core& e, Args a) { return OpResult::EngineText(e.GetArticleInfo(a.Int16(0))); },
         "an article's data as the device sends it"},
        {"GetPrinterTime",
         {},
         [](CKV5Core& e, Args) { return OpResult::EngineText(e.GetPrinterTime()); },
         "the device's clock"},
        {"GetCashInfo",
         {},
         [](CKV5Core& e, Args) { return OpResult::EngineText(e.GetCashInfo()); },
         "the cash registers"},
        {"GetFiscalInfo",
         {},
         [](CKV5Core& e, Args) { return OpResult::EngineText(e.GetFiscalInfo()); },
         "the fiscal registers"},
        {"GetTaxesInfo",
         {},
         [](CKV5Core& e, Args) { return OpResult::EngineText(e.GetTaxesInfo()); },
         "the tax table"},
        {"GetArticleInfoXML",
         {Int16Param("article")},
         [](CKV5Core& e, Args a) { return OpResult::EngineText(e.GetArticleInfoXML(a.Int16(0))); },
         "an article as an XML document"},
        {"GetCashInfoXML",
         {},
         [](CKV5Core& e, Args) { return OpResult::EngineText(e.GetCashInfoXML()); },
         "the cash registers as an XML document"},
        {"GetFiscalInfoXML",
         {},
         [](CKV5Core& e, Args) { return OpResult::EngineText(e.GetFiscalInfoXML()); },
         "the fiscal registers as an XML document"},
        {"GetDocumentsInfoXML",
         {},
         [](CKV5Core& e, Args) { return OpResult::EngineText(e.GetDocumentsInfoXML()); },
         "the document counters as an XML document"},
        {"GetTaxesInfoXML",
         {},
         [](CKV5Core& e, Args) { return OpResult::EngineText(e.GetTaxesInfoXML()); },
         "the tax table as an XML document"},
        {"GetPrinterConfigXML",
         {SwitchParam("refresh_from_printer")},
         [](CKV5Core& e, Args a) { return OpResult::EngineText(e.GetPrinterConfigXML(a.Int(0) != 0)); },
         "the configuration as an XML document"},
        // --- text documents, cash, display and peripherals
        {"OpenTextDocument",
         {},
         [](CKV5Core& e, Args) { return OpResult::Integer(e.OpenTextDocument()); },
         "starts a text document"},
        {"CloseTextDocument",
         {Int16Param("print_on_journal")},
         [](CKV5Core& e, Args a) { return OpResult::Integer(e.CloseTextDocument(a.Int16(0))); },
         "prints the text document"},
        {"MoveCash",
         {Int16Param("cash_income"), Int32Param("summ")},
         [](CKV5Core& e, Args a) { return OpResult::Integer(e.MoveCash(a.Int16(0), a.Int(1))); },
         "cash in (cash_income positive) or out"},
        {"OpenCashBox",
         {},
         [](CKV5Core& e, Args) { return OpResult::Integer(e.OpenCashBox()); },
         "opens the cash drawer"},
        {"CutAndBeep",
         {Int16Param("cutter_on"), Int16Param("beep_on"), Int16Param("partial_cut")},
         [](CKV5Core& e, Args a) { return OpResult::Integer(e.CutAndBeep(a.Int16(0), a.Int16(1), a.Int16(2))); },
         "cuts the paper and beeps"},
        {"Feed",
         {Int16Param("lines")},
         [](CKV5Core& e, Args a) { return OpResult::Integer(e.Feed(a.Int16(0))); },
         "feeds paper"},
        {"SetInternalTime",
         {Int16Param("hours"), Int16Param("minutes"), Int16Param("seconds")},
         [](CKV5Core& e, Args a) { return OpResult::Integer(e.SetInternalTime(a.Int16(0), a.Int16(1), a.Int16(2))); },
         "sets the device's clock"},
        {"CheckCopy",
         {},
         [](CKV5Core& e, Args) { return OpResult::Integer(e.CheckCopy()); },
         "prints a copy of the last check"},
        {"NullCheck",
         {},
         [](CKV5Core& e, Args) { return OpResult::Integer(e.NullCheck()); },
         "prints a null check"},
        {"PutToDisplay",
         {TextParam("line1"), TextParam("line2")},
         [](CKV5Core& e, Args a) { return OpResult::Integer(e.PutToDisplay(a.Text(0), a.Text(1))); },
         "shows two lines on the customer display"},
        {"PutToExternalDisplay",
         {TextParam("line"), Int32Param("clear_before_put")},
         [](CKV5Core& e, Args a) { return OpResult::Integer(e.PutToExternalDisplay(a.Text(0), a.Int(1))); },
         "shows a line on the external display"},
        {"PrinterInfo",
         {},
         [](CKV5Core& e, Args) {
             return OpResult::Json(
                 PrinterInfoJson::Format(e.PrinterInfo(), e.ProtocolFamily(), e.ModelClass()));
         },
         "the configuration record the engine read, as one JSON object"},
    };
    return rows;
}

bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::span<const Operation> OperationTable::All() {
    return Rows();
}

const Operation* OperationTable::Find(std::string_view name) {
    for (const Operation& op : Rows()) {
        if (SameName(op.name, name)) {
            return &op;
        }
    }
    return nullptr;
}

}  // namespace kv5::ctl
