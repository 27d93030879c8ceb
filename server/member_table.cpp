/*
 * Describes two automation interfaces, IKorvel5 and IKV5Manager, as compile-time tables and
 * answers lookups on them. Small helpers build parameter entries, named arrays group these into
 * parameter lists, member rows refer to the lists, and an InterfaceInfo joins the rows to the
 * ProgIDs. A lookup runs from a ProgID to an interface, from there by name or dispid to a member,
 * and then splits the member's parameters into arguments and result. That split rests on one rule:
 * an out parameter stands last in its list. The tables are constant, so lookups need no set-up or
 * locking, and what they return points into static data.
 */
#include "member_table.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace kv5 {

namespace {

// Names just the type and leaves the out flag and the low-16 flag to ParamInfo's defaults. Use it
// for a number the engine takes whole; where the engine narrows the number, the entry has to say
// so through Long16.
constexpr ParamInfo Long(std::string_view name) {
    return {name, ValueType::Long};
}
// A number of which the engine sees only the low 16 bits.
constexpr ParamInfo Long16(std::string_view name) {
    // The third value, the out flag, is spelled out as false just to reach the fourth, which marks
    // the narrowing. Given 65537 (0x10001) the engine sees 1, and given 65536 it sees 0, so a
    // caller's nonzero number can arrive as zero.
    return {name, ValueType::Long, false, true};
}
// An in parameter carrying a string. The entry holds no length limit, so a limit such as the 86
// characters of SetReturnCheckNumberStr can be found in the member's help text and not in its
// parameter list.
constexpr ParamInfo Text(std::string_view name) {
    return {name, ValueType::Text};
}
// A date has no value type of its own here: it is declared as Double, and the parameter's name is
// what shows that a date is meant. The from and to dates of PeriodicalFiscalReportDate, in both
// interfaces, are the only Double entries.
constexpr ParamInfo Date(std::string_view name) {
    return {name, ValueType::Double};
}
// Goes last in its list, because OutParam looks at the last entry alone. Placed earlier, it would
// be counted by InCount as an argument the caller has to pass.
constexpr ParamInfo OutLong(std::string_view name) {
    return {name, ValueType::Long, true};
}
// The text counterpart of OutLong, under the same rule of standing last. A member has at most one
// out entry, so a query with several values, such as GetCashInfo, returns them together in one
// text.
constexpr ParamInfo OutText(std::string_view name) {
    return {name, ValueType::Text, true};
}

// IKorvel5 consists of methods alone. What the legacy interface offers as a property, such as
// CheckSumm or LastErrorCode, is reached there through a Get method, and a settable property
// through a Set method.
constexpr MemberKind kMethod = MemberKind::Method;
// Given to the first five IKorvel5 members, which deal with the calling object's own attachment to
// a port and its hold on the port's lock.
constexpr DeviceAccess kOwn = DeviceAccess::Own;
// Covers answers from data kept since login, such as GetPrinterSerialNumber, as well as queries
// put to the printer. GetLastErrorMessage and GetLastErrorCode carry it too, although their help
// texts say that the error is cleared by reading it.
constexpr DeviceAccess kReads = DeviceAccess::Reads;
// Put this on a new member that prints, moves money or sets anything other clients of the port
// would notice. It does not depend on waiting: XReportAsync and ZReportAsync carry it like the
// reports that wait.
constexpr DeviceAccess kChanges = DeviceAccess::Changes;
// An empty span, not an array, since C++ has no arrays of length zero. OutParam tests for it
// before looking at a last entry, and InCount then gives 0.
constexpr std::span<const ParamInfo> kNoParams;

// The parameters of each IKorvel5 member, named as clients have always seen them (the
// misspellings "Jornal" and "Continous" included: they are part of the interface).
constexpr ParamInfo kInit[] = {Long("PortNumber"), Text("CashierName"), Text("CashierPassword"),
                               Long("ShowStatusDialogs"), Text("CallerApplicationName")};
// A list made of one out entry: the caller passes nothing, so InCount is 1 - 1 = 0, and the value
// comes back through OutParam.
constexpr ParamInfo kGetPortNumber[] = {OutLong("pPortNumber")};
// The name differs from TimeoutMilliseconds in the list for LowGetNextPendingPrinterMessage below.
// A client that names its arguments must use the spelling of the member it calls, so the two must
// not be made alike.
constexpr ParamInfo kLockPrinter[] = {Long("TimeoutInMilliseconds")};
constexpr ParamInfo kLowSendMessageToPrinter[] = {Text("TextMessage")};
// One argument and one result: of the two entries the last is out, so InCount is 1. The legacy
// interface calls the same argument TimeoutInMilliseconds.
constexpr ParamInfo kLowGetNextPendingPrinterMessage[] = {Long("TimeoutMilliseconds"),
                                                          OutText("TextMessage")};
constexpr ParamInfo kSetShowPrinterStatus[] = {Long("ShowStatusDialogs")};
constexpr ParamInfo kGetPrinterSerialNumber[] = {OutText("SerialNumber")};
// The refresh switch is an argument and the XML is the result. GetPrinterConfig has no such
// switch: its list holds the out text alone.
constexpr ParamInfo kGetPrinterConfigXML[] = {Long("RefreshFromPrinter"),
                                              OutText("KV5PrinterConfigXML")};
// Taken as a 16-bit number here, while the legacy row for the same member declares a plain Long
// named Mode. Both the width and the name belong to the interface, not to the member's name.
constexpr ParamInfo kSetCheckMessagesMode[] = {Long16("CheckMessagesMode")};
// Same content as kOpenReturnCheck, yet kept apart from it. In the legacy interface the two
// members do differ, with Department for a sale and DepartmentName for a return.
constexpr ParamInfo kOpenCheck[] = {Text("DepartmentName")};
// A single number as a full Long. SetReturnCheckNumberStr takes its CheckNumbers as text instead,
// which leaves room for several numbers or for one that is not a plain integer.
constexpr ParamInfo kSetReturnCheckNumber[] = {Long("ReturnCheckNumber")};
constexpr ParamInfo kOpenReturnCheck[] = {Text("DepartmentName")};
constexpr ParamInfo kLongName[] = {Text("LongName")};
constexpr ParamInfo kSetCurrentCheckDirection[] = {Long16("CheckDirection")};
// The order here is the order of the arguments in a call by position, so an entry may not be
// moved. There are eight entries with the sum last, which gives seven arguments. Article is a full
// Long here but a Long16 in kGetArticleInfo: 70000 passes whole in a fiscal line, while the query
// would see 70000 - 65536 = 4464.
constexpr ParamInfo kFiscalLine[] = {
    Text("GoodsName"),   Long("Qty"),         Long("Price"),   Long16("GoodsDividual"),
    Long16("Tax1Index"), Long16("Tax2Index"), Long("Article"), OutLong("ThisLineSum")};
// The first seven entries match kFiscalLine; the three discount entries are put in before the sum.
// This moves the out entry from index 7 to index 10, so code must find it through OutParam and not
// by a fixed index. InCount is 11 - 1 = 10.
constexpr ParamInfo kFiscalLineEx[] = {
    Text("GoodsName"),    Long("Qty"),           Long("Price"),         Long16("GoodsDividual"),
    Long16("Tax1Index"),  Long16("Tax2Index"),   Long("Article"),       Long16("DiscountDirection"),
    Text("DiscountName"), Long("DiscountValue"), OutLong("ThisLineSum")};
// PrintOnJornal is a Long16 here and in kCloseTextDocument, but a full Long in
// kSetCheckBottomLineEx and kPrintBarcode. The width has to be looked up per member, not per
// parameter name.
constexpr ParamInfo kFreeTextLine[] = {Long16("PlaceBeforeFiscalPart"), Long16("PrintOnJornal"),
                                       Long16("UseBoldStyle"), Text("TextMessage")};
// Sale and return amounts of the open check come from separate members, each with a result name of
// its own, so a caller who wants both must make two calls.
constexpr ParamInfo kGetCheckSum[] = {OutLong("CheckSum")};
constexpr ParamInfo kGetCheckOnSaleTaxes[] = {OutLong("CheckOnSaleTaxes")};
constexpr ParamInfo kGetCheckReturnSum[] = {OutLong("CheckReturnSum")};
constexpr ParamInfo kGetCheckReturnOnSaleTaxes[] = {OutLong("CheckReturnOnSaleTaxes")};
// The result has the same name as that of GetCheckSum but not the same result kind: closing is a
// Total, where a negative value means failure, and the getter is a Field.
constexpr ParamInfo kCloseCheck[] = {OutLong("CheckSum")};
// Four payment amounts go in and the check sum comes out. CloseCheck takes none of them and treats
// the check as paid in cash.
constexpr ParamInfo kCloseCheckEx[] = {Long("Cash"), Long("PayCheck"), Long("Credit"),
                                       Long("Packing"), OutLong("CheckSum")};
constexpr ParamInfo kGetCheckResult[] = {OutText("CheckResult")};
// Sets when the on-sale taxes are printed. How they are calculated is a separate setting, made by
// SetTaxesCalcMode with a full Long.
constexpr ParamInfo kSetOnSaleTaxesPrintMode[] = {Long16("TaxesPrintMode")};
// The direction is narrowed to 16 bits but the sum is not, so an amount above 65535 still reaches
// the engine whole.
constexpr ParamInfo kMoveCash[] = {Long16("MoveDirection"), Long("CashSum")};
constexpr ParamInfo kGetPrinterConfig[] = {OutText("Config")};
// The position comes back as a number, and its member row is Special, not Field like the other
// simple number getters, so code that goes by result kind must treat it on its own.
constexpr ParamInfo kGetPrinterKeyPosition[] = {OutLong("KeyPosition")};
// Narrowed to 16 bits, so numbers that differ by 65536 name the same article: 65541 is looked up
// as 5.
constexpr ParamInfo kGetArticleInfo[] = {Long16("Article"), OutText("ArticleInfo")};
constexpr ParamInfo kGetArticleInfoXML[] = {Long16("Article"), OutText("ArticleInfo")};
constexpr ParamInfo kGetPrinterTime[] = {OutText("PrinterTime")};
// The printer's own form and the XML form share the result name CashInfo; the member called is
// what tells a client which form it holds. The fiscal and tax queries below follow the same
// pattern.
constexpr ParamInfo kGetCashInfo[] = {OutText("CashInfo")};
constexpr ParamInfo kGetCashInfoXML[] = {OutText("CashInfo")};
constexpr ParamInfo kGetFiscalInfo[] = {OutText("FiscalInfo")};
constexpr ParamInfo kGetFiscalInfoXML[] = {OutText("FiscalInfo")};
constexpr ParamInfo kGetTaxesInfo[] = {OutText("TaxesInfo")};
constexpr ParamInfo kGetTaxesInfoXML[] = {OutText("TaxesInfo")};
constexpr ParamInfo kCloseTextDocument[] = {Long16("PrintOnJornal")};
// The range is given by Z report numbers, each cut to 16 bits. PeriodicalFiscalReportDate is a
// member of its own because its range has another type, and a row has just one parameter list.
constexpr ParamInfo kPeriodicalFiscalReport[] = {Long16("FirstZReport"), Long16("LastZReport")};
constexpr ParamInfo kPeriodicalFiscalReportDate[] = {Date("DateFrom"), Date("DateTo")};
constexpr ParamInfo kFeed[] = {Long16("LinesToFeed")};
// The same name, On, serves kSetTableMode. A ParamDoc row with an empty member applies to every
// parameter of a name, so wording that fits just one of the two needs a row naming its member.
constexpr ParamInfo kSetPrintingDoubleWidth[] = {Long16("On")};
constexpr ParamInfo kSetTableMode[] = {Long16("On")};
constexpr ParamInfo kPutToDisplay[] = {Text("Line1"), Text("Line2")};
// Three separate switches, each narrowed to 16 bits, so cutting and beeping can be asked for
// independently in one call.
constexpr ParamInfo kCutAndBeep[] = {Long16("CutterOn"), Long16("BeepOn"), Long16("PartialCutOn")};
// Carries a time of day and no date, though GetPrinterTime returns both.
constexpr ParamInfo kSetInternalTime[] = {Long16("Hours"), Long16("Minutes"), Long16("Seconds")};
constexpr ParamInfo kSetDeptAlias[] = {Text("DeptAlias")};
constexpr ParamInfo kSetCheckHeadLine[] = {Text("CheckText")};
constexpr ParamInfo kSetCheckBottomLine[] = {Text("CheckLine")};
constexpr ParamInfo kGetCheckResultXML[] = {OutText("CheckResult")};
// A full Long, in keeping with the Flag32 result kind of its member row; most mode setters above
// it take a Long16.
constexpr ParamInfo kSetTaxesCalcMode[] = {Long("SaleTaxesOnTotal")};
constexpr ParamInfo kSetShowErrorMessages[] = {Long("ShowErrorMessages")};
constexpr ParamInfo kGetLastErrorMessage[] = {OutText("ErrorMessage")};
constexpr ParamInfo kSetArticleMode[] = {Long("ArticleMode")};
constexpr ParamInfo kGetDocumentsInfo[] = {OutText("DocumentsInfo")};
// Here the XML result has a name of its own, DocumentsInfoXML, unlike the cash, fiscal and tax
// pairs, which use one name for both forms.
constexpr ParamInfo kGetDocumentsInfoXML[] = {OutText("DocumentsInfoXML")};
// The three password lists have equal content but belong to separate modes. A password set through
// one says nothing about the other two.
constexpr ParamInfo kSetRegistrationModePassword[] = {Text("Password")};
constexpr ParamInfo kSetReportsModePassword[] = {Text("Password")};
constexpr ParamInfo kSetProgrammingModePassword[] = {Text("Password")};
// The code comes back as text, not as a number, so a client cannot compare it with an integer
// without converting it first.
constexpr ParamInfo kGetLastErrorCode[] = {OutText("ErrorCode")};
constexpr ParamInfo kGetLastLineTaxes[] = {OutLong("LineTaxes")};
constexpr ParamInfo kSetReturnCheckNumberStr[] = {Text("CheckNumbers")};
// PrintMode also names the argument of SetDiscountPrintMode, a different setting. As with On, a
// ParamDoc row that leaves the member empty would describe both.
constexpr ParamInfo kSetCheckBottomLineEx[] = {Long("LineIndex"), Long("PrintOnJornal"),
                                               Long("PrintMode"), Text("LineText")};
constexpr ParamInfo kSetDiscountPrintMode[] = {Long("PrintMode")};
constexpr ParamInfo kSetContinousPaperPrintMode[] = {Long("ContinousPaper")};
constexpr ParamInfo kOpenGoodsGroup[] = {Text("GroupName")};
// The names of the totals are given when the group ends; OpenGoodsGroup takes just the group's own
// name. SetDiscountUpcountTotalsName takes the same pair outside a group.
constexpr ParamInfo kCloseGoodsGroup[] = {Text("DiscountTotalsName"), Text("UpcountTotalsName")};
constexpr ParamInfo kSetCurrentCurrency[] = {Text("CurrencyName")};
constexpr ParamInfo kPutToExternalDisplay[] = {Text("LineText"), Long("ClearBeforePut")};
constexpr ParamInfo kSetDiscountUpcountTotalsName[] = {Text("DiscountTotalsName"),
                                                       Text("UpcountTotalsName")};
// Tax1Index and Tax2Index are full Longs here but Long16 in the two fiscal line lists, so a value
// above 65535 is cut there and not here.
constexpr ParamInfo kSetDoubledTaxCalcMode[] = {Long("Tax1Index"), Long("Tax2Index")};
// The placement switch says Below, whereas FreeTextLine has PlaceBeforeFiscalPart. The two names
// point in opposite directions, so a value must not be carried over from one call to the other.
constexpr ParamInfo kPrintBarcode[] = {Long("BarcodeType"), Long("PlaceBelowFiscalPart"),
                                       Long("PrintOnJornal"), Text("Barcode")};

// Dispids are the positions in this table, 1 to 89; clients compiled against the interface
// call by them, so a member is never moved, only added at the end.
//
// The last column says what a member does to the port (see DeviceAccess). Changes covers
// more than the device itself: the port's switches and mode passwords, which every client
// of the port shares, and LowGetNextPendingPrinterMessage, which takes the next reply off
// the port's queue, where it may be the holder's answer to its own raw command.
constexpr MemberInfo kKorvel5Members[] = {
    {1, "Init", kMethod, kInit, ResultKind::Special,
     "method Init. Attaches to a port and, as its first client, logs the cashier in", kOwn},
    {2, "GetPortNumber", kMethod, kGetPortNumber, ResultKind::Field,
     "method GetPortNumber. Returns the port number: -1 before Init, 0 after Done", kOwn},
    {3, "Done", kMethod, kNoParams, ResultKind::None,
     "method Done. Detaches from the port; the last client ends the connection", kOwn},
    {4, "LockPrinter", kMethod, kLockPrinter, ResultKind::Special,
     "method LockPrinter. Takes the port's advisory lock, waiting up to the time-out", kOwn},
    {5, "UnlockPrinter", kMethod, kNoParams, ResultKind::None,
     "method UnlockPrinter. Releases the port's lock when this object holds it", kOwn},
    {6, "LowSendMessageToPrinter", kMethod, kLowSendMessageToPrinter, ResultKind::Flag,
     "method LowSendMessageToPrinter. Sends a raw protocol message to the printer", kChanges},
    {7, "LowGetNextPendingPrinterMessage", kMethod, kLowGetNextPendingPrinterMessage,
     ResultKind::AnyText,
     "method LowGetNextPendingPrinterMessage. Returns the next message from the printer, empty "
     "after the time-out",
     kChanges},
    {8, "SetShowPrinterStatus", kMethod, kSetShowPrinterStatus, ResultKind::None,
     "method SetShowPrinterStatus. Shows or hides the status windows", kChanges},
    {9, "GetPrinterSerialNumber", kMethod, kGetPrinterSerialNumber, ResultKind::AnyText,
     "method GetPrinterSerialNumber. Returns the serial number read at login", kReads},
    {10, "GetPrinterConfigXML", kMethod, kGetPrinterConfigXML, ResultKind::AnyText,
     "method GetPrinterConfigXML. Returns the printer configuration as XML, read again when asked",
     kReads},
    {11, "SetCheckMessagesMode", kMethod, kSetCheckMessagesMode, ResultKind::Flag,
     "method SetCheckMessagesMode. Set check mode: 1-sales, 2-bus tickets, 3-lombards, 3-bet "
     "businness",
     kChanges},
    {12, "OpenCheck", kMethod, kOpenCheck, ResultKind::Flag,
     "method OpenCheck. Opens a sale check for the department", kChanges},
    {13, "SetReturnCheckNumber", kMethod, kSetReturnCheckNumber, ResultKind::Flag,
     "method SetReturnCheckNumber. Sets the number of the check goods are returned from", kChanges},
    {14, "OpenReturnCheck", kMethod, kOpenReturnCheck, ResultKind::Flag,
     "method OpenReturnCheck. Opens a return check for the department", kChanges},
    {15, "LongName", kMethod, kLongName, ResultKind::Flag,
     "method LongName. Sets a long goods name printed with the next fiscal line", kChanges},
    {16, "SetCurrentCheckDirection", kMethod, kSetCurrentCheckDirection, ResultKind::Flag32,
     "method SetCurrentCheckDirection. Makes the following lines of the open check sales or "
     "returns",
     kChanges},
    {17, "FiscalLine", kMethod, kFiscalLine, ResultKind::Amount,
     "method FiscalLine. Prints a fiscal line; returns the line sum", kChanges},
    {18, "FiscalLineEx", kMethod, kFiscalLineEx, ResultKind::Amount,
     "method FiscalLineEx. Prints a fiscal line with a discount or markup; returns the line sum",
     kChanges},
    {19, "FreeTextLine", kMethod, kFreeTextLine, ResultKind::Flag,
     "method FreeTextLine. Adds a free text line to the check", kChanges},
    {20, "GetCheckSum", kMethod, kGetCheckSum, ResultKind::Field,
     "method GetCheckSum. Returns the sum of the open check's sale lines", kReads},
    {21, "GetCheckOnSaleTaxes", kMethod, kGetCheckOnSaleTaxes, ResultKind::Field,
     "method GetCheckOnSaleTaxes. Returns the on-sale taxes of the open check's sale lines",
     kReads},
    {22, "GetCheckReturnSum", kMethod, kGetCheckReturnSum, ResultKind::Field,
     "method GetCheckReturnSum. Returns the sum of the open check's return lines", kReads},
    {23, "GetCheckReturnOnSaleTaxes", kMethod, kGetCheckReturnOnSaleTaxes, ResultKind::Field,
     "method GetCheckReturnOnSaleTaxes. Returns the on-sale taxes of the open check's return "
     "lines",
     kReads},
    {24, "ClearFreeTextLines", kMethod, kNoParams, ResultKind::Flag,
     "method ClearFreeTextLines. Forgets the free text lines not yet printed", kChanges},
    {25, "CloseCheck", kMethod, kCloseCheck, ResultKind::Total,
     "method CloseCheck. Closes the check paid in cash; returns the check sum, negative on "
     "failure",
     kChanges},
    {26, "CloseCheckEx", kMethod, kCloseCheckEx, ResultKind::Total,
     "method CloseCheckEx. Closes the check with the payment split; returns the check sum, "
     "negative on failure",
     kChanges},
    {27, "AbortCheck", kMethod, kNoParams, ResultKind::Flag,
     "method AbortCheck. Cancels the open check", kChanges},
    {28, "GetCheckResult", kMethod, kGetCheckResult, ResultKind::Text,
     "method GetCheckResult. Returns the results of the last closed check", kReads},
    {29, "CheckCopy", kMethod, kNoParams, ResultKind::Flag,
     "method CheckCopy. Prints a copy of the last check", kChanges},
    {30, "SetOnSaleTaxesPrintMode", kMethod, kSetOnSaleTaxesPrintMode, ResultKind::Flag,
     "method SetOnSaleTaxesPrintMode. TaxesPrintMode = 1 means that on-sale taxes will be printed "
     "after each fiscal line, TaxesPrintMode = 0 - taxes will be printer on the end of check",
     kChanges},
    {31, "MoveCash", kMethod, kMoveCash, ResultKind::Flag32,
     "method MoveCash. Puts cash into the drawer or takes it out", kChanges},
    {32, "GetPrinterConfig", kMethod, kGetPrinterConfig, ResultKind::Text,
     "method GetPrinterConfig. Returns the printer configuration as the printer sends it", kReads},
    {33, "GetPrinterKeyPosition", kMethod, kGetPrinterKeyPosition, ResultKind::Special,
     "method GetPrinterKeyPosition. Returns the key position: 1 R, 2 X, 3 Z, 4 P, 0 other", kReads},
    {34, "GetArticleInfo", kMethod, kGetArticleInfo, ResultKind::Text,
     "method GetArticleInfo. Returns an article's data as the printer sends it", kReads},
    {35, "GetArticleInfoXML", kMethod, kGetArticleInfoXML, ResultKind::Text,
     "method GetArticleInfoXML. Returns an article's data as XML", kReads},
    {36, "GetPrinterTime", kMethod, kGetPrinterTime, ResultKind::Text,
     "method GetPrinterTime. Returns the printer's date and time", kReads},
    {37, "GetCashInfo", kMethod, kGetCashInfo, ResultKind::Text,
     "method GetCashInfo. Returns the cash registers as the printer sends them", kReads},
    {38, "GetCashInfoXML", kMethod, kGetCashInfoXML, ResultKind::Text,
     "method GetCashInfoXML. Returns the cash registers as XML", kReads},
    {39, "GetFiscalInfo", kMethod, kGetFiscalInfo, ResultKind::Text,
     "method GetFiscalInfo. Returns the fiscal registers as the printer sends them", kReads},
    {40, "GetFiscalInfoXML", kMethod, kGetFiscalInfoXML, ResultKind::Text,
     "method GetFiscalInfoXML. Returns the fiscal registers as XML", kReads},
    {41, "GetTaxesInfo", kMethod, kGetTaxesInfo, ResultKind::Text,
     "method GetTaxesInfo. Returns the tax table as the printer sends it", kReads},
    {42, "GetTaxesInfoXML", kMethod, kGetTaxesInfoXML, ResultKind::AnyText,
     "method GetTaxesInfoXML. Returns the tax table read at login as XML", kReads},
    {43, "OpenTextDocument", kMethod, kNoParams, ResultKind::Flag,
     "method OpenTextDocument. Starts a text document", kChanges},
    {44, "CloseTextDocument", kMethod, kCloseTextDocument, ResultKind::Flag,
     "method CloseTextDocument. Prints and ends the text document", kChanges},
    {45, "NullCheck", kMethod, kNoParams, ResultKind::Flag, "method NullCheck. Prints a null check",
     kChanges},
    {46, "XReport", kMethod, kNoParams, ResultKind::Flag, "method XReport. Prints the X report",
     kChanges},
    {47, "ZReport", kMethod, kNoParams, ResultKind::Flag,
     "method ZReport. Prints the Z report, closing the day", kChanges},
    {48, "ArticleReport", kMethod, kNoParams, ResultKind::Flag,
     "method ArticleReport. Prints the article sales report", kChanges},
    {49, "DiscountReport", kMethod, kNoParams, ResultKind::Flag,
     "method DiscountReport. Prints the discount and markup report", kChanges},
    {50, "PeriodicalFiscalReport", kMethod, kPeriodicalFiscalReport, ResultKind::Flag,
     "method PeriodicalFiscalReport. Prints the fiscal report over a range of Z report numbers",
     kChanges},
    {51, "PeriodicalFiscalReportDate", kMethod, kPeriodicalFiscalReportDate, ResultKind::Flag,
     "method PeriodicalFiscalReportDate. Prints the fiscal report over a range of dates", kChanges},
    {52, "Feed", kMethod, kFeed, ResultKind::Flag,
     "method Feed. Feeds paper by the given number of lines", kChanges},
    {53, "SetPrintingDoubleWidth", kMethod, kSetPrintingDoubleWidth, ResultKind::Flag,
     "method SetPrintingDoubleWidth. Switches double-width printing on or off", kChanges},
    {54, "SetTableMode", kMethod, kSetTableMode, ResultKind::Flag,
     "method SetTableMode. Switches table mode on or off", kChanges},
    {55, "PutToDisplay", kMethod, kPutToDisplay, ResultKind::Flag,
     "method PutToDisplay. Shows two lines on the customer display", kChanges},
    {56, "OpenCashBox", kMethod, kNoParams, ResultKind::Flag,
     "method OpenCashBox. Opens the cash drawer", kChanges},
    {57, "CutAndBeep", kMethod, kCutAndBeep, ResultKind::Flag,
     "method CutAndBeep. Cuts the paper and beeps", kChanges},
    {58, "SetInternalTime", kMethod, kSetInternalTime, ResultKind::Flag,
     "method SetInternalTime. Sets the printer's clock", kChanges},
    {59, "SetDeptAlias", kMethod, kSetDeptAlias, ResultKind::Flag,
     "method SetDeptAlias. Sets the department alias printed on checks", kChanges},
    {60, "SetCheckHeadLine", kMethod, kSetCheckHeadLine, ResultKind::Flag,
     "method SetCheckHeadLine. Sets a head line of the checks", kChanges},
    {61, "SetCheckBottomLine", kMethod, kSetCheckBottomLine, ResultKind::Flag,
     "method SetCheckBottomLine. Sets a bottom line of the checks", kChanges},
    {62, "GetCheckResultXML", kMethod, kGetCheckResultXML, ResultKind::Text,
     "method GetCheckResultXML. Returns the results of the last closed check as XML", kReads},
    {63, "SetTaxesCalcMode", kMethod, kSetTaxesCalcMode, ResultKind::Flag32,
     "method SetTaxesCalcMode. Adds on-sale taxes on the check total or line by line", kChanges},
    {64, "SetShowErrorMessages", kMethod, kSetShowErrorMessages, ResultKind::None,
     "method SetShowErrorMessages. Shows or hides the error message boxes of the port", kChanges},
    {65, "GetLastErrorMessage", kMethod, kGetLastErrorMessage, ResultKind::Text,
     "method GetLastErrorMessage. Returns the last error's message and clears it", kReads},
    {66, "ZReportAsync", kMethod, kNoParams, ResultKind::Flag,
     "method ZReportAsync. Prints ZReport on the printer. Does not wait for completion", kChanges},
    {67, "XReportAsync", kMethod, kNoParams, ResultKind::Flag,
     "method XReportAsync. Prints the X report on the printer. Does not wait for completion",
     kChanges},
    {68, "SetArticleMode", kMethod, kSetArticleMode, ResultKind::Flag32,
     "method SetArticleMode. Switches printer into one of article modes. Z report should be made "
     "and Key on Program position",
     kChanges},
    {69, "GetDocumentsInfo", kMethod, kGetDocumentsInfo, ResultKind::Text,
     "method GetDocumentsInfo. Returns the document counters as the printer sends them", kReads},
    {70, "GetDocumentsInfoXML", kMethod, kGetDocumentsInfoXML, ResultKind::Text,
     "method GetDocumentsInfoXML. Returns the document counters as XML", kReads},
    {71, "SetRegistrationModePassword", kMethod, kSetRegistrationModePassword, ResultKind::None,
     "method SetRegistrationModePassword. Set registration mode password for Korvel-7", kChanges},
    {72, "SetReportsModePassword", kMethod, kSetReportsModePassword, ResultKind::None,
     "method SetReportsModePassword. Set reports mode password for Korvel-7", kChanges},
    {73, "SetProgrammingModePassword", kMethod, kSetProgrammingModePassword, ResultKind::None,
     "method SetProgrammingModePassword. Set programming mode password for Korvel-7", kChanges},
    {74, "GetLastErrorCode", kMethod, kGetLastErrorCode, ResultKind::Text,
     "method GetLastErrorCode. Returns the last error's code and clears it", kReads},
    {75, "GetLastLineTaxes", kMethod, kGetLastLineTaxes, ResultKind::Field,
     "method GetLastLineTaxes. Returns the on-sale taxes of the last fiscal line", kReads},
    {76, "SetReturnCheckNumberStr", kMethod, kSetReturnCheckNumberStr, ResultKind::Flag,
     "method SetReturnCheckNumberStr. Sets up to 86 chars return check numbers", kChanges},
    {77, "SetLinePrintingOn", kMethod, kNoParams, ResultKind::Flag,
     "method SetLinePrintingOn. Switches line printing on", kChanges},
    {78, "SetCheckBottomLineEx", kMethod, kSetCheckBottomLineEx, ResultKind::Flag,
     "method SetCheckBottomLineEx. Sets one of the extra bottom lines of the checks", kChanges},
    {79, "SetDiscountPrintMode", kMethod, kSetDiscountPrintMode, ResultKind::Flag,
     "method SetDiscountPrintMode. Sets how discounts are printed", kChanges},
    {80, "SetContinousPaperPrintMode", kMethod, kSetContinousPaperPrintMode, ResultKind::Flag,
     "method SetContinousPaperPrintMode. Switches continuous paper printing on or off", kChanges},
    {81, "OpenGoodsGroup", kMethod, kOpenGoodsGroup, ResultKind::Flag,
     "method OpenGoodsGroup. Starts a group of goods", kChanges},
    {82, "CloseGoodsGroup", kMethod, kCloseGoodsGroup, ResultKind::Flag,
     "method CloseGoodsGroup. Ends the group of goods with the names of its totals", kChanges},
    {83, "SetCurrentCurrency", kMethod, kSetCurrentCurrency, ResultKind::Flag,
     "method SetCurrentCurrency. Sets the currency name printed", kChanges},
    {84, "PutToExternalDisplay", kMethod, kPutToExternalDisplay, ResultKind::Flag,
     "method PutToExternalDisplay. Shows a line on the external display", kChanges},
    {85, "Storn", kMethod, kNoParams, ResultKind::Flag,
     "method Storn. Cancels the previous line of the check", kChanges},
    {86, "SetDiscountUpcountTotalsName", kMethod, kSetDiscountUpcountTotalsName, ResultKind::Flag,
     "method SetDiscountUpcountTotalsName. Sets the names of the discount and markup totals",
     kChanges},
    {87, "SetDoubledTaxCalcMode", kMethod, kSetDoubledTaxCalcMode, ResultKind::Flag,
     "method SetDoubledTaxCalcMode. Sets the two taxes counted on one line", kChanges},
    {88, "PrintBarcode", kMethod, kPrintBarcode, ResultKind::Flag,
     "method PrintBarcode. Prints a barcode", kChanges},
    {89, "PrintZeroZReport", kMethod, kNoParams, ResultKind::Flag,
     "method PrintZeroZReport. Prints a zero Z report", kChanges},
};

// Both ProgIDs lead to the same table, so a client may ask with or without the version suffix. A
// further name for this interface needs just another entry here, as ForProgId looks through the
// whole list.
constexpr std::string_view kKorvel5ProgIds[] = {"KV5Manager.Korvel5", "KV5Manager.Korvel5.1"};

// Gathers the interface name, its help text, its ProgIDs and its member rows. The object refers to
// the arrays above and does not own them, which works because they are static as well.
constexpr InterfaceInfo kKorvel5 = {"IKorvel5", "IKorvel5 Interface", kKorvel5ProgIds,
                                    kKorvel5Members};

// The legacy application interface IKV5Manager: every member returns its result as the
// value and S_OK; a property is read with no argument and written with one. The return value
// travels as the out parameter, named after what it is.
constexpr ParamInfo RetLong(std::string_view name = "Result") {
    // Builds the same entry as OutLong, so OutParam and InCount treat a legacy return value just
    // like an out parameter. The default name serves methods; properties pass their own name.
    return {name, ValueType::Long, true};
}
// For members whose return value is a string. Such a member has no number beside the text to show
// failure, since its row has room for one result.
constexpr ParamInfo RetText(std::string_view name = "Result") {
    return {name, ValueType::Text, true};
}

// A property row lists one entry, the out value, even if the property can be written. InCount is
// therefore 0 for it, and the argument of a write must be handled from the member kind, not from
// that count.
constexpr MemberKind kProperty = MemberKind::Property;
// Legacy rows share this one kind, so it does not show whether a number is a flag, a sum or a key
// position. Nor does it mark a member as legacy: Init, LockPrinter and GetPrinterKeyPosition of
// IKorvel5 are Special too.
constexpr ResultKind kLegacy = ResultKind::Special;

// Its parameter names are its own, not IKorvel5's: GoodName, Department, DoubleStrike and the
// like are what legacy clients name when they call by name.
constexpr ParamInfo kAppRetLong[] = {RetLong()};
// Shared in the same way by the legacy methods that take nothing and return text, in the printer's
// own form or as XML.
constexpr ParamInfo kAppRetText[] = {RetText()};
// Numbers in the legacy lists are plain Longs, even where the IKorvel5 list has Long16. The low-16
// flag is therefore absent for this interface, and code that relies on it learns nothing about
// narrowing here.
constexpr ParamInfo kAppInit[] = {
    Long("PortNumber"),        Text("CashierName"),           Text("CashierPassword"),
    Long("ShowStatusDialogs"), Text("CallerApplicationName"), RetLong()};
constexpr ParamInfo kAppTimeout[] = {Long("TimeoutInMilliseconds"), RetLong()};
constexpr ParamInfo kAppTextMessage[] = {Text("TextMessage"), RetLong()};
// Text is the return value, so there is no separate flag as with LowSendMessageToPrinter. The
// time-out has the same name as in kAppTimeout, unlike in IKorvel5.
constexpr ParamInfo kAppGetNextMessage[] = {Long("TimeoutInMilliseconds"), RetText()};
// Named ShowStatus for the method SetShowPrinterStatus, while the property that does the same
// work, and the argument of Init, are called ShowStatusDialogs.
constexpr ParamInfo kAppShowStatus[] = {Long("ShowStatus"), RetLong()};
constexpr ParamInfo kAppRefresh[] = {Long("RefreshFromPrinter"), RetText()};
constexpr ParamInfo kAppMode[] = {Long("Mode"), RetLong()};
// Used by OpenCheck. OpenReturnCheck uses kAppDepartmentName; merging the two would break clients
// of one or the other that pass the argument by name.
constexpr ParamInfo kAppDepartment[] = {Text("Department"), RetLong()};
constexpr ParamInfo kAppCheckNumber[] = {Long("CheckNumber"), RetLong()};
constexpr ParamInfo kAppDepartmentName[] = {Text("DepartmentName"), RetLong()};
constexpr ParamInfo kAppName[] = {Text("Name"), RetLong()};
constexpr ParamInfo kAppDirection[] = {Long("Direction"), RetLong()};
// The first entry is GoodName here and GoodsName in kAppFiscalLineEx. Both spellings are needed,
// each for its own member, in calls by name.
constexpr ParamInfo kAppFiscalLine[] = {Text("GoodName"),      Long("Qty"),       Long("Price"),
                                        Long("GoodsDividual"), Long("Tax1Index"), Long("Tax2Index"),
                                        Long("Article"),       RetLong()};
// The amount of the discount is called Discount, where IKorvel5 has DiscountValue. Its position is
// the same in both, so calls by position carry over and calls by name do not.
constexpr ParamInfo kAppFiscalLineEx[] = {
    Text("GoodsName"),    Long("Qty"),       Long("Price"),   Long("GoodsDividual"),
    Long("Tax1Index"),    Long("Tax2Index"), Long("Article"), Long("DiscountDirection"),
    Text("DiscountName"), Long("Discount"),  RetLong()};
// DoubleStrike stands third, in the place of IKorvel5's UseBoldStyle. The four arguments otherwise
// agree in name and order.
constexpr ParamInfo kAppFreeTextLine[] = {Long("PlaceBeforeFiscalPart"), Long("PrintOnJornal"),
                                          Long("DoubleStrike"), Text("TextMessage"), RetLong()};
// The result is named after its property, double m included. MemberTable::Find compares spellings
// exactly, so looking for CheckSum in this interface gives nullptr.
constexpr ParamInfo kAppCheckSumm[] = {RetLong("CheckSumm")};
constexpr ParamInfo kAppCheckOnSaleTaxes[] = {RetLong("CheckOnSaleTaxes")};
constexpr ParamInfo kAppCheckReturnSumm[] = {RetLong("CheckReturnSumm")};
constexpr ParamInfo kAppCheckReturnOnSaleTaxes[] = {RetLong("CheckReturnOnSaleTaxes")};
constexpr ParamInfo kAppCloseCheckEx[] = {Long("Cash"), Long("PayCheck"), Long("Credit"),
                                          Long("Packing"), RetLong()};
// Used by SetOnSaleTaxes, whose IKorvel5 counterpart, SetOnSaleTaxesPrintMode, calls its argument
// TaxesPrintMode. The members that take On in IKorvel5 have DoubleWidth and TableMode here
// instead.
constexpr ParamInfo kAppOn[] = {Long("On"), RetLong()};
constexpr ParamInfo kAppMoveCash[] = {Long("MoveDirection"), Long("CashSum"), RetLong()};
// Serves both GetArticleInfo and GetArticleInfoXML. The entry is a plain Long without the 16-bit
// mark that both members have in IKorvel5.
constexpr ParamInfo kAppArticle[] = {Long("Article"), RetText()};
constexpr ParamInfo kAppPrintOnJornal[] = {Long("PrintOnJornal"), RetLong()};
constexpr ParamInfo kAppZRange[] = {Long("FirstZReport"), Long("LastZReport"), RetLong()};
constexpr ParamInfo kAppDateRange[] = {Date("DateFrom"), Date("DateTo"), RetLong()};
constexpr ParamInfo kAppFeed[] = {Long("LinesToFeed"), RetLong()};
constexpr ParamInfo kAppDoubleWidth[] = {Long("DoubleWidth"), RetLong()};
constexpr ParamInfo kAppTableMode[] = {Long("TableMode"), RetLong()};
constexpr ParamInfo kAppPutToDisplay[] = {Text("Line1"), Text("Line2"), RetLong()};
constexpr ParamInfo kAppCutAndBeep[] = {Long("CutterOn"), Long("BeepOn"), Long("PartialCutOn"),
                                        RetLong()};
constexpr ParamInfo kAppSetInternalTime[] = {Long("Hours"), Long("Minutes"), Long("Seconds"),
                                             RetLong()};
constexpr ParamInfo kAppAlias[] = {Text("Alias"), RetLong()};
constexpr ParamInfo kAppHeadLine[] = {Text("CheckHeadLine"), RetLong()};
constexpr ParamInfo kAppBottomLine[] = {Text("CheckBottomLine"), RetLong()};
// The one entry gives the type in both directions: a write takes a Long as well. Reading it does
// not tell the current setting, since the help text says it reads 0.
constexpr ParamInfo kAppShowStatusDialogs[] = {RetLong("ShowStatusDialogs")};
constexpr ParamInfo kAppTaxesCalcMode[] = {Long("SaleTaxesOnTotal"), RetLong()};
// Adds RemoteHostName to the arguments of Init, after the caller's name and before the return
// value: seven entries, so six arguments against five for Init. IKorvel5 has no counterpart of
// this member.
constexpr ParamInfo kAppInitEx[] = {Long("PortNumber"),
                                    Text("CashierName"),
                                    Text("CashierPassword"),
                                    Long("ShowStatusDialogs"),
                                    Text("CallerApplicationName"),
                                    Text("RemoteHostName"),
                                    RetLong()};
constexpr ParamInfo kAppShowErrorMessages[] = {RetLong("ShowErrorMessages")};
constexpr ParamInfo kAppLastErrorMessage[] = {RetText("LastErrorMessage")};
constexpr ParamInfo kAppArticleMode[] = {Long("ArticleMode"), RetLong()};
// Text in both directions: a write passes the password, and a read gives the fixed word HIDDEN, so
// a client cannot save the value by reading it and put it back later.
constexpr ParamInfo kAppRegistrationModePassword[] = {RetText("RegistrationModePassword")};
// Spelled Report, without the s of SetReportsModePassword in IKorvel5. Matching the two interfaces
// by adding or removing Set is therefore not enough for this member.
constexpr ParamInfo kAppReportModePassword[] = {RetText("ReportModePassword")};
constexpr ParamInfo kAppProgrammingModePassword[] = {RetText("ProgrammingModePassword")};
constexpr ParamInfo kAppLastErrorCode[] = {RetText("LastErrorCode")};
constexpr ParamInfo kAppLastLineTaxes[] = {RetLong("LastLineTaxes")};
constexpr ParamInfo kAppCheckNumbers[] = {Text("CheckNumbers"), RetLong()};
constexpr ParamInfo kAppBottomLineEx[] = {Long("LineIndex"), Long("PrintOnJornal"),
                                          Long("PrintMode"), Text("LineText"), RetLong()};
// Used by SetDiscountPrintMode alone; the PrintMode of SetCheckBottomLineEx sits in that member's
// own list.
constexpr ParamInfo kAppPrintMode[] = {Long("PrintMode"), RetLong()};
constexpr ParamInfo kAppContinousPaper[] = {Long("ContinousPaper"), RetLong()};
constexpr ParamInfo kAppGroupName[] = {Text("GroupName"), RetLong()};
// Shared by CloseGoodsGroup and SetDiscountUpcountTotalsName, which have separate lists in
// IKorvel5. Changing an entry for one of them changes the other.
constexpr ParamInfo kAppTotalsNames[] = {Text("DiscountTotalsName"), Text("UpcountTotalsName"),
                                         RetLong()};
constexpr ParamInfo kAppCurrency[] = {Text("CurrencyName"), RetLong()};
constexpr ParamInfo kAppExternalDisplay[] = {Text("LineText"), Long("ClearBeforePut"), RetLong()};
constexpr ParamInfo kAppTaxPair[] = {Long("Tax1Index"), Long("Tax2Index"), RetLong()};
// Four arguments in the same order as in IKorvel5, followed by the return value, so InCount is 5 -
// 1 = 4 for both interfaces: there the list has four entries and no out.
constexpr ParamInfo kAppPrintBarcode[] = {Long("BarcodeType"), Long("PlaceBelowFiscalPart"),
                                          Long("PrintOnJornal"), Text("Barcode"), RetLong()};

// Dispids 1 to 91 as legacy clients were compiled against them; never renumbered.
constexpr MemberInfo kApplicationMembers[] = {
    {1, "Init", kMethod, kAppInit, kLegacy,
     "method Init. Initializes server and connects to printer"},
    {2, "GetPortNumber", kMethod, kAppRetLong, kLegacy,
     "method GetPortNumber. Returns the port number of the printer"},
    {3, "Done", kMethod, kAppRetLong, kLegacy,
     "method Done. Disconnects from printer and releases the server"},
    {4, "LockPrinter", kMethod, kAppTimeout, kLegacy,
     "method LockPrinter. Locks the printer for this client, waiting up to the time-out"},
    {5, "UnlockPrinter", kMethod, kAppRetLong, kLegacy,
     "method UnlockPrinter. Unlocks the printer"},
    {6, "LowSendMessageToPrinter", kMethod, kAppTextMessage, kLegacy,
     "method LowSendMessageToPrinter. Sends a raw message to printer"},
    {7, "LowGetNextPendingPrinterMessage", kMethod, kAppGetNextMessage, kLegacy,
     "method LowGetNextPendingPrinterMessage. Returns the next message from printer"},
    {8, "SetShowPrinterStatus", kMethod, kAppShowStatus, kLegacy,
     "method SetShowPrinterStatus. Shows or hides the status dialogs"},
    {9, "GetPrinterSerialNumber", kMethod, kAppRetText, kLegacy,
     "method GetPrinterSerialNumber. Returns the printer serial number"},
    {10, "GetPrinterConfigXML", kMethod, kAppRefresh, kLegacy,
     "method GetPrinterConfigXML. Returns the printer configuration as XML"},
    {11, "SetCheckMessagesMode", kMethod, kAppMode, kLegacy,
     "method SetCheckMessagesMode. Sets the check messages mode"},
    {12, "OpenCheck", kMethod, kAppDepartment, kLegacy, "method OpenCheck. Opens a sale check"},
    {13, "SetReturnCheckNumber", kMethod, kAppCheckNumber, kLegacy,
     "method SetReturnCheckNumber. Sets the number of the returned check"},
    {14, "OpenReturnCheck", kMethod, kAppDepartmentName, kLegacy,
     "method OpenReturnCheck. Opens a return check"},
    {15, "LongName", kMethod, kAppName, kLegacy,
     "method LongName. Sets a long name for the next fiscal line"},
    {16, "SetCurrentCheckDirection", kMethod, kAppDirection, kLegacy,
     "method SetCurrentCheckDirection. Sets sale or return for the next lines"},
    {17, "FiscalLine", kMethod, kAppFiscalLine, kLegacy,
     "method FiscalLine. Prints a fiscal line and returns its sum"},
    {18, "FiscalLineEx", kMethod, kAppFiscalLineEx, kLegacy,
     "method FiscalLineEx. Prints a fiscal line with discount and returns its sum"},
    {19, "FreeTextLine", kMethod, kAppFreeTextLine, kLegacy,
     "method FreeTextLine. Adds a free text line to the check"},
    {20, "CheckSumm", kProperty, kAppCheckSumm, kLegacy,
     "property CheckSumm. The sum of the open check; read only"},
    {21, "CheckOnSaleTaxes", kProperty, kAppCheckOnSaleTaxes, kLegacy,
     "property CheckOnSaleTaxes. The on-sale taxes of the open check; read only"},
    {22, "CheckReturnSumm", kProperty, kAppCheckReturnSumm, kLegacy,
     "property CheckReturnSumm. The return sum of the open check; read only"},
    {23, "CheckReturnOnSaleTaxes", kProperty, kAppCheckReturnOnSaleTaxes, kLegacy,
     "property CheckReturnOnSaleTaxes. The return on-sale taxes of the open check; read only"},
    {24, "ClearFreeTextLines", kMethod, kAppRetLong, kLegacy,
     "method ClearFreeTextLines. Clears the free text lines"},
    {25, "CloseCheck", kMethod, kAppRetLong, kLegacy,
     "method CloseCheck. Closes the check and returns its sum"},
    {26, "CloseCheckEx", kMethod, kAppCloseCheckEx, kLegacy,
     "method CloseCheckEx. Closes the check with payment split and returns its sum"},
    {27, "AbortCheck", kMethod, kAppRetLong, kLegacy, "method AbortCheck. Cancels the check"},
    {28, "GetCheckResult", kMethod, kAppRetText, kLegacy,
     "method GetCheckResult. Returns the result of the last check"},
    {29, "CheckCopy", kMethod, kAppRetLong, kLegacy,
     "method CheckCopy. Prints a copy of the last check"},
    {30, "SetOnSaleTaxes", kMethod, kAppOn, kLegacy,
     "method SetOnSaleTaxes. Sets how on-sale taxes are printed"},
    {31, "MoveCash", kMethod, kAppMoveCash, kLegacy,
     "method MoveCash. Puts cash into or takes it out of the drawer"},
    {32, "GetPrinterConfig", kMethod, kAppRetText, kLegacy,
     "method GetPrinterConfig. Returns the printer configuration"},
    {33, "GetPrinterKeyPosition", kMethod, kAppRetLong, kLegacy,
     "method GetPrinterKeyPosition. Returns the key position, -1 on failure"},
    {34, "GetArticleInfoXML", kMethod, kAppArticle, kLegacy,
     "method GetArticleInfoXML. Returns an article as XML"},
    {35, "GetArticleInfo", kMethod, kAppArticle, kLegacy,
     "method GetArticleInfo. Returns an article"},
    {36, "GetPrinterTime", kMethod, kAppRetText, kLegacy,
     "method GetPrinterTime. Returns the printer time"},
    {37, "GetCashInfoXML", kMethod, kAppRetText, kLegacy,
     "method GetCashInfoXML. Returns the cash registers as XML"},
    {38, "GetCashInfo", kMethod, kAppRetText, kLegacy,
     "method GetCashInfo. Returns the cash registers"},
    {39, "GetFiscalInfoXML", kMethod, kAppRetText, kLegacy,
     "method GetFiscalInfoXML. Returns the fiscal registers as XML"},
    {40, "GetFiscalInfo", kMethod, kAppRetText, kLegacy,
     "method GetFiscalInfo. Returns the fiscal registers"},
    {41, "GetTaxesInfoXML", kMethod, kAppRetText, kLegacy,
     "method GetTaxesInfoXML. Returns the tax table as XML"},
    {42, "GetTaxesInfo", kMethod, kAppRetText, kLegacy,
     "method GetTaxesInfo. Returns the tax table"},
    {43, "OpenTextDocument", kMethod, kAppRetLong, kLegacy,
     "method OpenTextDocument. Opens a text document"},
    {44, "CloseTextDocument", kMethod, kAppPrintOnJornal, kLegacy,
     "method CloseTextDocument. Closes the text document"},
    {45, "NullCheck", kMethod, kAppRetLong, kLegacy, "method NullCheck. Prints a null check"},
    {46, "XReport", kMethod, kAppRetLong, kLegacy, "method XReport. Prints the X report"},
    {47, "ZReport", kMethod, kAppRetLong, kLegacy, "method ZReport. Prints the Z report"},
    {48, "ArticleReport", kMethod, kAppRetLong, kLegacy,
     "method ArticleReport. Prints the article report"},
    {49, "DiscountReport", kMethod, kAppRetLong, kLegacy,
     "method DiscountReport. Prints the discount report"},
    {50, "PeriodicalFiscalReport", kMethod, kAppZRange, kLegacy,
     "method PeriodicalFiscalReport. Prints the fiscal report by Z report numbers"},
    {51, "PeriodicalFiscalReportDate", kMethod, kAppDateRange, kLegacy,
     "method PeriodicalFiscalReportDate. Prints the fiscal report by dates"},
    {52, "Feed", kMethod, kAppFeed, kLegacy, "method Feed. Feeds paper"},
    {53, "SetPrintingDoubleWidth", kMethod, kAppDoubleWidth, kLegacy,
     "method SetPrintingDoubleWidth. Sets double width printing"},
    {54, "SetTableMode", kMethod, kAppTableMode, kLegacy,
     "method SetTableMode. Sets the table mode"},
    {55, "PutToDisplay", kMethod, kAppPutToDisplay, kLegacy,
     "method PutToDisplay. Shows two lines on the display"},
    {56, "OpenCashBox", kMethod, kAppRetLong, kLegacy, "method OpenCashBox. Opens the cash box"},
    {57, "CutAndBeep", kMethod, kAppCutAndBeep, kLegacy,
     "method CutAndBeep. Cuts the paper and beeps"},
    {58, "SetInternalTime", kMethod, kAppSetInternalTime, kLegacy,
     "method SetInternalTime. Sets the printer time"},
    {59, "SetDeptAlias", kMethod, kAppAlias, kLegacy,
     "method SetDeptAlias. Sets the department alias"},
    {60, "SetCheckHeadLine", kMethod, kAppHeadLine, kLegacy,
     "method SetCheckHeadLine. Sets the check head line"},
    {61, "SetCheckBottomLine", kMethod, kAppBottomLine, kLegacy,
     "method SetCheckBottomLine. Sets the check bottom line"},
    {62, "GetCheckResultXML", kMethod, kAppRetText, kLegacy,
     "method GetCheckResultXML. Returns the result of the last check as XML"},
    {63, "ShowStatusDialogs", kProperty, kAppShowStatusDialogs, kLegacy,
     "property ShowStatusDialogs. Shows or hides the status dialogs; reads 0"},
    {64, "SetTaxesCalcMode", kMethod, kAppTaxesCalcMode, kLegacy,
     "method SetTaxesCalcMode. Sets how on-sale taxes are calculated"},
    {65, "InitEx", kMethod, kAppInitEx, kLegacy,
     "method InitEx. Initializes server on a remote host and connects to printer"},
    {66, "ShowErrorMessages", kProperty, kAppShowErrorMessages, kLegacy,
     "property ShowErrorMessages. Shows or hides the error messages; reads 0"},
    {67, "LastErrorMessage", kProperty, kAppLastErrorMessage, kLegacy,
     "property LastErrorMessage. The last error message; read only"},
    {68, "XReportAsync", kMethod, kAppRetLong, kLegacy,
     "method XReportAsync. Prints the X report without waiting"},
    {69, "ZReportAsync", kMethod, kAppRetLong, kLegacy,
     "method ZReportAsync. Prints the Z report without waiting"},
    {70, "SetArticleMode", kMethod, kAppArticleMode, kLegacy,
     "method SetArticleMode. Sets the article mode"},
    {71, "GetDocumentsInfo", kMethod, kAppRetText, kLegacy,
     "method GetDocumentsInfo. Returns the documents counters"},
    {72, "GetDocumentsInfoXML", kMethod, kAppRetText, kLegacy,
     "method GetDocumentsInfoXML. Returns the documents counters as XML"},
    {73, "RegistrationModePassword", kProperty, kAppRegistrationModePassword, kLegacy,
     "property RegistrationModePassword. Sets the registration mode password; reads HIDDEN"},
    {74, "ReportModePassword", kProperty, kAppReportModePassword, kLegacy,
     "property ReportModePassword. Sets the reports mode password; reads HIDDEN"},
    {75, "ProgrammingModePassword", kProperty, kAppProgrammingModePassword, kLegacy,
     "property ProgrammingModePassword. Sets the programming mode password; reads HIDDEN"},
    {76, "LastErrorCode", kProperty, kAppLastErrorCode, kLegacy,
     "property LastErrorCode. The last error code; read only"},
    {77, "LastLineTaxes", kProperty, kAppLastLineTaxes, kLegacy,
     "property LastLineTaxes. The on-sale taxes of the last fiscal line; read only"},
    {78, "SetReturnCheckNumberStr", kMethod, kAppCheckNumbers, kLegacy,
     "method SetReturnCheckNumberStr. Sets the numbers of the returned checks"},
    {79, "SetLinePrintingOn", kMethod, kAppRetLong, kLegacy,
     "method SetLinePrintingOn. Switches line printing on"},
    {80, "SetCheckBottomLineEx", kMethod, kAppBottomLineEx, kLegacy,
     "method SetCheckBottomLineEx. Sets an extra check bottom line"},
    {81, "SetDiscountPrintMode", kMethod, kAppPrintMode, kLegacy,
     "method SetDiscountPrintMode. Sets how discounts are printed"},
    {82, "SetContinousPaperPrintMode", kMethod, kAppContinousPaper, kLegacy,
     "method SetContinousPaperPrintMode. Sets continuous paper printing"},
    {83, "OpenGoodsGroup", kMethod, kAppGroupName, kLegacy,
     "method OpenGoodsGroup. Opens a goods group"},
    {84, "CloseGoodsGroup", kMethod, kAppTotalsNames, kLegacy,
     "method CloseGoodsGroup. Closes the goods group"},
    {85, "SetCurrentCurrency", kMethod, kAppCurrency, kLegacy,
     "method SetCurrentCurrency. Sets the currency name"},
    {86, "PutToExternalDisplay", kMethod, kAppExternalDisplay, kLegacy,
     "method PutToExternalDisplay. Shows a line on the external display"},
    {87, "Storn", kMethod, kAppRetLong, kLegacy, "method Storn. Cancels the previous line"},
    {88, "SetDiscountUpcountTotalsName", kMethod, kAppTotalsNames, kLegacy,
     "method SetDiscountUpcountTotalsName. Sets the discount and markup totals names"},
    {89, "SetDoubledTaxCalcMode", kMethod, kAppTaxPair, kLegacy,
     "method SetDoubledTaxCalcMode. Sets the doubled tax calculation"},
    {90, "PrintBarcode", kMethod, kAppPrintBarcode, kLegacy,
     "method PrintBarcode. Prints a barcode"},
    {91, "PrintZeroZReport", kMethod, kAppRetLong, kLegacy,
     "method PrintZeroZReport. Prints a zero Z report"},
};

// The legacy interface answers to one name, without a versioned form. A request with a version
// suffix added matches nothing and gets nullptr from ForProgId.
constexpr std::string_view kApplicationProgIds[] = {"KV5Manager.Application"};

// Built like kKorvel5, but its dispids are a numbering of their own. GetArticleInfo is 34 in
// IKorvel5 and 35 here, and GetArticleInfoXML the reverse, so a dispid means nothing without its
// interface.
constexpr InterfaceInfo kApplication = {"IKV5Manager", "IKV5Manager Interface", kApplicationProgIds,
                                        kApplicationMembers};

// The list ForProgId searches. An interface defined above but not entered here would still be
// reachable through an accessor, yet no ProgID would find it.
constexpr const InterfaceInfo* kInterfaces[] = {&kKorvel5, &kApplication};

// Names for the codes that Name can spell out. A code that is not listed still gets a text, its
// hexadecimal form, so adding an entry changes the text clients see for that code.
constexpr hresult::Named kHresultNames[] = {
    {hresult::kOk, "S_OK"},
    {hresult::kFail, "E_FAIL"},
    {hresult::kInvalidArg, "E_INVALIDARG"},
    {hresult::kOutOfMemory, "E_OUTOFMEMORY"},
    {hresult::kSynchTimeout, "CONTEXT_E_SYNCH_TIMEOUT"},
};

}  // namespace

