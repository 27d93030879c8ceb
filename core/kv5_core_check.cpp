// The check: open it for a department, sell and return lines with taxes, discounts,
// articles and long names, close it with the payment split or cancel it. The engine keeps
// a running account of the check so that a client can ask the amount due before paying
// and so that the closing command carries the right totals.

#include <cstdio>
#include <cstdlib>
#include <map>

#include "code_page.h"
#include "device_error_table.h"
#include "kv5_core.h"
#include "number_format.h"
#include "reply_text.h"
#include "string_table.h"
#include "tax_math.h"

namespace kv5 {

namespace {

constexpr unsigned kOpeningCheck = 3000;
constexpr unsigned kPrintingCheck = 3002;
constexpr unsigned kClosingCheck = 3003;
constexpr unsigned kCancellingCheck = 3004;
constexpr unsigned kTooBigQuantity = 3013;
constexpr unsigned kInvalidTax = 2043;
constexpr unsigned kNumberOverflow = 2019;
constexpr unsigned kShortPayment = 3014;
constexpr unsigned kNegativeDiscount = 3018;
constexpr unsigned kLineUnknown = 3025;
constexpr unsigned kCheckResultTemplate = 5010;
constexpr int kRates = 8;
// The device takes its own figure for a line's added tax when ours differs by less than
// this; a line is refused when the account would come this close to 32 bits per tax kind,
// so that the device's figure can never carry it over.
constexpr std::int64_t kDeviceRounding = 3;
constexpr std::int64_t kAccountMargin = 4 * kDeviceRounding;

std::string Cut(const std::string& text, std::size_t width) {
    return text.substr(0, std::min(text.size(), width));
}

std::string PadRight(std::string text, std::size_t width) {
    text.resize(std::max(text.size(), width), ' ');
    return text;
}

std::string Trim(const std::string& text) {
    const char* blanks = " \t\r\n\v\f";
    const std::size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// The Cyrillic capital letter of a tax rate: А for 1 ... З for 8, in Windows-1251.
char TaxLetter(int rate) {
    return static_cast<char>(0xC0 + rate - 1);
}

// A decimal number at the start of the text: blanks skipped, optional sign, digits.
std::int64_t LeadingNumber(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ') {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        negative = text[i] == '-';
        ++i;
    }
    std::int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        if (value > (INT64_MAX - 9) / 10) {
            break;  // more digits than any register holds
        }
        value = value * 10 + (text[i] - '0');
    }
    return negative ? -value : value;
}

// The few texts of this file that are written in the source, in the engine's code page.
const std::string& QuantityWord() {
    static const std::string text = CodePage::Utf8ToWin1251("Кол-во: ");
    return text;
}
const std::string& PriceWord() {
    static const std::string text = CodePage::Utf8ToWin1251("Цена: ");
    return text;
}
const std::string& SumWord() {
    static const std::string text = CodePage::Utf8ToWin1251("Сумма: ");
    return text;
}

bool FitsField(std::int64_t value) {
    // A nine-character number field: nine digits, or a sign and eight.
    return value <= 999999999 && value >= -99999999;
}

bool FitsAccount(std::int64_t value, std::int64_t margin) {
    return value <= INT32_MAX - margin && value >= INT32_MIN + margin;
}

}  // namespace

std::int64_t CKV5Core::RateDigits(int rate) const {
    return LeadingNumber(printerInfo_.TaxRates[static_cast<std::size_t>(rate - 1)].RateDigits);
}

char CKV5Core::RateType(int rate) const {
    return printerInfo_.TaxRates[static_cast<std::size_t>(rate - 1)].Type;
}

void CKV5Core::ShowStatusMessage(unsigned messageId) {
    status_ = {MessageText(messageId), {}, {}};
    RefreshStatus();
}

