// A whole sale on a Korvel register through this user's KV5 manager: log in, take the
// register's lock, sell three lines (one by weight, two tax rates, one with a discount), take
// a split payment, show the check's numbers, print an X report, give the lock back. A refusal
// is shown with the register's own reason and the program goes on where a till would.
//
//   kv5-whole-sale PORT [HOST]     the register on the manager's COM<PORT>
//   kv5-whole-sale --version

#include <kv5/client/korvel5.h>
#include <kv5/client/lock_guard.h>
#include <kv5/client/version.h>

#include <array>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <string_view>

namespace {

using kv5::client::Korvel5;
using kv5::client::Result;
using kv5::client::Status;

// A call failed when its status is not S_OK, or when it answered S_OK with its failure value
// (a line the manager turned down gives 0, a closing paid short -1): the manager sends a
// reason with both, and only with those.
bool Refused(const Status& status) {
    return !status.Ok() || status.reason.has_value();
}

// One step's outcome on a line of its own; false when the step was refused.
bool Report(std::string_view step, const Status& status) {
    std::cout << step << ": ";
    if (!Refused(status)) {
        std::cout << "OK\n";
        return true;
    }
    std::cout << "refused " << status.Name();
    if (status.reason) {
        std::cout << ": " << status.reason->code << " «" << status.reason->message << "» ("
                  << status.reason->source << ")";
    }
    std::cout << "\n";
    return false;
}

// Kopecks as the cashier reads them: 31.50.
std::string Money(std::int64_t kopecks) {
    char text[32];
    std::snprintf(text, sizeof text, "%s%lld.%02lld", kopecks < 0 ? "-" : "",
                  static_cast<long long>((kopecks < 0 ? -kopecks : kopecks) / 100),
                  static_cast<long long>((kopecks < 0 ? -kopecks : kopecks) % 100));
    return text;
}

bool Line(std::string_view step, const Result<std::int32_t>& sum) {
    if (!Report(step, sum)) {
        return false;
    }
    std::cout << "  line sum " << Money(sum.value.value_or(0)) << "\n";
    return true;
}

// Milk by the piece at rate А (Tax1Index 1), cheese by weight at rate Б (Tax1Index 2), bread
// with a discount. Quantities by weight are thousandths: 1.250 kg is 1250, GoodsDividual 1.
bool SellThreeLines(Korvel5& till) {
    return Line("FiscalLine Молоко 3 x 10.50, rate А",
                till.FiscalLine("Молоко", 3, 1050, 0, 1, 0, 0)) &&
           Line("FiscalLine Сир 1.250 kg x 189.90, rate Б",
                till.FiscalLine("Сир", 1250, 18990, 1, 2, 0, 0)) &&
           Line("FiscalLineEx Хліб 2 x 22.00, 3.00 off, rate А",
                till.FiscalLineEx("Хліб", 2, 2200, 0, 1, 0, 0, 0, "Знижка", 300));
}

// 50.00 in cash, the rest by card. The amount due is the lines' sums with the taxes charged
// on top of them; CloseCheckEx answers S_OK even when it did not close: a negative value is
// the failure, and its reason says why.
bool PayAndClose(Korvel5& till) {
    const Result<std::int32_t> sum = till.GetCheckSum();
    const Result<std::int32_t> onTop = till.GetCheckOnSaleTaxes();
    if (!Report("GetCheckSum", sum) || !Report("GetCheckOnSaleTaxes", onTop)) {
        return false;
    }
    const std::int32_t due = sum.value.value_or(0) + onTop.value.value_or(0);
    constexpr std::int32_t kCash = 5000;
    const std::int32_t card = due > kCash ? due - kCash : 0;
    std::cout << "Amount due " << Money(due) << ": cash " << Money(due - card) << ", card "
              << Money(card) << "\n";
    const Result<std::int32_t> closed = till.CloseCheckEx(due - card, card, 0, 0);
    if (!Report("CloseCheckEx", closed)) {
        return false;
    }
    std::cout << "  paid " << Money(closed.value.value_or(0)) << "\n";
    return true;
}

// GetCheckResult's nine numbers, in this order, separated by ';': the check's number, then
// sums in kopecks.
constexpr std::array<std::string_view, 9> kCheckResultFields{
    "check number",          "total",        "on-sale taxes",        "included taxes",
    "winnings taxes",        "return total", "return on-sale taxes", "return included taxes",
    "return winnings taxes",
};

// A sum as the cashier reads it; a field that is not a number is shown as it came.
std::string SumText(std::string_view field) {
    std::int64_t kopecks = 0;
    const auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), kopecks);
    return ec == std::errc() && end == field.data() + field.size() ? Money(kopecks)
                                                                   : std::string(field);
}

