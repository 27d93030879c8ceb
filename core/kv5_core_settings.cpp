// Settings that shape the printed check: its head and bottom lines, groups of goods, taxes,
// barcodes and the way the device prints. Every setting lives in the device; the engine
// only builds the command and waits for READY. Groups of goods, barcodes, extra bottom
// lines, cancelling a line and the discount, paper and tax print modes exist only on the
// models with the extended commands; the others do not know them, so nothing is sent.

#include <cstddef>

#include "kv5_core.h"
#include "number_format.h"

namespace kv5 {

namespace {

// Also what SendAndAwaitReady returns when the send fails or the device refuses, so the caller
// cannot tell an unsupported model from a refused command by the result.
constexpr std::int16_t kRefused = 0;

// These widths count bytes, so they match characters only while the text is in a single-byte code
// page.
constexpr std::size_t kDeptAliasWidth = 5;
constexpr std::size_t kCurrencyWidth = 3;
constexpr std::size_t kGroupNameWidth = 21;
constexpr std::size_t kTotalsNameWidth = 22;
constexpr std::size_t kBottomLineExWidth = 43;
// A barcode shorter than the minimum gains leading zeros, and one longer than the maximum loses
// its tail.
constexpr std::size_t kBarcodeMinWidth = 4;
constexpr std::size_t kBarcodeMaxWidth = 17;

constexpr long kLastLineDigit = 9;
constexpr long kLastPrintMode = 3;
constexpr long kLastMessagesMode = 3;
constexpr long kFirstTax = 1;
constexpr long kLastTax = 6;
// Windows-1251 'А': the taxes are lettered А, Б, В, ... from index 1.
constexpr unsigned char kFirstTaxLetter = 0xC0;

// Position 0 is valid even for an empty string, so this never throws; a text shorter than the
// width comes back unchanged.
std::string Cut(const std::string& text, std::size_t width) {
    return text.substr(0, width);
}

// Names fill their field; a longer name goes out whole.
std::string PadRight(const std::string& text, std::size_t width) {
    // The size is compared first because the subtraction is unsigned: for a longer text it would
    // wrap round to a huge count.
    return text.size() < width ? text + std::string(width - text.size(), ' ') : text;
}

// With width 4, "12" becomes "0012"; a text already that wide is left alone, so shortening is up
// to the caller.
std::string PadLeftWithZeros(const std::string& text, std::size_t width) {
    return text.size() < width ? std::string(width - text.size(), '0') + text : text;
}

// A one-digit field: anything outside 0..last is sent as 0.
char DigitOrZero(long value, long last) {
    return value >= 0 && value <= last ? static_cast<char>('0' + value) : '0';
}

// Any non-zero value counts as set, so -1 gives '1' here, while DigitOrZero would turn it into
// '0'.
char Flag(long value) {
    return value != 0 ? '1' : '0';
}

// TaxLetter does no check of its own, so an index has to pass here first.
bool IsTaxIndex(long index) {
    return index >= kFirstTax && index <= kLastTax;
}

// Index 1 gives 0xC0 and index 3 gives 0xC0 + 2 = 0xC2, the letter В.
char TaxLetter(long index) {
    return static_cast<char>(kFirstTaxLetter + (index - kFirstTax));
}

std::string BottomLineExCommand(long lineIndex, long printOnJornal, long printMode,
                                const std::string& text) {
    std::string command = "BOTm";
    if (lineIndex < 0) {
        return command;
    }
    command += DigitOrZero(lineIndex, kLastLineDigit);
    if (text.empty()) {
        return command;
    }
    command += Flag(printOnJornal);
    command += DigitOrZero(printMode, kLastPrintMode);
    return command + Cut(text, kBottomLineExWidth);
}

// Shared by the two commands that carry this pair of names. Padding the first name to 22 bytes
// puts the second at a fixed place, and an empty name still fills its field with blanks.
std::string TotalsNamesCommand(const char* mnemonic, const std::string& discountTotalsName,
                               const std::string& upcountTotalsName) {
    return mnemonic + PadRight(discountTotalsName, kTotalsNameWidth) +
           PadRight(upcountTotalsName, kTotalsNameWidth);
}

std::string BarcodeCommand(long placeBelowFiscalPart, long printOnJornal,
                           const std::string& barcode) {
    return "PCOD" + NumberFormat::PadNumber(placeBelowFiscalPart, 1) +
           NumberFormat::PadNumber(printOnJornal, 1) + "0" +
           Cut(PadLeftWithZeros(barcode, kBarcodeMinWidth), kBarcodeMaxWidth);
}

}  // namespace

// As with every setter here that sends, 1 means the device did not refuse: WaitForReadyMsg also
// returns 1 after a time-out, having recorded the lost connection as the last error.
std::int16_t CKV5Core::SetDeptAlias(const std::string& alias) {
    log_.LogTrace("SetDeptAlias(Alias = %s)", alias.c_str());
    return SendAndAwaitReady("DEPT" + Cut(alias, kDeptAliasWidth));
}

// The width comes from the connected model's capabilities, not from a constant, so the same text
// may be cut at different places on different models.
std::int16_t CKV5Core::SetCheckHeadLine(const std::string& text) {
    log_.LogTrace("SetCheckHeadLine(Text = %s)", text.c_str());
    return SendAndAwaitReady("HEAD" + Cut(text, caps_.headLineWidth));
}

// Shares the head line's width limit. The mnemonic differs from that of SetCheckBottomLineEx only
// in the case of its last letter, so the case must be kept.
std::int16_t CKV5Core::SetCheckBottomLine(const std::string& text) {
    log_.LogTrace("SetCheckBottomLine(Text = %s)", text.c_str());
    return SendAndAwaitReady("BOTM" + Cut(text, caps_.headLineWidth));
}

std::int16_t CKV5Core::SetCheckBottomLineEx(long lineIndex, long printOnJornal, long printMode,
                                            const std::string& text) {
    log_.LogTrace(
        "SetCheckBottomLineEx(LineIndex = %ld, PrintOnJornal = %ld, PrintMode = %ld, Text = %s)",
        lineIndex, printOnJornal, printMode, text.c_str());
    if (!caps_.extendedCommands) {
        return kRefused;
    }
    return SendAndAwaitReady(BottomLineExCommand(lineIndex, printOnJornal, printMode, text));
}

std::int16_t CKV5Core::SetLinePrintingOn() {
    log_.LogTrace("SetLinePrintingOn()");
    if (!caps_.extendedCommands) {
        return kRefused;
    }
    return SendAndAwaitReady("STFL");
}

std::int16_t CKV5Core::SetDiscountPrintMode(long mode) {
    log_.LogTrace("SetDiscountPrintMode(Mode = %ld)", mode);
    if (!caps_.extendedCommands) {
        return kRefused;
    }
    return SendAndAwaitReady("NPDI" + NumberFormat::PadNumber(mode, 1));
}

std::int16_t CKV5Core::SetContinousPaperPrintMode(long mode) {
    log_.LogTrace("SetContinousPaperPrintMode(Mode = %ld)", mode);
    if (!caps_.extendedCommands) {
        return kRefused;
    }
    return SendAndAwaitReady("NCDC" + NumberFormat::PadNumber(mode, 1));
}

// The name is the last field of the command, so it is cut to its width but needs no padding.
std::int16_t CKV5Core::OpenGoodsGroup(const std::string& groupName) {
    log_.LogTrace("OpenGoodsGroup(szGroupName = %s)", groupName.c_str());
    if (!caps_.extendedCommands) {
        return kRefused;
    }
    return SendAndAwaitReady("GRBG" + Cut(groupName, kGroupNameWidth));
}

// Sends the same two padded fields as SetDiscountUpcountTotalsName; only the mnemonic differs.
std::int16_t CKV5Core::CloseGoodsGroup(const std::string& discountTotalsName,
                                       const std::string& upcountTotalsName) {
    log_.LogTrace("CloseGoodsGroup(szDiscountTotalsName = %s, szUpcountTotalsName = %s",
                  discountTotalsName.c_str(), upcountTotalsName.c_str());
    if (!caps_.extendedCommands) {
        return kRefused;
    }
    return SendAndAwaitReady(TotalsNamesCommand("GREN", discountTotalsName, upcountTotalsName));
}

std::int16_t CKV5Core::SetCurrentCurrency(const std::string& currencyName) {
    log_.LogTrace("SetCurrentCurrency(szCurrencyName = %s", currencyName.c_str());
    return SendAndAwaitReady("SENC" + Cut(currencyName, kCurrencyWidth));
}

std::int16_t CKV5Core::Storn() {
    log_.LogTrace("Storn()");
    if (!caps_.extendedCommands) {
        return kRefused;
    }
    return SendAndAwaitReady("STRN");
}

std::int16_t CKV5Core::SetDiscountUpcountTotalsName(const std::string& discountTotalsName,
                                                    const std::string& upcountTotalsName) {
    log_.LogTrace(
        "SetDiscountUpcountTotalsName(szDiscountTotalsName = %s, szUpcountTotalsName = %s)",
        discountTotalsName.c_str(), upcountTotalsName.c_str());
    if (!caps_.extendedCommands) {
        return kRefused;
    }
    return SendAndAwaitReady(TotalsNamesCommand("ZDNM", discountTotalsName, upcountTotalsName));
}

// Bad indexes are refused before anything is sent, not replaced by a default as the digit fields
// are: both must lie in 1..6 and differ. Taxes 1 and 3 send "NLPR" followed by the bytes 0xC0 and
// 0xC2.
std::int16_t CKV5Core::SetDoubledTaxCalcMode(long tax1Index, long tax2Index) {
    log_.LogTrace("SetDoubledTaxCalcMode(Tax1Index = %ld, Tax2Index = %ld)", tax1Index, tax2Index);
    if (!caps_.extendedCommands || !IsTaxIndex(tax1Index) || !IsTaxIndex(tax2Index) ||
        tax1Index == tax2Index) {
        return kRefused;
    }
    // The std::string is needed: adding a char to a literal would move the pointer instead of
    // appending the letter.
    return SendAndAwaitReady(std::string("NLPR") + TaxLetter(tax1Index) + TaxLetter(tax2Index));
}

std::int16_t CKV5Core::PrintBarcode(long barcodeType, long placeBelowFiscalPart, long printOnJornal,
                                    const std::string& barcode) {
    log_.LogTrace(
        "PrintBarcode(BarcodeType = %ld, PlaceBelowFiscalPart = %ld, PrintOnJornal = %ld, "
        "szBarcode = %s)",
        barcodeType, placeBelowFiscalPart, printOnJornal, barcode.c_str());
    if (!caps_.extendedCommands) {
        return kRefused;
    }
    return SendAndAwaitReady(BarcodeCommand(placeBelowFiscalPart, printOnJornal, barcode));
}

// Off is told by leaving the digit out, unlike SetPrintingDoubleWidth, which sends an explicit 0.
std::int16_t CKV5Core::SetOnSaleTaxes(std::int16_t on) {
    log_.LogTrace("SetOnSaleTaxes(On = %d)", on);
    return SendAndAwaitReady(on != 0 ? "PPOD1" : "PPOD");
}

std::int16_t CKV5Core::SetPrintingDoubleWidth(std::int16_t doubleWidth) {
    log_.LogTrace("SetPrintingDoubleWidth(DoubleWidth = %d)", doubleWidth);
    return SendAndAwaitReady(doubleWidth != 0 ? "DSTR1" : "DSTR0");
}

// A mode outside 0..3 is sent as 0, so 5 gives "TMOD0".
std::int16_t CKV5Core::CheckMessagesMode(std::int16_t mode) {
    log_.LogTrace("CheckMessagesMode(Mode = %d)", mode);
    // The device takes no mode change in the middle of a check.
    if (checkOpen_) {
        // Calling this during a sale therefore gives up the open check. The result of the abort is
        // not looked at, and the mode command follows either way.
        AbortCheck();
    }
    return SendAndAwaitReady(std::string("TMOD") + DigitOrZero(mode, kLastMessagesMode));
}

}  // namespace kv5