bool CKV5Core::AwaitReady(int timeoutMs, const std::function<void(std::string_view)>& other) {
    const auto readyOrOther = [&other](std::string_view text) {
        const Reply reply = ReadyOrError(text);
        if (reply == Reply::Other && other) {
            other(text);
        }
        return reply;
    };
    const WaitEnd end = AwaitReply(timeoutMs, readyOrOther);
    if (end == WaitEnd::TimedOut) {
        RecordTimeout(true);
    }
    return end == WaitEnd::Ready;
}

// --- opening

std::int16_t CKV5Core::OpenCheck(const std::string& departmentName) {
    log_.LogTrace("OpenCheck(%s)", departmentName.c_str());
    returnCheck_ = false;
    return OpenCheckCommon(departmentName);
}

std::int16_t CKV5Core::OpenReturnCheck(const std::string& departmentName) {
    log_.LogTrace("OpenReturnCheck(%s)", departmentName.c_str());
    returnCheck_ = true;
    return OpenCheckCommon(departmentName);
}

std::int16_t CKV5Core::OpenCheckCommon(const std::string& departmentName) {
    lastErrorMessage_.clear();
    lastErrorCode_.clear();
    if (checkOpen_) {
        AbortCheck();
    }
    if (!CheckPendingErrors()) {
        return 0;
    }
    if (caps_.switchesWorkingModes) {
        ActivatePrinterMode(1);
    }
    const std::string department = Cut(departmentName, caps_.departmentWidth);
    std::string refusal;
    Opening opening = SendOpening(department, true, refusal);
    // Refused as out of order: the device may hold a check the engine never heard of. Once
    // that is cancelled, the opening is tried once more; otherwise the refusal stands.
    if (opening == Opening::Refused) {
        opening = CancelLeftOpenCheck(lastCheckNumber_) ? SendOpening(department, false, refusal)
                                                        : Opening::Failed;
        if (opening == Opening::Failed && !refusal.empty()) {
            HandleDeviceError(refusal);
        }
    }
    if (opening != Opening::Opened) {
        CloseStatusWindow();
        return 0;
    }
    account_ = CheckAccount{};
    checkOpen_ = true;
    checkResult_.clear();
    checkResultXml_.clear();
    return 1;
}

CKV5Core::Opening CKV5Core::SendOpening(const std::string& department, bool refusalKept,
                                        std::string& refusal) {
    CloseStatusWindow();
    if (showStatusDialogs_) {
        statusOpen_ = true;
        status_ = {MessageText(kOpeningCheck) + department, {}, {}};
        RefreshStatus();
    }
    refusal.clear();
    const bool sent = SendToPrinter("PREP" + department);
    if (sent && caps_.pausesAroundChecks) {
        Pause(settings_.timings.familyZeroOpenPause);
    }
    const auto openingReply = [refusalKept](std::string_view text) {
        return refusalKept && ReplyText::Contains(text, "SOFTPROTOC") ? Reply::Answer
                                                                      : ReadyOrError(text);
    };
    const WaitEnd end = sent ? AwaitReply(settings_.timings.openCheck, openingReply,
                                          ErrorReplies::Recorded, &refusal)
                             : WaitEnd::Failed;
    if (end == WaitEnd::TimedOut) {
        RecordTimeout(true);
    }
    return end == WaitEnd::Ready    ? Opening::Opened
           : end == WaitEnd::Answer ? Opening::Refused
                                    : Opening::Failed;
}

// --- simple check commands

std::int16_t CKV5Core::SetReturnCheckNumber(long checkNumber) {
    log_.LogTrace("SetReturnCheckNumber(CheckNumber = %ld)", checkNumber);
    return SendAndAwaitReady("BCHN" + std::to_string(checkNumber));
}

std::int16_t CKV5Core::SetReturnCheckNumberStr(const std::string& numbers) {
    log_.LogTrace("SetReturnCheckNumberStr(Numbers = %s)", numbers.c_str());
    return SendAndAwaitReady("BCHN" + Cut(numbers, 86));
}