void ShowCheckResult(Korvel5& till) {
    const Result<std::string> result = till.GetCheckResult();
    if (!Report("GetCheckResult", result)) {
        return;
    }
    const std::string text = result.value.value_or("");
    std::string_view rest = text;
    for (std::size_t i = 0; i < kCheckResultFields.size(); ++i) {
        const std::size_t end = rest.find(';');
        const std::string_view number = rest.substr(0, end);
        std::cout << "  " << kCheckResultFields[i] << ": "
                  << (i == 0 ? std::string(number) : SumText(number)) << "\n";
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    }
}

// The cashier's answer; false when nobody is there to give one (the input has ended).
bool AskCashier(std::string_view question) {
    std::cout << question << std::endl;
    std::string answer;
    return static_cast<bool>(std::getline(std::cin, answer));
}

// The X report prints only with the register's key at X (GetPrinterKeyPosition 2); at R,
// where checks are made, the register refuses it (SOFTSLZREP, "turn the key to X"). The key
// is the cashier's to turn, so the program asks and waits. Out of paper, the register
// refuses with HARDPAPER; the cashier puts paper in and the report is asked for again.
void PrintXReport(Korvel5& till) {
    constexpr std::int32_t kKeyX = 2;
    const Result<std::int32_t> key = till.GetPrinterKeyPosition();
    if (key.Ok() && key.value != kKeyX &&
        !AskCashier("Turn the register's key to X for the X report, then press Enter.")) {
        std::cout << "Nobody turned the key: the X report is left for later.\n";
        return;
    }
    Status report = till.XReport();
    while (!Report("XReport", report)) {
        if (!report.reason || report.reason->code != "HARDPAPER" ||
            !AskCashier("Put paper in the register, then press Enter to print the X report.")) {
            std::cout << "The X report is left for later.\n";
            return;
        }
        report = till.XReport();
    }
}

int Sell(Korvel5& till, int port) {
    // No message boxes on the manager's desktop: this program shows every refusal itself.
    (void)till.SetShowErrorMessages(0);  // kept for the next Init even before a login
    if (!Report("Init", till.Init(port, "Іванова", "0000000000", 0, "Гуртовий продаж"))) {
        return 1;
    }
    {
        // Other tills on this register may read while this one holds the lock, not print.
        kv5::client::LockGuard guard(till, 5000);
        if (!Report("LockPrinter", guard.Status())) {
            return 1;
        }
        if (!Report("OpenCheck", till.OpenCheck("Відділ 1"))) {
            return 1;
        }
        if (!SellThreeLines(till) || !PayAndClose(till)) {
            // A line the manager refused has cancelled the check already; otherwise cancel it.
            (void)Report("AbortCheck", till.AbortCheck());
            return 1;
        }
        ShowCheckResult(till);
        PrintXReport(till);
        (void)Report("UnlockPrinter", guard.Unlock());
    }
    (void)Report("Done", till.Done());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::cout << "kv5client " << kv5::client::Version() << " (headers " << KV5CLIENT_VERSION
              << ")\n";
    if (argc == 2 && std::string_view(argv[1]) == "--version") {
        return 0;
    }
    if (argc < 2 || argc > 3) {
        std::cerr << "usage: kv5-whole-sale PORT [HOST]\n";
        return 2;
    }
    try {
        kv5::client::Connection manager(argc == 3 ? argv[2] : "");
        std::cout << "Connected to " << manager.Where().HostPort() << "\n";
        Korvel5 till(manager);
        // Init refuses a port of 0 or less (INVALIDPORT), which is what a non-number gives.
        return Sell(till, std::atoi(argv[1]));
    } catch (const kv5::client::Error& e) {
        // The manager could not be reached, refused this program, or stopped answering.
        std::cout << "No manager: " << e.what() << "\n";
        return 2;
    }
}
