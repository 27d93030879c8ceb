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
constexpr unsigned kNoConnection = 1003;
constexpr unsigned kTooBigQuantity = 3013;
constexpr unsigned kInvalidTax = 2043;
constexpr unsigned kNumberOverflow = 2019;
constexpr unsigned kShortPayment = 3014;
constexpr unsigned kCheckResultTemplate = 5010;
constexpr int kRates = 8;

// Width of a text by protocol family and model class; the first matching row wins.
struct WidthRule {
    int family;
    int minClass;
    int maxClass;
    std::size_t width;
};

constexpr WidthRule kLongNameWidths[] = {
    {0, 1, 1, 54},
    {0, 0, 99, 18},
    {1, 3, 9, 86},
    {1, 0, 99, 72},
};
constexpr WidthRule kFreeTextWidths[] = {
    {0, 0, 99, 18},
    {1, 3, 7, 43},
    {1, 0, 99, 36},
};
constexpr std::size_t kOtherFamilyWidth = 18;

template <std::size_t N>
std::size_t WidthFor(const WidthRule (&rules)[N], int family, int modelClass) {
    for (const WidthRule& r : rules) {
        if (r.family == family && modelClass >= r.minClass && modelClass <= r.maxClass) {
            return r.width;
        }
    }
    return kOtherFamilyWidth;
}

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