std::int16_t CKV5Core::SetCurrentCheckDirection(std::int16_t direction) {
    log_.LogTrace("SetCurrentCheckDirection(%d)", direction);
    if (!checkOpen_) {
        return 0;
    }
    returnCheck_ = true;
    return 1;
}

std::int16_t CKV5Core::ClearFreeTextLines() {
    log_.LogTrace("ClearFreeTextLines()");
    return SendAndAwaitReady("CTXT");
}

std::int16_t CKV5Core::FreeTextLine(std::int16_t placeBeforeFiscalPart, std::int16_t printOnJornal,
                                    std::int16_t doubleStrike, const std::string& text) {
    log_.LogTrace(
        "FreeTextLine(PlaceBeforeFiscalPart = %d, PrintOnJornal = %d, DoubleStrike = %d, Text = "
        "%s)",
        placeBeforeFiscalPart, printOnJornal, doubleStrike, text.c_str());
    if (!CheckPendingErrors()) {
        return 0;
    }
    std::string command = "TEXT";
    command += placeBeforeFiscalPart == 0 ? '1' : '0';
    command += printOnJornal != 0 ? '1' : '0';
    command += doubleStrike != 0 ? '1' : '0';
    command += Cut(text, caps_.freeTextWidth);
    return SendAndAwaitReady(command);
}

std::int16_t CKV5Core::LongName(const std::string& name) {
    log_.LogTrace("LongName(aName = %s)", name.c_str());
    if (!checkOpen_ || !CheckPendingErrors()) {
        return 0;
    }
    if (!SendToPrinter("FINF" + Cut(name, caps_.longNameWidth))) {
        return 0;
    }
    return AwaitReady(settings_.timings.reply) ? 1 : 0;
}

// --- fiscal lines

void CKV5Core::RefuseLine(unsigned messageId, std::string_view code) {
    SetLastError(messageId, code);
    ShowError(lastErrorMessage_);
    AbortCheck();
}

// A line whose answer does not end as it should (with its "FISC" reply, then READY) is
// judged by what did come. The device sends both only for a line it registered, and a full
// copy buffer ("SOFTCOPY") is reported for a line it took, so any of them proves the line
// counted on the device: the engine counts it too, and the till, told the total, does not
// sell it again. Nothing at all leaves the line unknown: the device has no query for the
// lines of an open check, and a total kept on a guess would make the closing's sums differ
// from the device's, which refuses the check at the end of the sale.
CKV5Core::LineOutcome CKV5Core::AwaitFiscalLine() {
    bool lineAccepted = false;  // the "FISC" reply came: the READY after it ends the wait
    bool taken = false;         // something came that the device sends only for a taken line
    const auto lineReply = [this, &lineAccepted, &taken](std::string_view text) {
        if (ReplyText::Contains(text, "SOFTCOPY")) {
            taken = true;
            return Reply::Other;  // the copy buffer is full; the line itself was taken
        }
        if (DeviceErrorTable::IsErrorReply(text)) {
            return ErrorReply(text);
        }
        if (ReplyText::Contains(text, "FISC")) {
            m_lLineTaxes = static_cast<long>(LeadingNumber(text.substr(4)));
            lineAccepted = true;
            taken = true;
            return Reply::Other;
        }
        if (ReplyText::Contains(text, "READY")) {
            taken = true;
            return lineAccepted ? Reply::Ready : Reply::Other;
        }
        return Reply::Other;
    };
    switch (AwaitReply(settings_.timings.reply, lineReply)) {
        case WaitEnd::Ready:
            return LineOutcome::Registered;
        case WaitEnd::Failed:
        case WaitEnd::Answer:
            return LineOutcome::Failed;
        case WaitEnd::TimedOut:
            break;
    }
    if (!taken) {
        return LineOutcome::Unknown;
    }
    log_.LogTrace("FiscalLineEx: the line's answer ended early (%s); the device took the line",
                  lineAccepted ? "no READY after its FISC reply" : "no FISC reply");
    return LineOutcome::Registered;
}

