/*
 * Looks up reference texts for the automation interfaces: what a member does, what its parameters
 * mean, which status codes it answers and how a call looks. The texts sit in constant tables,
 * searched front to back by name or result kind, and the lookups return pointers and views into
 * them. One set of member rows serves both interfaces: a legacy name is first translated through
 * kLegacyNames, while parameter rows are searched under the interface's own member names. A lookup
 * that finds nothing gives null or an empty view instead of throwing. The Example functions split
 * an example call into name, arguments and argument count.
 */
#include "member_docs.h"

#include <algorithm>

namespace kv5 {

namespace {

// Amounts are whole numbers of kopecks, with no decimal point: the FiscalLine example passes Price
// 1050 for 10.50, and three pieces come to 3150, the "31.50" of the display examples. Every money
// row shares this text, so a change of wording here reaches them all.
constexpr std::string_view kKopecks = "kopecks (hundredths of the currency unit)";
// Shared by the rows of all time-outs. LockPrinter(5000) thus waits for up to five seconds.
constexpr std::string_view kMilliseconds = "milliseconds";

// A row gives one number for a meaning, not a list of the numbers accepted: by its text, 1 stands
// for any non-zero value, so the automation TRUE of -1 reads as on too. Rows that pass a digit on
// to the device use this table as well and carry their own range, such as 0..9 for PartialCutOn.
constexpr ValueMeaning kOnOff[] = {{0, "off"}, {1, "on (any non-zero value)"}};
// Shared by the progress windows and the error message boxes; each row's note says which windows
// are meant and whom the switch affects.
constexpr ValueMeaning kShowHide[] = {{0, "hide"}, {1, "show (any non-zero value)"}};
// Zero is not "do not print": the text goes on the receipt either way, and the switch only adds
// the control journal.
constexpr ValueMeaning kJournal[] = {{0, "on the receipt only"},
                                     {1, "also in the control journal (any non-zero value)"}};
// Lists just the two values that are not ports; a positive number is the port itself and needs no
// row. Both the out value pPortNumber and the legacy return value of GetPortNumber use it, so -1
// and 0 must keep the same meaning in the two interfaces.
constexpr ValueMeaning kPortNumber[] = {{-1, "never initialised"},
                                        {0, "after Done or a failed Init"}};
// The choice is between an answer that may be as old as the login and a fresh exchange with the
// device. The key position and the clock are part of that configuration, so they can be out of
// date with 0.
constexpr ValueMeaning kRefresh[] = {{0, "the configuration read at login"},
                                     {1, "read the device again first"}};
// Serves both CheckMessagesMode and Mode. As a value outside 0..3 is sent as 0, the first meaning
// is also what an out-of-range number gets.
constexpr ValueMeaning kMessagesMode[] = {{0, "as the device was set up"},
                                          {1, "sales"},
                                          {2, "bus tickets"},
                                          {3, "pawnshops and betting"}};
// Decides how Qty and Price combine. With 0, Qty 3 at Price 1050 is 3150 kopecks. With 1, Qty is
// in thousandths: the FiscalLineEx example has Qty 1250 at Price 18990, which is 1.25 x 18990 =
// 23737.5 kopecks, and its discount of 1187 is about 5% of that. Reading 1250 as pieces would make
// the sum a thousand times larger.
constexpr ValueMeaning kDividual[] = {{0, "piece goods: Qty counts pieces"},
                                      {1,
                                       "divisible goods (any non-zero value): Qty in "
                                       "thousandths, e.g. grams of a kilogram"}};
// Zero is taken by "no tax", so the rates start at 1 here but at 0 in the tax XML: the second rate
// is Tax1Index 2 and index="1" there. Using the XML index unchanged would charge the rate before
// the one meant, and for the first rate no tax. The top value 8 drops to 6 on the Korvel-7, which
// the range in the parameter rows states.
constexpr ValueMeaning kTaxIndex[] = {{0, "no tax (also any value below 0)"},
                                      {1, "the device's first tax rate (letter А)"},
                                      {2, "the second rate (Б); and so on up to 8 (З)"}};
// Only the sign counts, and 0 is not the neutral value: it means a discount. A caller that wants
// neither a discount nor a markup passes a negative direction. The sign also decides whether a
// negative DiscountValue matters: with a direction of 0 or more it cancels the check with
// NEGATIVEDISCOUNT.
constexpr ValueMeaning kDiscountDirection[] = {
    {-1, "no discount or markup (any negative value)"},
    {0, "discount: DiscountValue is subtracted, at most the line sum"},
    {1, "markup (any value above 0): DiscountValue is added"}};
// Here 1 puts the text above the fiscal lines, the reverse of kBelowFiscal. The two tables belong
// to differently named parameters, PlaceBeforeFiscalPart and PlaceBelowFiscalPart, and must not be
// merged or swapped.
constexpr ValueMeaning kBeforeFiscal[] = {{0, "below the fiscal lines"},
                                          {1, "above the fiscal lines (any non-zero value)"}};
// Here 1 puts the text below the fiscal lines, the reverse of kBeforeFiscal. No "any non-zero
// value" is promised, because this number goes to the device as given and its row limits it to
// 0..1.
constexpr ValueMeaning kBelowFiscal[] = {{0, "above the fiscal lines"},
                                         {1, "below the fiscal lines"}};
// Used for TaxesPrintMode and for the legacy SetOnSaleTaxes, whose parameter is called On. Despite
// that name, 0 does not switch the taxes off; it moves them to the end of the check.
constexpr ValueMeaning kTaxesPrint[] = {{0, "taxes printed at the end of the check"},
                                        {1, "taxes printed after each fiscal line"}};
// Split at zero, with zero itself on the "taken out" side: MoveCash(1, 100000) records 1000.00 put
// in, while a direction of 0 or -1 with the same sum records it taken out.
constexpr ValueMeaning kMoveDirection[] = {{0, "cash taken out of the drawer (also below 0)"},
                                           {1, "cash put into the drawer (any value above 0)"}};
// Zero stands last because it is the answer for no usable position. The letters R, X, Z and P are
// those the key conditions in kMembers refer to, such as "Key in R (registration)".
constexpr ValueMeaning kKeyPosition[] = {{1, "R, registration: checks"},
                                         {2, "X, X report"},
                                         {3, "Z, Z report"},
                                         {4, "P, programming"},
                                         {0, "off or unknown"}};
// Holds the meanings of kKeyPosition plus -1. The legacy interface has no status code to report a
// failed read with, and 0 already means "off or unknown", so failure needs a number of its own. A
// change to the positions has to be made in both tables.
constexpr ValueMeaning kLegacyKeyPosition[] = {
    {1, "R, registration: checks"}, {2, "X, X report"},    {3, "Z, Z report"},
    {4, "P, programming"},          {0, "off or unknown"}, {-1, "the position could not be read"}};
// The split is at zero: a negative value counts as 0 and any positive one as 1. This chooses how
// the on-sale taxes are reckoned, whereas kTaxesPrint only says where they are printed.
constexpr ValueMeaning kTaxesOnTotal[] = {
    {0, "on-sale taxes line by line (also below 0)"},
    {1, "on-sale taxes per rate over the check total (any value above 0)"}};
// The mode reaches beyond articles. The parameter rows depend on it: in mode 2 a goods name may
// take 24 characters instead of 12, and on models with long articles Qty may go up to 999999
// instead of 99999.
constexpr ValueMeaning kArticleMode[] = {{0, "no article programming"},
                                         {1, "short articles"},
                                         {2,
                                          "long articles (longer names, 6-digit quantity on "
                                          "some models)"}};
// Belongs to the general PrintMode row. SetDiscountPrintMode has a row of its own, with the range
// 0..9 and no value names, so these meanings are not shown for it.
constexpr ValueMeaning kPrintMode[] = {{0, "mode 0"}, {1, "mode 1"}, {2, "mode 2"}, {3, "mode 3"}};
// The general meaning of a legacy return value. Members that return an amount, a port number or a
// key position have their own Result row in kParams, which takes the place of this one; for other
// members with a value to give, the note of the general row applies.
constexpr ValueMeaning kLegacyFlag[] = {{1, "success"}, {0, "failure"}};

// Each row holds the member it is limited to, the parameter name, unit, range, named values and a
// note. An empty member makes the row general: it serves every member with a parameter of that
// name. A row with a member name replaces the general row as a whole, with nothing merged, so it
// must repeat any unit or range it shares. The two kinds may stand in any order, but of several
// general rows with one name only the first is found. Names are compared exactly, so spellings
// such as PrintOnJornal and ContinousPaper must stay equal to those in the member table.
constexpr ParamDoc kParams[] = {
    // Attachment and the port.
    {"",
     "PortNumber",
     "port number",
     "1..",
     {},
     "The device's serial port as configured for the manager; 0 or less is E_INVALIDARG "
     "(INVALIDPORT)."},
    {"", "ShowStatusDialogs", kSwitch, "", kShowHide,
     "Progress and device information windows on the manager's desktop."},
    {"", "ShowStatus", kSwitch, "", kShowHide, "As ShowStatusDialogs."},
    {"", "pPortNumber", "port number", "-1..", kPortNumber, ""},
    {"",
     "TimeoutInMilliseconds",
     kMilliseconds,
     "0..4294967295",
     {},
     "Read as unsigned; 0 never waits, so it fails even on a free port."},
    {"LowGetNextPendingPrinterMessage",
     "TimeoutInMilliseconds",
     kMilliseconds,
     "",
     {},
     "The legacy member always waits 3000 ms, whatever it is given."},
    {"",
     "TimeoutMilliseconds",
     kMilliseconds,
     "0..",
     {},
     "How long to wait for the next message from the device."},
    {"", "RefreshFromPrinter", kSwitch, "", kRefresh, ""},
    {"", "ShowErrorMessages", kSwitch, "", kShowHide,
     "Error message boxes on the manager's desktop; shared by every client of the port."},
    // Texts: "text" marks them; the range is how much of them reaches the device.
    {"", "CashierName", "text", "", {}, "Printed on the checks; sent with the login."},
    {"",
     "CashierPassword",
     "text",
     "up to 10 characters",
     {},
     "Padded with blanks to 10 characters for the login."},
    {"",
     "CallerApplicationName",
     "text",
     "not empty",
     {},
     "Shown in the manager's connection list."},
    {"", "DepartmentName", "text", "15 characters (2 on the first model family)", {}, ""},
    {"", "Department", "text", "15 characters (2 on the first model family)", {}, ""},
    {"",
     "GoodsName",
     "text",
     "12 characters (24 in article mode 2)",
     {},
     "Blanks around it are removed; on models of the second family the rest follows as a "
     "long name."},
    {"", "GoodName", "text", "12 characters (24 in article mode 2)", {}, "As GoodsName."},
    {"", "DiscountName", "text", "13 characters", {}, ""},
    {"", "LongName", "text", "18 to 86 characters by model", {}, ""},
    {"", "TextMessage", "text", "18 to 43 characters by model", {}, ""},
    {"LowSendMessageToPrinter",
     "TextMessage",
     "text",
     "",
     {},
     "A command mnemonic and its fields, framed by the manager."},
    {"",
     "RemoteHostName",
     "text",
     "",
     {},
     "Empty, '.', localhost or this machine: the same as Init; otherwise HOST, HOST:PORT or a "
     "ws:// or wss:// address of the manager to use."},
    {"", "CheckNumbers", "text", "86 characters", {}, ""},
    {"", "Password", "text", "4 characters", {}, "Only the first 4 characters are sent."},
    // The check.

    {"", "CheckMessagesMode", kUnitless, "0..3", kMessagesMode,
     "A value outside 0..3 is sent as 0. An open check is cancelled first."},
    {"", "Mode", kUnitless, "0..3", kMessagesMode, "As CheckMessagesMode."},
    {"",
     "ReturnCheckNumber",
     kUnitless,
     "1..",
     {},
     "The number of the sale check the goods come from, as printed on it."},
    {"", "CheckNumber", kUnitless, "1..", {}, "As ReturnCheckNumber."},
    {"",
     "CheckDirection",
     kUnitless,
     "",
     {},
     "Only written to the log: any value turns the following lines into returns."},
    {"", "Direction", kUnitless, "", {}, "As CheckDirection."},
    {"",
     "Qty",
     "pieces, or thousandths of the unit for divisible goods",
     "0..99999",
     {},
     "0 counts as 1. 0..999999 on models with long articles in article mode 2. Above the "
     "limit the line fails with TOOBIGQTY and the check is cancelled."},
    {"",
     "Price",
     kKopecks,
     "0..999999999",
     {},
     "Per piece, or per whole unit (a kilogram) for divisible goods."},
    {"", "GoodsDividual", kUnitless, "", kDividual, ""},
    {"", "Tax1Index", kUnitless, "0..8 (0..6 on the Korvel-7)", kTaxIndex,
     "Counts from 1, while GetTaxesInfoXML numbers the same rates from 0: its index=\"0\" "
     "is Tax1Index 1. Above the limit the line fails with INVALIDTAX and the check is "
     "cancelled."},
    {"", "Tax2Index", kUnitless, "0..8 (0..6 on the Korvel-7)", kTaxIndex,
     "A second rate on the same line; as Tax1Index."},
    {"SetDoubledTaxCalcMode",
     "Tax1Index",
     kUnitless,
     "1..6",
     {},
     "Counts from 1; must differ from Tax2Index."},
    {"SetDoubledTaxCalcMode",
     "Tax2Index",
     kUnitless,
     "1..6",
     {},
     "Counts from 1; must differ from Tax1Index."},
    {"",
     "Article",
     kUnitless,
     "0..MaxArticles (GetPrinterConfigXML)",
     {},
     "0 or out of range: the line carries no article."},
    {"GetArticleInfo",
     "Article",
     kUnitless,
     "1..MaxArticles (GetPrinterConfigXML)",
     {},
     "Out of range: nothing is asked and the text is empty."},
    {"GetArticleInfoXML",
     "Article",
     kUnitless,
     "1..MaxArticles (GetPrinterConfigXML)",
     {},
     "Out of range: nothing is asked and the answer is E_FAIL."},
    {"", "DiscountDirection", kUnitless, "", kDiscountDirection, ""},
    {"",
     "DiscountValue",
     kKopecks,
     "0..999999999",
     {},
     "0: nothing is printed or counted; negative with a direction of 0 or more: "
     "NEGATIVEDISCOUNT, the check is cancelled."},
    {"", "Discount", kKopecks, "0..999999999", {}, "As DiscountValue."},
    {"",
     "ThisLineSum",
     kKopecks,
     "",
     {},
     "The line sum (price times quantity, after the discount or markup) plus the line's "
     "on-sale tax. A line the device refused, or with no check open: E_FAIL and -1. A line "
     "the manager itself refuses (TOOBIGQTY, INVALIDTAX, NEGATIVEDISCOUNT, INVALIDARTICLE, "
     "TOOBIGSUM): S_OK and 0, and the check is cancelled. The answer's reason says which."},
    {"", "PlaceBeforeFiscalPart", kSwitch, "", kBeforeFiscal, ""},
    {"", "PlaceBelowFiscalPart", kSwitch, "0..1", kBelowFiscal,
     "Sent to the device as given: 0 or 1."},
    {"", "PrintOnJornal", kSwitch, "", kJournal, ""},
    {"", "UseBoldStyle", kSwitch, "", kOnOff, "Double-strike print."},
    {"", "DoubleStrike", kSwitch, "", kOnOff, "As UseBoldStyle."},
    {"", "CheckSum", kKopecks, "", {}, "Sum of the sale lines of the open check."},
    {"CloseCheck",
     "CheckSum",
     kKopecks,
     "",
     {},
     "The amount due of the closed check; negative when it was not closed, 0 when no check "
     "was open."},
    {"CloseCheckEx",
     "CheckSum",
     kKopecks,
     "",
     {},
     "The amount due of the closed check; -1 when it was not closed (paid short, device "
     "error), 0 when no check was open."},
    {"", "CheckOnSaleTaxes", kKopecks, "", {}, ""},
    {"", "CheckReturnSum", kKopecks, "", {}, ""},
    {"", "CheckReturnOnSaleTaxes", kKopecks, "", {}, ""},
    {"", "LineTaxes", kKopecks, "", {}, "0 after the check is closed or cancelled."},
    {"",
     "Cash",
     kKopecks,
     "0..",
     {},
     "Paid in cash. A payment that differs from the amount due by 1 kopeck is corrected "
     "here."},
    {"",
     "PayCheck",
     kKopecks,
     "0..",
     {},
     "Paid by card (non-cash); the receipt prints this payment as ЧЕК."},
    {"", "Credit", kKopecks, "0..", {}, "Paid on credit."},
    {"", "Packing", kKopecks, "0..", {}, "Paid for returnable packing."},
    {"", "TaxesPrintMode", kUnitless, "", kTaxesPrint, ""},
    {"", "SaleTaxesOnTotal", kUnitless, "", kTaxesOnTotal, ""},
    // Cash, reports, modes.
    {"", "MoveDirection", kUnitless, "", kMoveDirection, ""},
    {"", "CashSum", kKopecks, "0..2147483647", {}, "Sent as a 10-digit field."},
    {"", "KeyPosition", kUnitless, "0..4", kKeyPosition, ""},
    {"",
     "FirstZReport",
     "Z report number",
     "1..9999",
     {},
     "The two numbers may come in either order; equal numbers print one report."},
    {"", "LastZReport", "Z report number", "1..9999", {}, ""},
    {"",
     "DateFrom",
     "automation date: days since 30 December 1899",
     "",
     {},
     "The fraction (time of day) is ignored."},
    {"", "DateTo", "automation date: days since 30 December 1899", "", {}, ""},
    {"", "ArticleMode", kUnitless, "0..2", kArticleMode, ""},
    // Print and peripherals.
    {"", "LinesToFeed", "lines", "0..255", {}, "A value outside 0..255 feeds nothing."},
    {"", "On", kSwitch, "", kOnOff, ""},
    {"SetOnSaleTaxes", "On", kUnitless, "", kTaxesPrint, "As TaxesPrintMode."},
    {"", "DoubleWidth", kSwitch, "", kOnOff, ""},
    {"", "TableMode", kSwitch, "", kOnOff, ""},
    {"", "CutterOn", kSwitch, "", kOnOff, "Ignored on models without a cutter."},
    {"", "BeepOn", kSwitch, "", kOnOff, ""},
    {"", "PartialCutOn", kSwitch, "0..9", kOnOff, "Only on models that cut partially."},
    {"", "Hours", "hours", "0..23", {}, "Out of range: INVALIDTIME, nothing is sent."},
    {"", "Minutes", "minutes", "0..59", {}, ""},
    {"", "Seconds", "seconds", "0..59", {}, ""},
    {"", "LineIndex", kUnitless, "0..9", {}, "Which extra bottom line; below 0 clears them all."},
    {"", "PrintMode", kUnitless, "0..3", kPrintMode, "Values above 3 are sent as 0."},
    {"SetDiscountPrintMode",
     "PrintMode",
     kUnitless,
     "0..9",
     {},
     "One digit sent to the device as given."},
    {"", "ContinousPaper", kSwitch, "0..9", kOnOff, "One digit sent to the device as given."},
    {"", "ClearBeforePut", kSwitch, "", kOnOff, "Clear the display before showing the line."},
    {"", "BarcodeType", kUnitless, "", {}, "Only logged: the device chooses the symbology."},
    // The legacy interface's return value.
    {"", "Result", kUnitless, "", kLegacyFlag,
     "For a member with a value to give: that value on success, 0 or an empty text on "
     "failure."},
    {"FiscalLine", "Result", kKopecks, "", {}, "As ThisLineSum; 0 on failure."},
    {"FiscalLineEx", "Result", kKopecks, "", {}, "As ThisLineSum; 0 on failure."},
    {"CloseCheck", "Result", kKopecks, "", {}, "As CheckSum of IKorvel5 CloseCheck."},
    {"CloseCheckEx", "Result", kKopecks, "", {}, "As CheckSum of IKorvel5 CloseCheckEx."},
    {"GetPortNumber", "Result", "port number", "", kPortNumber, ""},
    {"GetPrinterKeyPosition", "Result", kUnitless, "-1..4", kLegacyKeyPosition, ""},
    {"", "CheckSumm", kKopecks, "", {}, "Sum of the sale lines of the open check."},
    {"", "CheckReturnSumm", kKopecks, "", {}, ""},
    {"", "LastLineTaxes", kKopecks, "", {}, ""},
};

// Fills the field of kMembers that elsewhere names the state the device must be in, such as "A
// check open." or a key position. The fields of a row run: name, what the member does, what it
// gives back, how it can fail, required device state, and an example call. The example is more
// than prose, since the Example functions below take it apart: it must be the member name, an
// opening parenthesis, the arguments separated by commas, and a closing parenthesis.
constexpr std::string_view kNoDevice = "";

// One row a member of IKorvel5; the legacy members share them (see kLegacyNames).
constexpr MemberDoc kMembers[] = {
    {"Init",
     "Attaches this object to the device on a port. The first client of a port also "
     "connects and logs the cashier in; later clients share that login.",
     "",
     "E_INVALIDARG: a port number of 0 or less, or an empty CallerApplicationName. E_FAIL: "
     "no device answered, the password was refused (SOFTUPAS) or the lock was not free.",
     kNoDevice, R"(Init(3, "Іванова", "0000000000", 0, "Моя каса"))"},
    {"GetPortNumber", "Tells which port this object is attached to.",
     "The port number: -1 before Init, 0 after Done or a failed Init.", "", kNoDevice,
     "GetPortNumber()"},
    {"Done", "Detaches this object; the port's last client ends the connection.", "", "", kNoDevice,
     "Done()"},
    {"LockPrinter",
     "Takes the port's advisory lock, so that clients sharing the register do "
     "not mix their checks: while held, other clients may only read.",
     "", "CONTEXT_E_SYNCH_TIMEOUT: another client held the lock for the whole time-out.", kNoDevice,
     "LockPrinter(5000)"},
    {"UnlockPrinter", "Releases the port's lock when this object holds it.", "", "", kNoDevice,
     "UnlockPrinter()"},
    {"LowSendMessageToPrinter",
     "Sends one raw protocol message (a four-letter command and its "
     "fields) to the device; for service work.",
     "", "", kNoDevice, R"(LowSendMessageToPrinter("GETD"))"},
    {"LowGetNextPendingPrinterMessage",
     "Takes the next message the device sent, waiting up to "
     "the time-out. The queue is the port's, shared by its "
     "clients.",
     "The message text (e.g. READY, a reply, or an error code such as HARDPAPER); empty when "
     "none came.",
     "", kNoDevice, "LowGetNextPendingPrinterMessage(1000)"},
    {"SetShowPrinterStatus",
     "Shows or hides the manager's progress windows for every client "
     "of the port.",
     "", "Before Init: S_OK; kept and applied by the next Init, before the login.", kNoDevice,
     "SetShowPrinterStatus(0)"},
    {"GetPrinterSerialNumber", "Gives the device's serial number, as read at login.",
     "The serial number, e.g. 4400012345; empty before a login.", "", kNoDevice,
     "GetPrinterSerialNumber()"},
    {"GetPrinterConfigXML",
     "Gives the device's configuration: serial and fiscal numbers, "
     "owner, clock, key position, article limit, currency, tax rates.",
     "XML <kv5_printer_config>: <common SerialNumber FiscalNumber Owner date time "
     "KeyPosition MaxArticles/>, <money date DecPointPosition name/>, <taxes> with one <tax "
     "index date type value/> per programmed rate (index from 0).",
     "", kNoDevice, "GetPrinterConfigXML(1)"},
    {"SetCheckMessagesMode",
     "Chooses what the checks are for: sales, bus tickets, pawnshops "
     "or betting.",
     "", "", "No check open (an open one is cancelled).", "SetCheckMessagesMode(1)"},
    {"OpenCheck", "Opens a sale check for a department; an open check is cancelled first.", "", "",
     "Key in R (registration); on the Korvel-7 the manager switches the mode itself.",
     R"(OpenCheck("Відділ 1"))"},
    {"SetReturnCheckNumber",
     "Names the sale check that returned goods come from; call it in "
     "a return check before its lines.",
     "", "", "A return check open.", "SetReturnCheckNumber(1234)"},
    {"OpenReturnCheck", "Opens a return check (money back to the customer) for a department.", "",
     "", "Key in R (registration).", R"(OpenReturnCheck("Відділ 1"))"},
    {"LongName", "Gives the next fiscal line a long goods name, printed under it.", "",
     "E_FAIL also when no check is open.", "A check open.",
     R"(LongName("Молоко пастеризоване 2,5% 900 г"))"},
    {"SetCurrentCheckDirection",
     "Turns the following lines of the open sale check into "
     "returns, so that one check sells and takes back.",
     "", "E_FAIL when no check is open.", "A check open.", "SetCurrentCheckDirection(1)"},
    {"FiscalLine",
     "Sells (or, in a return check, takes back) one line of goods: name, "
     "quantity, price, taxes and article.",
     "The line sum in kopecks including its on-sale tax.",
     "E_FAIL when no check is open or on a device error; the manager's own refusals TOOBIGQTY, "
     "INVALIDTAX, NEGATIVEDISCOUNT, INVALIDARTICLE and TOOBIGSUM cancel the check.",
     "A check open.", R"(FiscalLine("Молоко", 3, 1050, 0, 1, 0, 0))"},
    {"FiscalLineEx", "As FiscalLine, with a discount or markup on the line.",
     "The line sum in kopecks after the discount or markup, including its on-sale tax.",
     "As FiscalLine.", "A check open.",
     R"(FiscalLineEx("Сир", 1250, 18990, 1, 1, 0, 0, 0, "Знижка 5%", 1187))"},
    {"FreeTextLine",
     "Adds a line of text to the check, above or below its fiscal part, or "
     "to a text document.",
     "", "", "", R"(FreeTextLine(0, 0, 0, "Дякуємо за покупку!"))"},
    {"GetCheckSum", "Gives the sum of the open check's sale lines.", "Kopecks.",
     "Before Init: E_FAIL with 0.", "", "GetCheckSum()"},
    {"GetCheckOnSaleTaxes", "Gives the taxes added on top of the sale lines of the open check.",
     "Kopecks.", "", "", "GetCheckOnSaleTaxes()"},
    {"GetCheckReturnSum", "Gives the sum of the open check's return lines.", "Kopecks.", "", "",
     "GetCheckReturnSum()"},
    {"GetCheckReturnOnSaleTaxes",
     "Gives the taxes added on top of the return lines of the "
     "open check.",
     "Kopecks.", "", "", "GetCheckReturnOnSaleTaxes()"},
    {"ClearFreeTextLines", "Forgets the free text lines the device holds but has not printed.", "",
     "", "", "ClearFreeTextLines()"},
    {"CloseCheck", "Closes the check as paid in cash, exactly the amount due.",
     "The amount due in kopecks; negative when the check was not closed (it stays open).",
     "Always S_OK: look at the sign of CheckSum.", "A check open.", "CloseCheck()"},
    {"CloseCheckEx",
     "Closes the check with the payment split into cash, card, credit and "
     "packing. A payment 1 kopeck off the amount due is corrected in Cash; "
     "all four 0 closes the check with zero sums.",
     "The amount due in kopecks; -1 when paid short by 2 kopecks or more or on a device error "
     "(the check stays open), 0 when no check was open.",
     "Always S_OK: look at the sign of CheckSum.", "A check open.",
     "CloseCheckEx(5000, 3700, 0, 0)"},
    {"AbortCheck", "Cancels the open check; nothing of it is counted.", "", "", "", "AbortCheck()"},
    {"GetCheckResult", "Gives the device's nine numbers about the last closed check.",
     "Nine ';'-separated numbers: check number; total; on-sale taxes; included taxes; "
     "winnings taxes; return total; return on-sale taxes; return included taxes; return "
     "winnings taxes (sums in kopecks).",
     "E_FAIL when no check was closed since the last open.", "", "GetCheckResult()"},
    {"CheckCopy", "Prints a copy of the last check.", "",
     "E_FAIL (CHECKISOPEN) while a check is open.", "Key in R (registration); no check open.",
     "CheckCopy()"},
    {"SetOnSaleTaxesPrintMode", "Chooses where the check prints its on-sale taxes.", "", "",
     "No check open.", "SetOnSaleTaxesPrintMode(0)"},
    {"MoveCash",
     "Records cash put into the drawer or taken out of it, and prints the service "
     "document.",
     "", "", "Key in R (registration).", "MoveCash(1, 100000)"},
    {"GetPrinterConfig", "Gives the device's configuration reply as it sends it.",
     "The reply text after its mnemonic, fixed-width fields.", "", "", "GetPrinterConfig()"},
    {"GetPrinterKeyPosition", "Reads the device's key position again and tells it.",
     "1 R registration, 2 X report, 3 Z report, 4 P programming, 0 off or unknown.",
     "E_FAIL when the configuration could not be read.", "", "GetPrinterKeyPosition()"},
    {"GetArticleInfo", "Gives the data of one programmed article as the device sends it.",
     "The reply text after ARTD; empty (E_FAIL) for an article out of range.", "", "",
     "GetArticleInfo(15)"},
    {"GetArticleInfoXML",
     "Gives one programmed article: name, divisibility, taxes, quantity "
     "sold and sales sum.",
     "XML <kv5_article><article index name dividual taxes soldqty salesum longcode/>.", "", "",
     "GetArticleInfoXML(15)"},
    {"GetPrinterTime", "Reads the device's clock.",
     "The text after the reply's mnemonic: 12 digits DDMMYYHHMMSS, e.g. 180326143005 for 18 "
     "March 2026 14:30:05.",
     "", "", "GetPrinterTime()"},
    {"GetCashInfo", "Gives the cash registers of the day as the device sends them.",
     "Eight 11-character fields: rest, income, outcome, sales, return, total, check income, "
     "check outcome (kopecks).",
     "", "", "GetCashInfo()"},
    {"GetCashInfoXML", "Gives the cash registers of the day.",
     "XML <kv5_cash_info><cash_info rest income outcome sales return total check_income "
     "check_outcome/> (kopecks).",
     "", "", "GetCashInfoXML()"},
    {"GetFiscalInfo", "Gives the day's fiscal registers as the device sends them.",
     "12-character fields: total, the totals of rates 1 to 8, untaxed; then the same for "
     "returns (kopecks).",
     "", "", "GetFiscalInfo()"},
    {"GetFiscalInfoXML",
     "Gives the day's fiscal registers: totals per tax rate, sales and "
     "returns.",
     "XML <kv5_fiscal_info><fiscal_info total tax1_total..tax8_total untaxed_total return "
     "tax1_return..tax8_return untaxed_return/> (kopecks).",
     "", "", "GetFiscalInfoXML()"},
    {"GetTaxesInfo", "Gives the device's tax table as it sends it.",
     "The reply text after CNAL: per rate a date, a type and four rate digits.", "", "",
     "GetTaxesInfo()"},
    {"GetTaxesInfoXML", "Gives the tax rates read at login.",
     "XML <kv5_taxes><taxes><tax index date type value/>...: index counts from 0 (index 0 is "
     "Tax1Index 1), type 0 included in the price, 1 added on top, 2 winnings tax; value in "
     "percent NN.NN.",
     "", "", "GetTaxesInfoXML()"},
    {"OpenTextDocument",
     "Starts a non-fiscal text document: an open check is cancelled and "
     "pending text lines forgotten. Add lines with FreeTextLine.",
     "", "", "", "OpenTextDocument()"},
    {"CloseTextDocument", "Prints the text document made of the FreeTextLine lines.", "", "", "",
     "CloseTextDocument(0)"},
    {"NullCheck", "Prints a check with no sales.", "", "", "Key in R (registration).",
     "NullCheck()"},
    {"XReport", "Prints the X report: the day's totals so far, nothing closed.", "", "",
     "Key in X; on the Korvel-7 the manager switches to reports mode itself.", "XReport()"},
    {"ZReport",
     "Prints the Z report and closes the fiscal day; an open check is cancelled "
     "first.",
     "", "", "Key in Z; on the Korvel-7 the manager switches to reports mode itself.", "ZReport()"},
    {"ArticleReport", "Prints the sales per article.", "", "", "Key in X or Z.", "ArticleReport()"},
    {"DiscountReport", "Prints the discounts and markups given.", "", "", "Key in X or Z.",
     "DiscountReport()"},
    {"PeriodicalFiscalReport", "Prints the fiscal report over a range of Z report numbers.", "", "",
     "Key in X or Z.", "PeriodicalFiscalReport(1, 30)"},
    {"PeriodicalFiscalReportDate", "Prints the fiscal report over a range of dates.", "", "",
     "Key in X or Z.", "PeriodicalFiscalReportDate(46082.0, 46112.0)"},
    {"Feed", "Feeds the paper by a number of lines.", "", "", "", "Feed(3)"},
    {"SetPrintingDoubleWidth", "Switches double-width printing on or off.", "", "", "",
     "SetPrintingDoubleWidth(1)"},
    {"SetTableMode", "Switches the device's table mode on or off.", "", "", "", "SetTableMode(0)"},
    {"PutToDisplay",
     "Shows two lines (16 characters each) on the customer display; a "
     "numeric display shows the number in them.",
     "", "", "", R"(PutToDisplay("Молоко", "31.50"))"},
    {"OpenCashBox", "Opens the cash drawer.", "", "", "", "OpenCashBox()"},
    {"CutAndBeep", "Cuts the paper and beeps.", "", "E_FAIL on a model without a cutter.", "",
     "CutAndBeep(1, 1, 0)"},
    {"SetInternalTime", "Sets the device's clock (the time of day; the date is the device's).", "",
     "E_FAIL with INVALIDTIME for a time out of range.", "An open check is cancelled first.",
     "SetInternalTime(14, 30, 0)"},
    {"SetDeptAlias", "Sets the department alias (5 characters) printed on checks.", "", "", "",
     R"(SetDeptAlias("ВІД1"))"},
    {"SetCheckHeadLine", "Sets a head line of the checks.", "", "", "",
     R"(SetCheckHeadLine("Магазин Колосок"))"},
    {"SetCheckBottomLine", "Sets the bottom line of the checks.", "", "", "",
     R"(SetCheckBottomLine("Дякуємо!"))"},
    {"GetCheckResultXML", "Gives the device's nine numbers about the last closed check as XML.",
     "XML <kv5_check_info><check_info check_number total onsale_taxes included_taxes "
     "saleincluded_taxes return return_onsale_taxes return_included_taxes "
     "return_saleincluded_taxes/> (sums in kopecks).",
     "E_FAIL when no check was closed since the last open.", "", "GetCheckResultXML()"},
    {"SetTaxesCalcMode",
     "Chooses whether on-sale taxes are reckoned line by line or per rate "
     "over the check.",
     "", "", "No check open.", "SetTaxesCalcMode(1)"},
    {"SetShowErrorMessages",
     "Shows or hides the manager's error message boxes for every "
     "client of the port; a program that must not block turns them "
     "off before Init.",
     "", "Before Init: S_OK; kept and applied by the next Init, before the login.", "",
     "SetShowErrorMessages(0)"},
    {"GetLastErrorMessage",
     "Gives the messages of the errors since the last read, and clears "
     "them.",
     "';'-separated message texts (a warning adds only the separator).",
     "E_FAIL when nothing was recorded.", "", "GetLastErrorMessage()"},
    {"ZReportAsync",
     "Starts the Z report without waiting for it; a device error shows at the "
     "next command.",
     "", "", "Key in Z.", "ZReportAsync()"},
    {"XReportAsync",
     "Starts the X report without waiting for it; a device error shows at the "
     "next command.",
     "", "", "Key in X.", "XReportAsync()"},
    {"SetArticleMode", "Switches the device into an article mode.", "", "",
     "A Z report made, key in P (programming).", "SetArticleMode(1)"},
    {"GetDocumentsInfo", "Gives the document counters as the device sends them.",
     "The reply text after GLCN.", "", "", "GetDocumentsInfo()"},
    {"GetDocumentsInfoXML",
     "Gives the numbers of the last check, document and service "
     "document, the article mode and the fiscal report state.",
     "XML <kv5_documents_info><documents_info last_check_num last_doc_num last_serv_doc_num "
     "article_mode fiscal_report_made fiscal_report_num/>.",
     "", "", "GetDocumentsInfoXML()"},
    {"SetRegistrationModePassword",
     "Sets the registration mode password of the Korvel-7 "
     "(first 4 characters used), for every client of the port.",
     "", "", "", R"(SetRegistrationModePassword("0000"))"},
    {"SetReportsModePassword",
     "Sets the reports mode password of the Korvel-7 (first 4 "
     "characters used).",
     "", "", "", R"(SetReportsModePassword("0000"))"},
    {"SetProgrammingModePassword",
     "Sets the programming mode password of the Korvel-7 (first "
     "4 characters used).",
     "", "", "", R"(SetProgrammingModePassword("0000"))"},
    {"GetLastErrorCode", "Gives the device's error codes since the last read, and clears them.",
     "';'-separated codes such as HARDPAPER or CONNTIMEOUT (see Device codes).",
     "E_FAIL when nothing was recorded.", "", "GetLastErrorCode()"},
    {"GetLastLineTaxes", "Gives the on-sale tax of the last fiscal line.", "Kopecks.", "", "",
     "GetLastLineTaxes()"},
    {"SetReturnCheckNumberStr",
     "Names the sale checks returned goods come from, as text of "
     "up to 86 characters.",
     "", "", "A return check open.", R"(SetReturnCheckNumberStr("1234, 1240"))"},
    {"SetLinePrintingOn", "Switches line-by-line printing on.", "",
     "E_FAIL on a model without the command.", "", "SetLinePrintingOn()"},
    {"SetCheckBottomLineEx",
     "Sets one of ten extra bottom lines of the checks (43 "
     "characters); an empty text removes it.",
     "", "E_FAIL on a model without the command.", "",
     R"(SetCheckBottomLineEx(0, 0, 0, "Гарного дня!"))"},
    {"SetDiscountPrintMode", "Chooses how discounts are printed.", "",
     "E_FAIL on a model without the command.", "", "SetDiscountPrintMode(0)"},
    {"SetContinousPaperPrintMode", "Switches continuous paper printing on or off.", "",
     "E_FAIL on a model without the command.", "", "SetContinousPaperPrintMode(1)"},
    {"OpenGoodsGroup", "Starts a named group of lines in the check (21 characters).", "",
     "E_FAIL on a model without the command.", "A check open.",
     R"(OpenGoodsGroup("Молочні продукти"))"},
    {"CloseGoodsGroup",
     "Ends the group of lines, naming its discount and markup totals (22 "
     "characters each).",
     "", "E_FAIL on a model without the command.", "A goods group open.",
     R"(CloseGoodsGroup("Знижка", "Надбавка"))"},
    {"SetCurrentCurrency", "Sets the currency name printed (3 characters).", "", "", "",
     R"(SetCurrentCurrency("ГРН"))"},
    {"PutToExternalDisplay", "Shows a line on an external display attached to the device.", "", "",
     "", R"(PutToExternalDisplay("Разом 31.50", 1))"},
    {"Storn", "Cancels the previous line of the open check.", "",
     "E_FAIL on a model without the command.", "A check open.", "Storn()"},
    {"SetDiscountUpcountTotalsName",
     "Sets the names of the discount and markup totals (22 "
     "characters each).",
     "", "E_FAIL on a model without the command.", "",
     R"(SetDiscountUpcountTotalsName("Знижка", "Надбавка"))"},
    {"SetDoubledTaxCalcMode", "Names two tax rates reckoned together on one line.", "",
     "E_FAIL on a model without the command, or for indexes out of 1..6 or equal.", "",
     "SetDoubledTaxCalcMode(1, 2)"},
    {"PrintBarcode", "Prints a barcode (4 to 17 digits) on the check.", "",
     "E_FAIL on a model without the command.", "A check open.",
     R"(PrintBarcode(0, 1, 0, "4820000000017"))"},
    {"PrintZeroZReport", "Prints a zero Z report.", "",
     "E_FAIL on models other than classes 8 and 9.", "Key in Z.", "PrintZeroZReport()"},
    // Legacy members with no IKorvel5 member of their name.
    {"InitEx",
     "As Init, with the manager on another host: the legacy object creates its "
     "device object there.",
     "1 attached, 0 not.", "", "",
     R"(InitEx(3, "Іванова", "0000000000", 0, "Моя каса", "till-2"))"},
};

// Legacy member -> the IKorvel5 member it forwards to, where the names differ.
struct LegacyName {
    // The name as the legacy interface spells it; Korvel5Name searches by this field with an
    // exact, case-sensitive comparison.
    std::string_view legacy;
    // Must be the name of a row in kMembers. With any other text the legacy member loses its
    // documentation, as ByName then returns null.
    std::string_view korvel5;
};

// No rule derives one name from the other: some entries gain "Get" or "Set", CheckSumm also loses
// a letter, and ReportModePassword becomes SetReportsModePassword, so each pair is written out. A
// legacy member missing here is looked up under its own name. That is right for names common to
// both interfaces, and for InitEx, which has its own row in kMembers. A renamed member left out
// would silently end up without documentation.
constexpr LegacyName kLegacyNames[] = {
    {"CheckSumm", "GetCheckSum"},
    {"CheckOnSaleTaxes", "GetCheckOnSaleTaxes"},
    {"CheckReturnSumm", "GetCheckReturnSum"},
    {"CheckReturnOnSaleTaxes", "GetCheckReturnOnSaleTaxes"},
    {"SetOnSaleTaxes", "SetOnSaleTaxesPrintMode"},
    {"ShowStatusDialogs", "SetShowPrinterStatus"},
    {"ShowErrorMessages", "SetShowErrorMessages"},
    {"LastErrorMessage", "GetLastErrorMessage"},
    {"RegistrationModePassword", "SetRegistrationModePassword"},
    {"ReportModePassword", "SetReportsModePassword"},
    {"ProgrammingModePassword", "SetProgrammingModePassword"},
    {"LastErrorCode", "GetLastErrorCode"},
    {"LastLineTaxes", "GetLastLineTaxes"},
};

// Ties a result kind to the text about its status codes. The codes follow from the kind of result
// and not from the single member, so the text is kept once per kind, and a member's own exceptions
// stand in its kMembers row.
struct KindStatuses {
    // The search key, compared with the result kind that the member table gives the member.
    ResultKind kind;
    // The general text for the kind. It is shown for IKorvel5 members only, as the legacy
    // interface has one text for all its members.
    std::string_view statuses;
};

// The kinds differ in how failure shows, which a client must know before it trusts a value. With
// Amount, a negative value comes with E_FAIL. With Total, the status is S_OK even then, so
// CloseCheckEx giving -1 can be told only by the sign. With Text, an empty text is itself the
// failure, while AnyText allows it with S_OK. A new result kind needs a row here, or Statuses
// returns an empty view for it.
constexpr KindStatuses kKindStatuses[] = {
    {ResultKind::Flag, "S_OK done; E_FAIL refused or not attached (GetLastErrorCode says why)."},
    {ResultKind::Flag32, "S_OK done; E_FAIL refused or not attached (GetLastErrorCode says why)."},
    {ResultKind::Amount, "S_OK with the value; E_FAIL with a negative value, or not attached."},
    {ResultKind::Total, "S_OK, also on failure: a negative value is the failure."},
    {ResultKind::Text,
     "S_OK with the text; E_FAIL when the text would be empty (no answer, "
     "device error) or not attached; E_OUTOFMEMORY."},
    {ResultKind::AnyText, "S_OK, the text possibly empty; E_FAIL when not attached."},
    {ResultKind::Field, "S_OK; E_FAIL when not attached."},
    {ResultKind::None, "S_OK; E_FAIL when not attached (Init, GetPortNumber and Done excepted)."},
    {ResultKind::Special, "As written for the member."},
};

// Holds what is true for the interface as a whole, so that the member rows need not repeat it. It
// sends the reader to GetLastErrorCode and GetLastErrorMessage because E_FAIL alone does not tell
// one refusal from another.
constexpr std::string_view kKorvel5Note =
    "Every member answers a status code (S_OK, E_FAIL, ...) and, where it has one, an out "
    "value. Money is in kopecks (hundredths of the currency unit). A device refusal is "
    "E_FAIL; GetLastErrorCode and GetLastErrorMessage tell why.";
// Needed because legacy members share the kMembers rows, which are written in terms of status
// codes. This note tells the reader how to translate them: where a row says E_FAIL, the legacy
// caller sees 0, an empty text or, for GetPrinterKeyPosition, -1.
constexpr std::string_view kLegacyNote =
    "Members answer plain values instead of status codes: 1 or 0 for success or failure, the "
    "value or text on success, 0 or an empty text on failure (GetPrinterKeyPosition -1). A "
    "property is read with no argument and written with one. Units and meanings are those of "
    "the IKorvel5 member of the same name.";
// Replaces the texts of kKindStatuses for every legacy member, whatever its result kind.
constexpr std::string_view kLegacyStatuses =
    "No status codes: 1 / the value on success, 0 / an empty text on failure.";

// Finds a member's row by its exact name, and gives null when there is none. The name must be an
// IKorvel5 one or that of a row added for a legacy member, such as InitEx; translating other
// legacy names is left to the caller.
const MemberDoc* ByName(std::string_view name) {
    // A plain linear search: the rows stand in reading order and not sorted by name, so a binary
    // search would miss entries. If two rows had the same name, the first would win.
    const auto* it = std::find_if(std::begin(kMembers), std::end(kMembers),
                                  [&](const MemberDoc& d) { return d.name == name; });
    // The end position points past the last row and must not be read, so it is turned into null. A
    // found pointer refers to the constant table itself and stays valid as long as the program
    // runs.
    return it == std::end(kMembers) ? nullptr : it;
}

// Translates a legacy name to the name its documentation is kept under: LastErrorCode becomes
// GetLastErrorCode, while FiscalLine comes back as it is. In the second case the result is a view
// of the caller's own characters, not of a table, so it must not outlive the argument.
std::string_view Korvel5Name(std::string_view legacy) {
    for (const LegacyName& entry : kLegacyNames) {
        if (entry.legacy == legacy) {
            return entry.korvel5;
        }
    }
    // Not an error: most legacy members have the same name in both interfaces, and only the
    // differing ones are listed. An unknown name passes through as well and is then not found by
    // ByName.
    return legacy;
}

// Tells the interfaces apart by the address of the description, not by its content. Callers must
// therefore pass the very object that MemberTable::Application() refers to. A copy of it would
// count as IKorvel5: its renamed members would not be found, and its status texts would be the
// wrong ones. Whatever is not the legacy description is treated as IKorvel5.
bool IsLegacy(const InterfaceInfo& itf) {
    return &itf == &MemberTable::Application();
}

}  // namespace

// Gives the row for a member of either interface, or null when it has none. For a renamed legacy
// member, the row carries the IKorvel5 name and example: asking for CheckSumm gives the row named
// GetCheckSum with the example "GetCheckSum()". A caller that shows the legacy name must take it
// from the member and not from the row.
const MemberDoc* MemberDocs::For(const InterfaceInfo& itf, const MemberInfo& member) {
    // The translation is limited to legacy members, so that an IKorvel5 name is never replaced
    // even if it also occurs on the legacy side of kLegacyNames.
    return ByName(IsLegacy(itf) ? Korvel5Name(member.name) : member.name);
}

// Finds the row for one parameter: the one written for this member if there is one, otherwise the
// general one, otherwise null. Unlike the lookup of members, it does not translate legacy names. A
// row for one legacy member must thus use the legacy spelling, as the row for "On" of
// SetOnSaleTaxes does, and a row under a shared name such as CloseCheck serves both interfaces.
const ParamDoc* MemberDocs::For(const MemberInfo& member, const ParamInfo& param) {
    // The fallback, kept aside while the search goes on for a row that fits better.
    const ParamDoc* general = nullptr;
    for (const ParamDoc& doc : kParams) {
        if (doc.name != param.name) {
            continue;
        }
        // A row for this very member cannot be bettered, so the search ends here, whether or not a
        // general row was seen before. For TimeoutInMilliseconds of
        // LowGetNextPendingPrinterMessage, the general row comes first and is remembered, then the
        // next row matches the member and is returned instead.
        if (doc.member == member.name) {
            return &doc;
        }
        // Only noted and not returned, because the row for the member often stands further down:
        // returning here would give CloseCheck the general CheckSum text instead of its own. The
        // null test keeps the first general row when there are several. A row for some other
        // member meets neither condition and is passed over.
        if (doc.member.empty() && general == nullptr) {
            general = &doc;
        }
    }
    // Reached when no row names this member. For CheckSum of GetCheckSum this is the general row;
    // for a parameter name without a usable row it is still null, which the caller must be ready
    // for.
    return general;
}

// Gives the status text that applies to the member's kind of result. It is the general part only;
// what is special to a member, such as CONTEXT_E_SYNCH_TIMEOUT of LockPrinter, stands in the row
// that For returns, so the two are read together.
std::string_view MemberDocs::Statuses(const InterfaceInfo& itf, const MemberInfo& member) {
    // Comes before the search by kind, because a legacy member has a result kind too and would
    // otherwise be given status codes that its callers never see.
    if (IsLegacy(itf)) {
        return kLegacyStatuses;
    }
    for (const KindStatuses& entry : kKindStatuses) {
        if (entry.kind == member.result) {
            return entry.statuses;
        }
    }
    // A kind without a row yields an empty view, which a caller can print as it is.
    return {};
}

// Introduces the interface as a whole and goes by the same address test as the lookups, so the
// note and the status texts always speak of the same interface.
std::string_view MemberDocs::InterfaceNote(const InterfaceInfo& itf) {
    return IsLegacy(itf) ? kLegacyNote : kKorvel5Note;
}

// Gives the rows in table order without copying them; the span stays valid for the life of the
// program. It is not an exact list of IKorvel5 members, since InitEx, which only the legacy
// interface has, is among the rows. Code that pairs each row with an IKorvel5 member must allow
// for that.
std::span<const MemberDoc> MemberDocs::All() {
    return kMembers;
}

// Takes what stands before the first parenthesis: "LockPrinter(5000)" gives "LockPrinter". With no
// parenthesis, find returns npos and substr then keeps the whole text. The result is a view into
// the argument and is valid only as long as that text is.
std::string_view MemberDocs::ExampleMember(std::string_view example) {
    return example.substr(0, example.find('('));
}

// Turns the arguments of an example into the text of an array: "Feed(3)" gives "[3]" and
// "XReport()" gives "[]". Nothing is converted, so the examples have to write numbers and
// double-quoted texts in a form that is already valid inside a JSON array.
std::string MemberDocs::ExampleArgs(std::string_view example) {
    const std::size_t open = example.find('(');
    // Searched from the end, so that a closing parenthesis inside a quoted text does not cut the
    // arguments short.
    const std::size_t close = example.rfind(')');
    // Without a pair in the right order there are no arguments to take. The length computed below
    // would then be meaningless, and with close before open the unsigned subtraction would wrap to
    // a huge number. Such a text gets the same answer as a call without arguments.
    if (open == std::string_view::npos || close == std::string_view::npos || close < open) {
        return "[]";
    }
    // The length leaves out both parentheses: in "Feed(3)" open is 4 and close is 6, so 6 - 4 - 1
    // = 1 character is taken, from position 5. The piece is copied into a std::string first
    // because + does not join a character literal and a string_view.
    return "[" + std::string(example.substr(open + 1, close - open - 1)) + "]";
}

// Counts arguments by the commas between them, skipping commas inside quoted texts:
// CloseCheckEx(5000, 3700, 0, 0) has three and gives 4, while SetReturnCheckNumberStr("1234,
// 1240") gives 1. It works on the output of ExampleArgs, so both functions agree on where the
// arguments begin and end.
std::size_t MemberDocs::ExampleArgCount(std::string_view example) {
    const std::string args = ExampleArgs(example);
    // The count below starts at 1, so a call without arguments has to be settled first. The
    // comparison is exact: the examples must write "()" with no blank between the parentheses, or
    // the blank would count as an argument.
    if (args == "[]") {
        return 0;
    }
    // There is one argument more than there are separating commas.
    std::size_t count = 1;
    bool inText = false;
    // Going byte by byte is enough for the Ukrainian texts: in UTF-8, no byte of a multi-byte
    // character equals a quote or a comma.
    for (const char c : args) {
        // Each quote flips the state, with no regard for a backslash before it. Example texts must
        // therefore hold no escaped quotes, which would turn inside and outside around for the
        // rest of the line.
        inText = c == '"' ? !inText : inText;
        // Counts a comma only outside a text. In LongName("Молоко пастеризоване 2,5% 900 г") the
        // comma of 2,5% comes while inText is true, so the count stays at 1.
        count += !inText && c == ',' ? 1 : 0;
    }
    return count;
}

}  // namespace kv5