// Returns a reference to the one constant object, so callers may keep it and may compare addresses
// to tell the two interfaces apart.
const InterfaceInfo& MemberTable::Korvel5() {
    return kKorvel5;
}

// The same for the legacy interface. Members found through this object are rows of its own table,
// even where a name occurs in both.
const InterfaceInfo& MemberTable::Application() {
    return kApplication;
}

// Goes through the interfaces and, within each, through its ProgIDs. The comparison is exact, case
// included: KV5Manager.Korvel5.1 gives IKorvel5, while kv5manager.korvel5.1 gives nullptr.
const InterfaceInfo* MemberTable::ForProgId(std::string_view progid) {
    for (const InterfaceInfo* itf : kInterfaces) {
        if (std::find(itf->progids.begin(), itf->progids.end(), progid) != itf->progids.end()) {
            return itf;
        }
    }
    // Reached for an unknown name and for an empty one, so the caller has to test the result
    // before passing the interface on to Find.
    return nullptr;
}

// Exact, case-sensitive search by name. Names are unique within a table, so the first match is the
// only one. A name from the other interface may be missing: GetCheckSum exists in IKorvel5 but not
// in the legacy table.
const MemberInfo* MemberTable::Find(const InterfaceInfo& itf, std::string_view name) {
    const auto it = std::find_if(itf.members.begin(), itf.members.end(),
                                 [&](const MemberInfo& m) { return m.name == name; });
    // The end iterator must not be dereferenced, so the miss is tested first. Otherwise the
    // address of the table's own row is returned, not that of a copy, and it outlives this call.
    return it == itf.members.end() ? nullptr : &*it;
}