void CKV5Core::GiveUpCheckAfterUnknownLine() {
    const bool cancelled = CancelCheck(false);
    if (!cancelled) {
        // The device may still hold the check: the next opening or connection asks it and
        // cancels what it finds. Until then the engine knows of no open check.
        log_.LogError("The check after a line without answer could not be cancelled");
    }
    ForgetCheck();
    SetLastError(kLineUnknown, "LINEUNKNOWN");
    log_.LogError(lastErrorMessage_);
    ShowError(lastErrorMessage_);
}

// What one line adds to the check, by tax kind; a rate named in both tax slots counts
// twice, once for each.
struct CKV5Core::LineFigures {
    std::int64_t sum = 0;
    std::int64_t included = 0;
    std::int64_t onSale = 0;
    std::int64_t winnings = 0;
    int tax1 = 0;
    int tax2 = 0;
};

CKV5Core::LineFigures CKV5Core::FiguresOf(std::int64_t lineSum, int tax1, int tax2) const {
    LineFigures line{lineSum, 0, 0, 0, tax1, tax2};
    for (const int rate : {tax1, tax2}) {
        if (rate < 1 || rate > kRates) {
            continue;
        }
        const std::int64_t digits = RateDigits(rate);
        switch (RateType(rate)) {
            case '0':
                line.included += TaxMath::IncludedTax(lineSum, digits);
                break;
            case '1':
                line.onSale += TaxMath::AddedTax(lineSum, digits);
                break;
            case '2':
                line.winnings += TaxMath::AddedTax(lineSum, digits);
                break;
            default:
                break;
        }
    }
    return line;
}

bool CKV5Core::AddLine(CheckAccount& account, const LineFigures& line, std::int64_t margin) const {
    CheckAccount next = account;
    bool fits = true;
    const auto add = [&fits, margin](std::int32_t& field, std::int64_t value) {
        const std::int64_t sum = std::int64_t{field} + value;
        fits = fits && FitsAccount(sum, margin);
        field = static_cast<std::int32_t>(fits ? sum : field);
    };
    const bool back = returnCheck_;
    add(back ? next.CheckReturnSum : next.CheckSum, line.sum);
    add(back ? next.CheckReturnIncludedTaxes : next.CheckIncludedTaxes, line.included);
    add(back ? next.CheckReturnOnSaleTaxes : next.CheckOnSaleTaxes, line.onSale);
    add(back ? next.CheckReturnSaleIncludedTaxes : next.CheckSaleIncludedTaxes, line.winnings);
    for (const int rate : {line.tax1, line.tax2}) {
        if (rate >= 1 && rate <= kRates) {
            add(next.TaxBases[static_cast<std::size_t>((back ? 8 : 0) + rate - 1)], line.sum);
        }
    }
    // The amount due, both as the lines add up and as the closing will work it out per rate.
    const ClosingTaxes closing = ClosingTaxesOf(next);
    CheckAccount closed = next;
    fits = fits && FitsAccount(next.WideTotal(), margin) && FitsAccount(closing.onSale, margin) &&
           FitsAccount(closing.returnOnSale, margin) && FitsAccount(closing.winnings, margin) &&
           FitsAccount(closing.returnWinnings, margin);
    if (fits) {
        ApplyClosingTaxes(closed, closing);
        fits = FitsAccount(closed.WideTotal(), margin);
    }
    if (fits) {
        account = next;
    }
    return fits;
}

long CKV5Core::FiscalLine(const std::string& name, long qty, long price, std::int16_t divided,
                          std::int16_t tax1, std::int16_t tax2, long article) {
    return FiscalLineEx(name, qty, price, divided, tax1, tax2, article, 0, "", 0);
}