bool FitsAccount(std::int64_t value) {
    return value <= INT32_MAX && value >= INT32_MIN;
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

CKV5Core::ReplyEnd CKV5Core::AwaitReady(int timeoutMs,
                                        const std::function<void(const std::string&)>& other) {
    std::string text;
    for (;;) {
        if (!NextMessage(timeoutMs, text)) {
            SetLastError(kNoConnection, "CONNTIMEOUT");
            ShowError(lastErrorMessage_);
            return ReplyEnd::TimedOut;
        }
        if (DeviceErrorTable::IsErrorReply(text)) {
            if (!HandleDeviceError(text)) {
                messages_.Drain();
                return ReplyEnd::Failed;
            }
        } else if (ReplyText::Contains(text, "READY")) {
            messages_.Drain();
            return ReplyEnd::Ready;
        } else if (other) {
            other(text);
        }
        messages_.Remove();
    }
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
    if (protocolFamily_ == 1 && modelClass_ == 7) {
        ActivatePrinterMode(1);
    }
    const std::string department = Cut(departmentName, protocolFamily_ == 1 ? 15 : 2);
    CloseStatusWindow();
    if (showStatusDialogs_) {
        statusOpen_ = true;
        status_ = {MessageText(kOpeningCheck) + department, {}, {}};
        RefreshStatus();
    }
    SendToPrinter("PREP" + department);
    if (protocolFamily_ < 1) {
        Pause(settings_.timings.familyZeroOpenPause);
    }
    if (AwaitReady(settings_.timings.openCheck) != ReplyEnd::Ready) {
        CloseStatusWindow();
        return 0;
    }
    account_ = CheckAccount{};
    checkOpen_ = true;
    checkResult_.clear();
    checkResultXml_.clear();
    return 1;
}

// --- simple check commands

std::int16_t CKV5Core::SetReturnCheckNumber(long checkNumber) {
    log_.LogTrace("SetReturnCheckNumber(CheckNumber = %ld)", checkNumber);
    SendToPrinter("BCHN" + std::to_string(checkNumber));
    return WaitForReadyMsg(kReadyTimeout);
}

std::int16_t CKV5Core::SetReturnCheckNumberStr(const std::string& numbers) {
    log_.LogTrace("SetReturnCheckNumberStr(Numbers = %s)", numbers.c_str());
    SendToPrinter("BCHN" + Cut(numbers, 86));
    return WaitForReadyMsg(kReadyTimeout);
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
    SendToPrinter("CTXT");
    return WaitForReadyMsg(kReadyTimeout);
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
    command += Cut(text, WidthFor(kFreeTextWidths, protocolFamily_, modelClass_));
    SendToPrinter(command);
    return WaitForReadyMsg(kReadyTimeout);
}

std::int16_t CKV5Core::LongName(const std::string& name) {
    log_.LogTrace("LongName(aName = %s)", name.c_str());
    if (!checkOpen_ || !CheckPendingErrors()) {
        return 0;
    }
    SendToPrinter("FINF" + Cut(name, WidthFor(kLongNameWidths, protocolFamily_, modelClass_)));
    return AwaitReady(settings_.timings.reply) == ReplyEnd::Ready ? 1 : 0;
}

// --- fiscal lines

void CKV5Core::RefuseLine(unsigned messageId, std::string_view code) {
    SetLastError(messageId, code);
    ShowError(lastErrorMessage_);
    AbortCheck();
}

CKV5Core::ReplyEnd CKV5Core::AwaitFiscalLine() {
    std::string text;
    bool lineAccepted = false;
    for (;;) {
        if (!NextMessage(settings_.timings.reply, text)) {
            SetLastError(kNoConnection, "CONNTIMEOUT");
            ShowError(lastErrorMessage_);
            return ReplyEnd::TimedOut;
        }
        if (ReplyText::Contains(text, "SOFTCOPY")) {
            // The copy buffer is full; the line itself was taken.
        } else if (DeviceErrorTable::IsErrorReply(text)) {
            if (!HandleDeviceError(text)) {
                messages_.Drain();
                return ReplyEnd::Failed;
            }
        } else if (ReplyText::Contains(text, "FISC")) {
            m_lLineTaxes = static_cast<long>(LeadingNumber(std::string_view(text).substr(4)));
            lineAccepted = true;
        } else if (ReplyText::Contains(text, "READY") && lineAccepted) {
            return ReplyEnd::Ready;
        }
        messages_.Remove();
    }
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
    const bool classGroup =
        modelClass_ == 5 || modelClass_ == 6 || modelClass_ == 8 || modelClass_ == 9;
    if (qty > (classGroup && longForm ? 999999 : 99999)) {
        RefuseLine(kTooBigQuantity, "TOOBIGQTY");
        return 0;
    }
    const int maxTax = modelClass_ == 7 ? 6 : kRates;
    if (tax1 > maxTax || tax2 > maxTax) {
        RefuseLine(kInvalidTax, "INVALIDTAX");
        return 0;
    }
    m_lLineTaxes = 0;
    const std::int64_t q = qty == 0 ? 1 : qty;
    std::int64_t lineSum = divided == 0 ? std::int64_t{price} * q
                                        : (std::int64_t{price} * 1000 * q + 500000) / 1000000;
    const std::int64_t directedSum = returnCheck_ ? account_.CheckReturnSum : account_.CheckSum;
    // A sum wider than its field, or one the 32-bit account cannot hold, would go out as a
    // malformed command or wrap around: refuse it here, as the device would.
    if (!FitsField(lineSum) ||
        !FitsAccount(directedSum + std::llabs(lineSum) + std::labs(discount))) {
        RefuseLine(kNumberOverflow, "TOOBIGSUM");
        return 0;
    }
    if (discountDirection == 0 && discount > lineSum) {
        discount = static_cast<long>(lineSum);
    }

    const std::size_t nameWidth = longForm ? 24 : 12;
    const std::string trimmed = Trim(name);
    std::string remainder = trimmed.size() > nameWidth ? trimmed.substr(nameWidth) : std::string();
    const std::string goodsName = PadRight(Cut(trimmed, nameWidth), nameWidth);

    if (statusOpen_) {
        char goods[512];
        if (divided == 0) {
            std::snprintf(goods, sizeof goods, "\"%s\" - %s%lld, %s%ld.%02ld", goodsName.c_str(),
                          QuantityWord().c_str(), static_cast<long long>(q), PriceWord().c_str(),
                          price / 100, std::labs(price % 100));
        } else {
            std::snprintf(goods, sizeof goods, "\"%s\" - %s%lld.%03lld, %s%ld.%02ld",
                          goodsName.c_str(), QuantityWord().c_str(),
                          static_cast<long long>(q / 1000),
                          static_cast<long long>(std::llabs(q % 1000)), PriceWord().c_str(),
                          price / 100, std::labs(price % 100));
        }
        status_.operation = MessageText(kPrintingCheck);
        status_.goods = goods;
        RefreshStatus();
    }

    // The command, field by field.
    const bool deviceLongMnemonic = longForm && classGroup;
    std::string command =
        deviceLongMnemonic ? (returnCheck_ ? "BFCD" : "FICD") : (returnCheck_ ? "BFIS" : "FISC");
    command += goodsName;
    command += NumberFormat::PadNumber(lineSum, 9);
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
    const bool articleValid = article >= 1 && article <= printerInfo_.MaxArticles;
    if (longForm && classGroup) {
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
    if (protocolFamily_ == 1) {
        const std::size_t longNameWidth = modelClass_ < 3 || modelClass_ > 9 ? 24
                                          : classGroup && longForm           ? 104
                                                                             : 29;
        if (modelClass_ >= 3 && modelClass_ <= 9 && divided != 0 && name.size() > 12) {
            // Divisible goods print their long name in 30-character lines after the
            // first line's name.
            remainder = Cut(remainder, 80);
            while ((remainder.size() + nameWidth) % 30 != 12) {
                remainder += ' ';
            }
            remainder = Cut(remainder, longNameWidth);
            if (!remainder.empty() && remainder.back() == ' ') {
                remainder.back() = '.';
            }
        }
        remainder = Cut(remainder, longNameWidth);
        if (!remainder.empty()) {
            if (!discountBlock) {
                command += std::string(23, '0');
            }
            command += remainder;
        }
    }

    SendToPrinter(command);
    if (AwaitFiscalLine() != ReplyEnd::Ready) {
        return -1;
    }

    if (discountDirection == 0) {
        lineSum -= discount;
    } else if (discountDirection > 0) {
        lineSum += discount;
    }
    std::int64_t included = 0;
    std::int64_t onSale = 0;
    std::int64_t winnings = 0;
    for (const int rate : {static_cast<int>(tax1), static_cast<int>(tax2)}) {
        if (rate < 1 || rate > kRates) {
            continue;
        }
        const std::int64_t digits = RateDigits(rate);
        switch (RateType(rate)) {
            case '0':
                included += TaxMath::IncludedTax(lineSum, digits);
                break;
            case '1':
                onSale += TaxMath::AddedTax(lineSum, digits);
                break;
            case '2':
                winnings += TaxMath::AddedTax(lineSum, digits);
                break;
            default:
                break;
        }
        account_.TaxBases[static_cast<std::size_t>((returnCheck_ ? 8 : 0) + rate - 1)] +=
            static_cast<std::int32_t>(lineSum);
    }
    // The device's own figure wins where ours differs only by rounding.
    if (m_lLineTaxes != 0) {
        if (std::llabs(onSale - m_lLineTaxes) < 3) {
            onSale = m_lLineTaxes;
        }
        if (std::llabs(winnings - m_lLineTaxes) < 3) {
            winnings = m_lLineTaxes;
        }
    } else {
        m_lLineTaxes = static_cast<long>(onSale - winnings);
    }
    const auto add = [](std::int32_t& field, std::int64_t value) {
        field = static_cast<std::int32_t>(field + value);
    };
    add(returnCheck_ ? account_.CheckReturnSum : account_.CheckSum, lineSum);
    add(returnCheck_ ? account_.CheckReturnIncludedTaxes : account_.CheckIncludedTaxes, included);
    add(returnCheck_ ? account_.CheckReturnOnSaleTaxes : account_.CheckOnSaleTaxes, onSale);
    add(returnCheck_ ? account_.CheckReturnSaleIncludedTaxes : account_.CheckSaleIncludedTaxes,
        winnings);

    if (statusOpen_) {
        status_.amount = SumWord() + std::to_string(CheckTotal());
        RefreshStatus();
    }
    messages_.Drain();
    const long result = m_lLineTaxes + static_cast<long>(lineSum);
    log_.LogTrace("FiscalLineEx m_lLineTaxes = %ld, LineSumm = %ld, Result = %ld", m_lLineTaxes,
                  static_cast<long>(lineSum), result);
    return result;
}

// --- closing and cancelling

void CKV5Core::RecomputeAddedTaxes(CheckAccount& account) const {
    account.CheckOnSaleTaxes = 0;
    account.CheckReturnOnSaleTaxes = 0;
    account.CheckSaleIncludedTaxes = 0;
    account.CheckReturnSaleIncludedTaxes = 0;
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
            account.CheckOnSaleTaxes += static_cast<std::int32_t>(sale);
            account.CheckReturnOnSaleTaxes += static_cast<std::int32_t>(back);
        } else {
            account.CheckSaleIncludedTaxes += static_cast<std::int32_t>(sale);
            account.CheckReturnSaleIncludedTaxes += static_cast<std::int32_t>(back);
        }
    }
}