// Compares the number stored in each row and does not use it as an index, so 0, negative numbers
// and numbers past the last row simply give nullptr. For 63 the result is SetTaxesCalcMode in
// IKorvel5 and ShowStatusDialogs in the legacy interface.
const MemberInfo* MemberTable::Find(const InterfaceInfo& itf, std::int32_t dispid) {
    const auto it = std::find_if(itf.members.begin(), itf.members.end(),
                                 [&](const MemberInfo& m) { return m.dispid == dispid; });
    return it == itf.members.end() ? nullptr : &*it;
}

// Tells whether a member gives back a value and which entry describes it. For LockPrinter it is
// nullptr in IKorvel5, whose list has just the time-out, and the Result entry in the legacy
// interface.
const ParamInfo* MemberTable::OutParam(const MemberInfo& member) {
    // The test for an empty list has to come first: back() on an empty span is undefined, and
    // members such as ZReport do have empty lists.
    return !member.params.empty() && member.params.back().out ? &member.params.back() : nullptr;
}

// The number of arguments a caller passes to a method. FiscalLine gives 8 - 1 = 7, SetTableMode 1
// - 0 = 1 and Done of IKorvel5 0.
std::size_t MemberTable::InCount(const MemberInfo& member) {
    // The unsigned subtraction cannot wrap below zero: OutParam returns an entry only if the list
    // holds at least one, so 1 is taken off only from a size of 1 or more.
    return member.params.size() - (OutParam(member) != nullptr ? 1 : 0);
}