long CKV5Core::FiscalLineEx(const std::string& name, long qty, long price, std::int16_t divided,
                            std::int16_t tax1, std::int16_t tax2, long article,
                            std::int16_t discountDirection, const std::string& discountName,
                            long discount) {
    log_.LogTrace(
        "FiscalLineEx(Name = %s, Qty = %ld, Price = %ld, Divided = %d, Tax1 = %d, Tax2 = %d, "
        "Article = %ld, DiscountDirection = %d, DiscountName = %s, Discount = %ld)",
        name.c_str(), qty, price, divided, tax1, tax2, article, discountDirection,
        discountName.c_str(), discount);
    if (!checkOpen_) {
        return -1;
    }
    if (!CheckPendingErrors()) {
        AbortCheck();
        return -1;
    }
    const bool longForm = articleMode_ == 2;
    const bool longArticles = longForm && caps_.longArticleLines;
    if (qty > (longArticles ? 999999 : 99999)) {
        RefuseLine(kTooBigQuantity, "TOOBIGQTY");
        return 0;
    }
    if (tax1 > caps_.highestTaxIndex || tax2 > caps_.highestTaxIndex) {
        RefuseLine(kInvalidTax, "INVALIDTAX");
        return 0;
    }
    // A negative amount would send no discount block, yet change the engine's account, and
    // the closing would then disagree with the device.
    if (discount < 0 && discountDirection >= 0) {
        RefuseLine(kNegativeDiscount, "NEGATIVEDISCOUNT");
        return 0;
    }
    const bool articleValid = article >= 1 && article <= printerInfo_.MaxArticles;
    if (articleValid && !longArticles && !NumberFormat::ArticleCodeIsUnique(article)) {
        RefuseLine(kAmbiguousArticle, "INVALIDARTICLE");
        return 0;
    }
    m_lLineTaxes = 0;
    const std::int64_t q = qty == 0 ? 1 : qty;
    const std::int64_t grossSum = divided == 0
                                      ? std::int64_t{price} * q
                                      : (std::int64_t{price} * 1000 * q + 500000) / 1000000;
    if (discountDirection == 0 && discount > grossSum) {
        discount = static_cast<long>(grossSum);
    }
    // The short form carries one tax block per rate: a rate named in both slots goes out
    // once and the device charges it once, so the account counts it once too. The long
    // form names both letters, and the device charges each.
    const int countedTax2 = !longForm && tax2 == tax1 ? 0 : tax2;
    const std::int64_t netSum = discountDirection == 0  ? grossSum - discount
                                : discountDirection > 0 ? grossSum + discount
                                                        : grossSum;
    // A sum wider than its field would go out as a malformed command; a line after which
    // the account (taxes on top included) leaves 32 bits would wrap it around. Both are
    // refused here, as the device refuses a sum it cannot hold.
    CheckAccount projected = account_;
    if (!FitsField(grossSum) ||
        !AddLine(projected, FiguresOf(netSum, tax1, countedTax2), kAccountMargin)) {
        RefuseLine(kNumberOverflow, "TOOBIGSUM");
        return 0;
    }

    const std::size_t nameWidth = longForm ? 24 : 12;
    const std::string trimmed = Trim(name);
    std::string remainder = trimmed.size() > nameWidth ? trimmed.substr(nameWidth) : std::string();
    const std::string goodsName = PadRight(Cut(trimmed, nameWidth), nameWidth);

    if (statusOpen_) {
        ShowLineStatus(goodsName, q, price, divided != 0);
    }

    // The command, field by field.
    std::string command =
        longArticles ? (returnCheck_ ? "BFCD" : "FICD") : (returnCheck_ ? "BFIS" : "FISC");
    command += goodsName;
    command += NumberFormat::PadNumber(grossSum, 9);
    command += NumberFormat::PadNumber(price, 9);
    command += NumberFormat::PadNumber(qty < 0 ? 0 : qty, longForm ? 6 : 5);
    command += divided == 0 ? '1' : '0';
    command += '0';
    if (longForm) {
        command += tax1 >= 1 ? TaxLetter(tax1) : '0';
        command += tax2 >= 1 ? TaxLetter(tax2) : '0';
    } else {
        for (int rate = 1; rate <= kRates; ++rate) {
            if (tax1 != rate && tax2 != rate) {
                command += "000000";
                continue;
            }
            // A rate the device never reported still fills its six characters, so the
            // fields after it stay where the device expects them.
            const char type = RateType(rate);
            command += TaxLetter(rate);
            command += type != '\0' ? type : '0';
            command += NumberFormat::PadNumber(RateDigits(rate), 4).substr(0, 4);
        }
    }
    if (longArticles) {
        command += articleValid ? NumberFormat::PadNumber(article, 9) : "000000000";
    } else {
        command += articleValid ? NumberFormat::FormatArticleCode(article, 4) : "0000";
    }
    const bool discountBlock = discountDirection >= 0 && discount >= 1;
    if (discountBlock) {
        command += discountDirection == 0 ? '-' : '+';
        command += PadRight(Cut(discountName, 13), 13);
        command += NumberFormat::PadNumber(discount, 9);
    }
    if (caps_.nameRestWidth != 0) {
        const std::size_t restWidth = longArticles ? caps_.longFormRestWidth : caps_.nameRestWidth;
        if (caps_.divisibleNameLines && divided != 0 && name.size() > 12) {
            // Divisible goods print their long name in 30-character lines after the
            // first line's name.
            remainder = Cut(remainder, 80);
            while ((remainder.size() + nameWidth) % 30 != 12) {
                remainder += ' ';
            }
            remainder = Cut(remainder, restWidth);
            if (!remainder.empty() && remainder.back() == ' ') {
                remainder.back() = '.';
            }
        }
        remainder = Cut(remainder, restWidth);
        if (!remainder.empty()) {
            if (!discountBlock) {
                command += std::string(23, '0');
            }
            command += remainder;
        }
    }

    if (!SendToPrinter(command)) {
        return -1;
    }
    switch (AwaitFiscalLine()) {
        case LineOutcome::Registered:
            break;
        case LineOutcome::Failed:
            return -1;
        case LineOutcome::Unknown:
            GiveUpCheckAfterUnknownLine();
            return -1;
    }

    LineFigures line = FiguresOf(netSum, tax1, countedTax2);
    // The device's own figure wins where ours differs only by rounding.
    if (m_lLineTaxes != 0) {
        if (std::llabs(line.onSale - m_lLineTaxes) < kDeviceRounding) {
            line.onSale = m_lLineTaxes;
        }
        if (std::llabs(line.winnings - m_lLineTaxes) < kDeviceRounding) {
            line.winnings = m_lLineTaxes;
        }
    } else {
        m_lLineTaxes = static_cast<long>(line.onSale - line.winnings);
    }
    // The margin kept before sending leaves room for the device's figure.
    if (!AddLine(account_, line, 0)) {
        log_.LogError("Check account overflow: the line is not counted");
    }

    if (statusOpen_) {
        status_.amount = SumWord() + NumberFormat::Money(CheckTotal());
        RefreshStatus();
    }
    messages_.Drain();
    const long result = m_lLineTaxes + static_cast<long>(netSum);
    log_.LogTrace("FiscalLineEx m_lLineTaxes = %ld, LineSumm = %ld, Result = %ld", m_lLineTaxes,
                  static_cast<long>(netSum), result);
    return result;
}