void CKV5Core::StoreCheckResult(const std::string& reply) {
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
    SendToPrinter("COMP" + NumberFormat::PadNumber(account_.CheckSum, 10) +
                  NumberFormat::PadNumber(account_.CheckReturnSum, 10) +
                  NumberFormat::PadNumber(pack, 10) + NumberFormat::PadNumber(payCheck, 10) +
                  NumberFormat::PadNumber(credit, 10) +
                  NumberFormat::PadNumber(std::llabs(cash), 10));
    const ReplyEnd end = AwaitReady(settings_.timings.reply, [this](const std::string& text) {
        if (ReplyText::Contains(text, "COMP")) {
            StoreCheckResult(text);
        }
    });
    if (end == ReplyEnd::Ready) {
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
    if (statusOpen_) {
        ShowStatusMessage(kCancellingCheck);
    }
    if (protocolFamily_ < 1) {
        Pause(settings_.timings.familyZeroCancelPause);
    }
    SendToPrinter("CANC");
    const bool cancelled = AwaitReady(settings_.timings.reply) == ReplyEnd::Ready;
    if (cancelled) {
        checkOpen_ = false;
    }
    CloseStatusWindow();
    m_lLineTaxes = 0;
    return cancelled ? 1 : 0;
}

}  // namespace kv5