namespace hresult {

// A code without a name is written into a buffer of the calling thread: the view stays
// valid until that thread asks for the next unnamed code.
std::string_view Name(std::uint32_t hr) {
    // Codes are compared for equality over all 32 bits, so another success or failure code is not
    // taken for S_OK or E_FAIL. A name found here is a string literal, whose view stays valid with
    // no limit.
    for (const Named& entry : kHresultNames) {
        if (entry.hr == hr) {
            return entry.name;
        }
    }
    // Eleven characters are what the longest text needs: two for 0x, eight digits and the closing
    // zero that snprintf writes. Being thread_local, the buffer needs no lock, but it ends with
    // its thread, so a text handed to another thread should be copied.
    thread_local std::array<char, 11> text{};
    // The width of 8 with leading zeros gives a fixed form: the code 1 becomes 0x00000001. A
    // 32-bit value has at most eight hexadecimal digits, so the text is not cut and the returned
    // length is 10.
    const int length = std::snprintf(text.data(), text.size(), "0x%08X", hr);
    // The length is passed on so that the view covers the ten visible characters and leaves out
    // the closing zero.
    return {text.data(), static_cast<std::size_t>(length)};
}

// Gives the named codes in table order, for callers that list them. Codes that Name would write as
// hexadecimal do not appear, so this is not the full set of codes a call can return.
std::span<const Named> All() {
    return kHresultNames;
}

}  // namespace hresult

}  // namespace kv5