void CKV5Core::ShowLineStatus(const std::string& goodsName, std::int64_t q, long price,
                              bool divisible) {
    char goods[512];
    if (!divisible) {
        std::snprintf(goods, sizeof goods, "\"%s\" - %s%lld, %s%s", goodsName.c_str(),
                      QuantityWord().c_str(), static_cast<long long>(q), PriceWord().c_str(),
                      NumberFormat::Money(price).c_str());
    } else {
        std::snprintf(goods, sizeof goods, "\"%s\" - %s%lld.%03lld, %s%s", goodsName.c_str(),
                      QuantityWord().c_str(), static_cast<long long>(q / 1000),
                      static_cast<long long>(std::llabs(q % 1000)), PriceWord().c_str(),
                      NumberFormat::Money(price).c_str());
    }
    status_.operation = MessageText(kPrintingCheck);
    status_.goods = goods;
    RefreshStatus();
}

// --- closing and cancelling

CKV5Core::ClosingTaxes CKV5Core::ClosingTaxesOf(const CheckAccount& account) const {
    ClosingTaxes taxes;
    for (int rate = 1; rate <= kRates; ++rate) {
        const char type = RateType(rate);
        if (type != '1' && type != '2') {
            continue;
        }
        const std::int64_t digits = RateDigits(rate);
        const auto sale =
            TaxMath::RoundedTax(account.TaxBases[static_cast<std::size_t>(rate - 1)], digits);
        const auto back =
            TaxMath::RoundedTax(account.TaxBases[static_cast<std::size_t>(8 + rate - 1)], digits);
        if (type == '1') {
            taxes.onSale += sale;
            taxes.returnOnSale += back;
        } else {
            taxes.winnings += sale;
            taxes.returnWinnings += back;
        }
    }
    return taxes;
}

void CKV5Core::ApplyClosingTaxes(CheckAccount& account, const ClosingTaxes& taxes) {
    account.CheckOnSaleTaxes = static_cast<std::int32_t>(taxes.onSale);
    account.CheckReturnOnSaleTaxes = static_cast<std::int32_t>(taxes.returnOnSale);
    account.CheckSaleIncludedTaxes = static_cast<std::int32_t>(taxes.winnings);
    account.CheckReturnSaleIncludedTaxes = static_cast<std::int32_t>(taxes.returnWinnings);
}

void CKV5Core::RecomputeAddedTaxes(CheckAccount& account) const {
    ApplyClosingTaxes(account, ClosingTaxesOf(account));
}

void CKV5Core::StoreCheckResult(const std::string& reply) {
    // The new check's number leads the reply; without it the number is not known.
    if (reply.size() >= 4 + 10) {
        lastCheckNumber_ = static_cast<std::int32_t>(LeadingNumber(reply.substr(4, 10)));
    } else {
        lastCheckNumber_.reset();
    }
    std::string numbers[9];
    checkResult_.clear();
    for (std::size_t i = 0; i < 9; ++i) {
        const std::size_t at = 4 + 10 * i;
        const std::string_view field =
            at < reply.size() ? std::string_view(reply).substr(at, 10) : std::string_view();
        numbers[i] = std::to_string(LeadingNumber(field));
        checkResult_ += (i == 0 ? "" : ";") + numbers[i];
    }
    // The template comes from our own string table; its %s take the nine numbers in order.
    std::string xml;
    const std::string& form = StringTable::Text(kCheckResultTemplate);
    std::size_t next = 0;
    for (std::size_t i = 0; i < form.size(); ++i) {
        if (form.compare(i, 2, "%s") == 0 && next < 9) {
            xml += numbers[next++];
            ++i;
        } else {
            xml += form[i];
        }
    }
    checkResultXml_ = xml;
}

long CKV5Core::CloseCheckEx(long cash, long payCheck, long credit, long pack) {
    log_.LogTrace("CloseCheckEx(Cash = %ld, PayCheck = %ld, Credit = %ld, Pack = %ld)", cash,
                  payCheck, credit, pack);
    if (!checkOpen_) {
        return 0;
    }
    if (!CheckPendingErrors()) {
        AbortCheck();
        return 0;
    }
    if (!taxesPerLine_) {
        RecomputeAddedTaxes(account_);
    }
    const std::int64_t total = CheckTotal();
    auto paid = [&] { return std::int64_t{cash} + payCheck + credit + pack; };
    if (std::llabs(paid() - total) < 2) {
        cash = static_cast<long>(total - payCheck - credit - pack);
    }
    long result = -1;
    if (cash == 0 && payCheck == 0 && credit == 0 && pack == 0) {
        const auto bases = account_.TaxBases;
        account_ = CheckAccount{};
        account_.TaxBases = bases;
    } else if (paid() < total) {
        SetLastError(kShortPayment, "SHORTPAYMENT");
        if (showErrorMessages_) {
            ui_->MessageBox(lastErrorMessage_, UiIcon::Exclamation, UiButtons::Ok, true);
        }
        CloseStatusWindow();
        m_lLineTaxes = 0;
        log_.LogTrace("CloseCheckEx Result = %ld", result);
        return result;
    }
    if (statusOpen_) {
        ShowStatusMessage(kClosingCheck);
    }
    std::optional<DocumentsCounters> before;
    const bool sent =
        CountersBefore(DocumentKind::Check, before) &&
        SendToPrinter("COMP" + NumberFormat::PadNumber(account_.CheckSum, 10) +
                      NumberFormat::PadNumber(account_.CheckReturnSum, 10) +
                      NumberFormat::PadNumber(pack, 10) + NumberFormat::PadNumber(payCheck, 10) +
                      NumberFormat::PadNumber(credit, 10) +
                      NumberFormat::PadNumber(std::llabs(cash), 10));
    // The closing's reply comes only from a device that closed the check: after it, a lost
    // READY needs no look at the counters.
    bool closingReply = false;
    const auto readyOrResult = [this, &closingReply](std::string_view text) {
        const Reply reply = ReadyOrError(text);
        if (reply == Reply::Other && ReplyText::Contains(text, "COMP")) {
            StoreCheckResult(std::string(text));
            closingReply = true;
        }
        return reply;
    };
    const WaitEnd end = sent ? AwaitReply(settings_.timings.reply, readyOrResult) : WaitEnd::Failed;
    bool closed = end == WaitEnd::Ready;
    if (end == WaitEnd::TimedOut && closingReply) {
        RecordTimeout(false);
        closed = true;
    } else if (end == WaitEnd::TimedOut) {
        closed = MadeDespiteTimeout(DocumentKind::Check, before);
    }
    if (end == WaitEnd::Ready && !closingReply) {
        lastCheckNumber_.reset();  // a check was made, its number not told
    }
    if (closed) {
        result = static_cast<long>(total);
        checkOpen_ = false;
    }
    CloseStatusWindow();
    m_lLineTaxes = 0;
    log_.LogTrace("CloseCheckEx Result = %ld", result);
    return result;
}

long CKV5Core::CloseCheck() {
    log_.LogTrace("CloseCheck()");
    // Paid in cash, exactly the amount the closing will ask for: over several lines the
    // closing's rounding per rate can differ from the lines' by more than a kopeck, and the
    // engine must never refuse its own payment as short.
    CheckAccount closing = account_;
    if (!taxesPerLine_) {
        RecomputeAddedTaxes(closing);
    }
    return CloseCheckEx(closing.CheckTotal(), 0, 0, 0);
}

std::int16_t CKV5Core::AbortCheck() {
    log_.LogTrace("AbortCheck()");
    return CancelCheck(true) ? 1 : 0;
}

void CKV5Core::ForgetCheck() {
    checkOpen_ = false;
    account_ = CheckAccount{};
    m_lLineTaxes = 0;
}

bool CKV5Core::CancelCheck(bool timeoutShown) {
    if (statusOpen_) {
        ShowStatusMessage(kCancellingCheck);
    }
    if (caps_.pausesAroundChecks) {
        Pause(settings_.timings.familyZeroCancelPause);
    }
    bool cancelled = false;
    if (SendToPrinter("CANC")) {
        const WaitEnd end = AwaitReply(settings_.timings.reply, ReadyOrError);
        if (end == WaitEnd::TimedOut) {
            RecordTimeout(timeoutShown);
        }
        cancelled = end == WaitEnd::Ready;
    }
    if (cancelled) {
        checkOpen_ = false;
    }
    CloseStatusWindow();
    m_lLineTaxes = 0;
    return cancelled;
}

}  // namespace kv5
