/*
 * Turns the device's state into lines of tab-separated fields and back. Encoding walks the state
 * group by group and passes the entries to write, which escapes their values. Decoding starts from
 * a fresh state, checks the header, then splits each further line, finds its name in the entries
 * table and lets that row's reader store the values. Readers report bad input as
 * std::invalid_argument, to which decode adds the line number. The writers and the table must
 * agree on names, number of values and their order, as nothing else ties them together.
 */
#include "state_codec.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <utility>

#include "decimal_field.h"
#include "field_escape.h"

namespace kv5sim {
namespace {

// Half the range, so that adding two amounts read from a file cannot overflow. It also bounds
// counts and seconds.
constexpr std::int64_t kMoneyLimit = std::numeric_limits<std::int64_t>::max() / 2;
// The bound matches the type the counters are stored in, which makes the cast in counter lossless.
constexpr std::int64_t kCounterLimit = std::numeric_limits<std::uint32_t>::max();
constexpr std::int64_t kArticleLimit = 999999999;
// A range check alone would let through values between the positions, such as 3, so readKey looks
// the value up here.
constexpr std::array<std::uint8_t, 5> kKeyBits{kKeyOff, kKeyRegistration, kKeyXReport, kKeyZReport,
                                               kKeyProgramming};
constexpr std::string_view kArticleModes = "012";

// Takes the widest type on purpose: a byte-sized field such as the key position is widened first
// and comes out as digits, not as a character.
std::string text(std::int64_t value) {
    return std::to_string(value);
}

std::string bit(bool value) {
    return value ? "1" : "0";
}

}  // namespace

// One row for each entry name, with the number of values after the name and the function that
// stores them. The readers index their values without looking at the size, so the number here must
// cover the highest index a reader uses. A new entry needs a row here and a matching write call.
std::span<const StateCodec::Entry> StateCodec::entries() {
    using R = FiscalRegisters;
    using P = PrintSettings;
    // Static storage keeps the returned span valid after the call.
    static constexpr std::array kEntries{
        Entry{"model", 1, &readModel},
        Entry{"key", 1, &readKey},
        Entry{"mode", 1, &readMode},
        Entry{"clock_offset", 1, &readClockOffset},
        Entry{"article_mode", 1, &readArticleMode},
        Entry{"checks", 1, &readCounter<&R::checks>},
        Entry{"last_check", 1, &readCounter<&R::lastCheck>},
        Entry{"last_document", 1, &readCounter<&R::lastDocument>},
        Entry{"last_service_document", 1, &readCounter<&R::lastServiceDocument>},
        Entry{"last_z_report", 1, &readCounter<&R::lastZReport>},
        Entry{"z_report_made", 1, &readZReportMade},
        Entry{"day_opened", 1, &readDayOpened},
        Entry{"cash", 1, &readMoney<&R::cash>},
        Entry{"cash_in", 1, &readMoney<&R::cashIn>},
        Entry{"cash_out", 1, &readMoney<&R::cashOut>},
        Entry{"check_cash_in", 1, &readMoney<&R::checkCashIn>},
        Entry{"check_cash_out", 1, &readMoney<&R::checkCashOut>},
        Entry{"sales", 4, &readSales},
        Entry{"returns", 4, &readReturns},
        Entry{"untaxed", 2, &readUntaxed},
        Entry{"discounts", 2, &readTally<&CheckTotals::discounts>},
        Entry{"markups", 2, &readTally<&CheckTotals::markups>},
        Entry{"rate", 5, &readRate},
        Entry{"z_report", 11, &readZReport},
        Entry{"article", 6, &readArticle},
        Entry{"head", 1, &readSetting<&P::headLine>},
        Entry{"bottom", 1, &readSetting<&P::bottomLine>},
        Entry{"bottom_line", 4, &readBottomLine},
        Entry{"alias", 1, &readSetting<&P::departmentAlias>},
        Entry{"currency", 1, &readSetting<&P::currency>},
        Entry{"taxes_per_line", 1, &readTaxesPerLine},
        Entry{"display", 2, &readDisplay},
        Entry{"external_display", 1, &readExternalDisplay},
        Entry{"last_check_text", 1, &readLastCheckText},
        Entry{"command", 1, &readCommand},
    };
    return kEntries;
}

// The order of the lines matters to decode only for the header, which must come first, and for the
// repeated z_report and command entries, which are appended as they are met.
std::string StateCodec::encode(const DeviceState& state, const DeviceModel& model) {
    std::string out(kHeader);
    out += '\n';
    write(out, "model", {std::string(model.name)});
    writeDevice(out, state);
    writeRegisters(out, state.registers);
    writeHistory(out, state.zReports);
    writeArticles(out, state.articles);
    writeSettings(out, state.print);
    writeDisplay(out, state.display);
    write(out, "last_check_text", {state.lastCheck});
    for (const std::string& command : state.journal) {
        write(out, "command", {command});
    }
    return out;
}

// The article mode is held as a character and is written as it is; the other three are numbers.
void StateCodec::writeDevice(std::string& out, const DeviceState& state) {
    write(out, "key", {text(state.keyPosition)});
    write(out, "mode", {text(state.mode)});
    write(out, "clock_offset", {text(state.clockOffset)});
    write(out, "article_mode", {std::string(1, state.articleMode)});
}

void StateCodec::writeRegisters(std::string& out, const FiscalRegisters& registers) {
    write(out, "checks", {text(registers.checks)});
    write(out, "last_check", {text(registers.lastCheck)});
    write(out, "last_document", {text(registers.lastDocument)});
    write(out, "last_service_document", {text(registers.lastServiceDocument)});
    write(out, "last_z_report", {text(registers.lastZReport)});
    write(out, "z_report_made", {bit(registers.zReportMade)});
    // No value stands for a closed day, so the line is left out and decoding keeps what a fresh
    // state has.
    if (registers.dayOpened) {
        write(out, "day_opened", {text(*registers.dayOpened)});
    }
    write(out, "cash", {text(registers.cash)});
    write(out, "cash_in", {text(registers.cashIn)});
    write(out, "cash_out", {text(registers.cashOut)});
    write(out, "check_cash_in", {text(registers.checkCashIn)});
    write(out, "check_cash_out", {text(registers.checkCashOut)});
    writeDay(out, registers.day);
}

// Sales and returns carry the same four amounts, in the order readSide expects. The untaxed sums
// of both share a line of their own, so a side is complete only after two entries have been read.
void StateCodec::writeDay(std::string& out, const CheckTotals& day) {
    for (const auto& [name, side] : {std::pair{"sales", &day.sale}, {"returns", &day.refund}}) {
        write(out, name,
              {text(side->sum), text(side->onSale), text(side->included), text(side->profit)});
    }
    write(out, "untaxed", {text(day.sale.untaxed), text(day.refund.untaxed)});
    write(out, "discounts", {text(day.discounts.count), text(day.discounts.sum)});
    write(out, "markups", {text(day.markups.count), text(day.markups.sum)});
    for (std::size_t i = 0; i < kTaxRates; ++i) {
        // Rates are numbered from 1 in the file and from 0 in the arrays: i = 0 is written as rate
        // 1, and readRate takes the 1 off again.
        write(out, "rate",
              {text(static_cast<std::int64_t>(i + 1)), text(day.sale.bases[i]),
               text(day.sale.taxes[i]), text(day.refund.bases[i]), text(day.refund.taxes[i])});
    }
}

// Eleven values a record: three of its own, then four for sales and four for returns. readZReport
// cuts them at positions 3 and 7, so a value added in front moves both cuts.
void StateCodec::writeHistory(std::string& out, std::span<const ZReportRecord> records) {
    for (const ZReportRecord& r : records) {
        write(
            out, "z_report",
            {text(r.number), text(r.when), text(r.checks), text(r.sales.sum), text(r.sales.onSale),
             text(r.sales.included), text(r.sales.profit), text(r.returns.sum),
             text(r.returns.onSale), text(r.returns.included), text(r.returns.profit)});
    }
}

void StateCodec::writeArticles(std::string& out, const ArticleTable& articles) {
    for (const auto& [number, article] : articles) {
        std::string rates;
        for (const int rate : article.rates) {
            // One character a rate, so rates 1 and 4 become "14". This holds only while rates are
            // single digits. An article without rates gives an empty field, which still counts as
            // a value.
            rates += static_cast<char>('0' + rate);
        }
        write(out, "article",
              {text(number), article.name, bit(article.divisible), rates, text(article.quantity),
               text(article.sum)});
    }
}

void StateCodec::writeSettings(std::string& out, const PrintSettings& print) {
    write(out, "head", {print.headLine});
    write(out, "bottom", {print.bottomLine});
    for (std::size_t i = 0; i < print.numbered.size(); ++i) {
        const BottomLine& line = print.numbered[i];
        // The index is written with the line, so leaving out empty ones does not shift the rest.
        // The journal flag and mode of an empty line are left out with it.
        if (!line.text.empty()) {
            write(out, "bottom_line",
                  {text(static_cast<std::int64_t>(i)), bit(line.journal), text(line.mode),
                   line.text});
        }
    }
    write(out, "alias", {print.departmentAlias});
    write(out, "currency", {print.currency});
    write(out, "taxes_per_line", {bit(print.taxesPerLine)});
}

void StateCodec::writeDisplay(std::string& out, const DisplayState& display) {
    write(out, "display", {display.line1, display.line2});
    write(out, "external_display", {display.external});
}

// Puts a tab before each value and a newline at the end, so the key position 4 gives "key", a tab
// and "4". The values must be escaped because decode cuts at every raw newline and split at every
// raw tab; the name is written as it is and must contain neither.
void StateCodec::write(std::string& out, std::string_view name,
                       std::initializer_list<std::string> values) {
    out += name;
    for (const std::string& value : values) {
        out += '\t';
        out += FieldEscape::escape(value);
    }
    out += '\n';
}

// Entries overwrite a fresh state one by one, so those absent keep their fresh values. A failure
// throws away the whole reading; the caller never gets half a state.
DeviceState StateCodec::decode(std::string_view text, const DeviceModel& model) {
    Reading reading{.state = DeviceState::fresh(model), .model = model};
    std::size_t number = 0;
    while (!text.empty()) {
        const auto end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        // A last line without a newline is still read, and a newline at the very end starts no
        // further line. An empty line in between is not skipped: it becomes an entry with an empty
        // name and is refused.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        try {
            if (++number > 1) {
                readLine(reading, line);
            } else if (line != kHeader) {
                throw std::invalid_argument("not a korvel-sim state file");
            }
        } catch (const std::invalid_argument& e) {
            throw std::runtime_error("line " + std::to_string(number) + ": " + e.what());
        }
    }
    // The loop body has not run, so the header was never checked either.
    if (number == 0) {
        throw std::runtime_error("the file is empty");
    }
    // A model entry that does not match has already thrown, so this catches only files with no
    // such entry.
    if (!reading.modelSeen) {
        throw std::runtime_error("it does not say which model it belongs to");
    }
    // The state is a member of a local, which a plain return would copy.
    return std::move(reading.state);
}

// Checking the number of fields before the call is what lets readers index freely. A rate line
// must split into 6 fields, the name and 5 values; with 5 fields it is refused as "rate takes 5
// values". The span handed on points into the local vector, so a reader must copy what it keeps.
void StateCodec::readLine(Reading& reading, std::string_view line) {
    const std::vector<std::string> fields = split(line);
    for (const Entry& entry : entries()) {
        if (fields.front() != entry.name) {
            continue;
        }
        if (fields.size() != entry.values + 1) {
            throw std::invalid_argument(std::string(entry.name) + " takes " +
                                        std::to_string(entry.values) + " values");
        }
        entry.read(reading, Fields(fields).subspan(1));
        return;
    }
    // The name has been unescaped by split, so it is escaped again for the message.
    throw std::invalid_argument("unknown entry '" + FieldEscape::escape(fields.front()) + "'");
}

// Cuts at raw tabs first and unescapes each piece afterwards; the other way round, a tab inside a
// text would split it. There is at least one field even for an empty line, which readLine relies
// on when it takes the front. Two tabs in a row give an empty value, so "display" followed by two
// tabs has three fields.
std::vector<std::string> StateCodec::split(std::string_view line) {
    std::vector<std::string> fields;
    for (;;) {
        const auto tab = line.find('\t');
        const auto field = FieldEscape::unescape(line.substr(0, tab));
        if (!field) {
            throw std::invalid_argument("a backslash that starts no escape");
        }
        fields.push_back(*field);
        if (tab == std::string_view::npos) {
            return fields;
        }
        line.remove_prefix(tab + 1);
    }
}

// Takes the sign off, parses the rest and checks the signed value against both bounds, which are
// themselves allowed. For "-5" with bounds 0 and 1 the magnitude is 5 and the value -5, which is
// below 0 and throws.
std::int64_t StateCodec::number(std::string_view text, std::int64_t low, std::int64_t high) {
    const bool negative = text.starts_with('-');
    const auto magnitude = DecimalField::parse(negative ? text.substr(1) : text);
    // The 0 for a failed parse is only a filler; the test of the magnitude below refuses it even
    // where 0 is in range.
    const std::int64_t value = negative ? -magnitude.value_or(0) : magnitude.value_or(0);
    if (!magnitude || value < low || value > high) {
        throw std::invalid_argument("'" + FieldEscape::escape(text) + "' is not a number from " +
                                    std::to_string(low) + " to " + std::to_string(high));
    }
    return value;
}

// Allows either sign. Clock offsets and times are read through it as well as sums, while the day's
// totals call number with a lower bound of 0.
std::int64_t StateCodec::money(std::string_view text) {
    return number(text, -kMoneyLimit, kMoneyLimit);
}

std::uint32_t StateCodec::counter(std::string_view text) {
    return static_cast<std::uint32_t>(number(text, 0, kCounterLimit));
}

// Only 0 and 1 pass; another number is an error, not taken as true.
bool StateCodec::flag(std::string_view text) {
    return number(text, 0, 1) == 1;
}

// The register is a template argument, so each instance is a plain function that fits the table's
// Reader pointer. The member must be able to hold a full 32-bit counter.
template <auto Field>
void StateCodec::readCounter(Reading& reading, Fields values) {
    reading.state.registers.*Field = counter(values[0]);
}

template <auto Field>
void StateCodec::readMoney(Reading& reading, Fields values) {
    reading.state.registers.*Field = money(values[0]);
}

// Texts are stored as they come out of split, with no check on length; an empty one is valid and
// replaces the fresh value.
template <auto Field>
void StateCodec::readSetting(Reading& reading, Fields values) {
    reading.state.print.*Field = values[0];
}

// The count comes before the sum, as writeDay puts them, and neither may be negative.
template <auto Field>
void StateCodec::readTally(Reading& reading, Fields values) {
    CheckTotals::Tally& tally = reading.state.registers.day.*Field;
    tally.count = number(values[0], 0, kMoneyLimit);
    tally.sum = number(values[1], 0, kMoneyLimit);
}

// Registers of another model are refused here, and passing this check is the only thing that sets
// modelSeen.
void StateCodec::readModel(Reading& reading, Fields values) {
    if (values[0] != reading.model.name) {
        throw std::invalid_argument("written for model " + FieldEscape::escape(values[0]) +
                                    ", not " + std::string(reading.model.name));
    }
    reading.modelSeen = true;
}

void StateCodec::readKey(Reading& reading, Fields values) {
    // The range is checked before the cast, so a large number cannot wrap round into a valid
    // position. The lookup then refuses values in between: 3 is in range but is no position.
    const auto key = static_cast<std::uint8_t>(number(values[0], 0, kKeyProgramming));
    if (std::find(kKeyBits.begin(), kKeyBits.end(), key) == kKeyBits.end()) {
        throw std::invalid_argument("the key position is 0, 1, 2, 4 or 8");
    }
    reading.state.keyPosition = key;
}

void StateCodec::readMode(Reading& reading, Fields values) {
    reading.state.mode = static_cast<std::uint8_t>(number(values[0], 0, kModeProgramming));
}

void StateCodec::readClockOffset(Reading& reading, Fields values) {
    reading.state.clockOffset = money(values[0]);
}

void StateCodec::readArticleMode(Reading& reading, Fields values) {
    // The size is tested first because front needs a character to look at, and because "12" would
    // otherwise pass on its first character alone.
    if (values[0].size() != 1 || kArticleModes.find(values[0].front()) == std::string::npos) {
        throw std::invalid_argument("the article mode is 0, 1 or 2");
    }
    reading.state.articleMode = values[0].front();
}

void StateCodec::readZReportMade(Reading& reading, Fields values) {
    reading.state.registers.zReportMade = flag(values[0]);
}

void StateCodec::readDayOpened(Reading& reading, Fields values) {
    // Storing a value is also what marks the day as open, even if the value is 0.
    reading.state.registers.dayOpened = money(values[0]);
}

void StateCodec::readSales(Reading& reading, Fields values) {
    readSide(reading.state.registers.day.sale, values);
}

void StateCodec::readReturns(Reading& reading, Fields values) {
    readSide(reading.state.registers.day.refund, values);
}

// Leaves the untaxed sum, the bases and the taxes alone; they come from other entries, so the
// order of those lines does not matter.
void StateCodec::readSide(CheckTotals::Side& side, Fields values) {
    side.sum = number(values[0], 0, kMoneyLimit);
    side.onSale = number(values[1], 0, kMoneyLimit);
    side.included = number(values[2], 0, kMoneyLimit);
    side.profit = number(values[3], 0, kMoneyLimit);
}

void StateCodec::readUntaxed(Reading& reading, Fields values) {
    CheckTotals& day = reading.state.registers.day;
    day.sale.untaxed = number(values[0], 0, kMoneyLimit);
    day.refund.untaxed = number(values[1], 0, kMoneyLimit);
}

void StateCodec::readRate(Reading& reading, Fields values) {
    // The bounds keep the index inside the arrays: rate 1 goes to element 0 and rate kTaxRates to
    // the last one.
    const auto at = static_cast<std::size_t>(number(values[0], 1, kTaxRates) - 1);
    CheckTotals& day = reading.state.registers.day;
    day.sale.bases[at] = number(values[1], 0, kMoneyLimit);
    day.sale.taxes[at] = number(values[2], 0, kMoneyLimit);
    day.refund.bases[at] = number(values[3], 0, kMoneyLimit);
    day.refund.taxes[at] = number(values[4], 0, kMoneyLimit);
}

// Appends, so the history keeps the order of the file. Neither the order of the numbers nor a
// repeated one is checked.
void StateCodec::readZReport(Reading& reading, Fields values) {
    reading.state.zReports.push_back({.number = counter(values[0]),
                                      .when = money(values[1]),
                                      .checks = counter(values[2]),
                                      .sales = readAmounts(values.subspan(3, 4)),
                                      .returns = readAmounts(values.subspan(7, 4))});
}

ZReportRecord::Amounts StateCodec::readAmounts(Fields values) {
    return {.sum = number(values[0], 0, kMoneyLimit),
            .onSale = number(values[1], 0, kMoneyLimit),
            .included = number(values[2], 0, kMoneyLimit),
            .profit = number(values[3], 0, kMoneyLimit)};
}

void StateCodec::readArticle(Reading& reading, Fields values) {
    ArticleRecord article{.name = values[1], .divisible = flag(values[2])};
    // Each digit goes through number on its own, so "14" gives rates 1 and 4, while a 0 or a
    // character that is no digit is refused. An empty field gives no rates.
    for (const char digit : values[3]) {
        article.rates.push_back(static_cast<int>(number(std::string(1, digit), 1, kTaxRates)));
    }
    article.quantity = money(values[4]);
    article.sum = money(values[5]);
    // A second entry with the same number replaces the first.
    reading.state.articles[number(values[0], 1, kArticleLimit)] = std::move(article);
}

void StateCodec::readBottomLine(Reading& reading, Fields values) {
    // Unlike tax rates, these lines are numbered from 0 in the file too, so the value is the index
    // as it stands.
    const auto at =
        static_cast<std::size_t>(number(values[0], 0, PrintSettings::kNumberedLines - 1));
    reading.state.print.numbered[at] = {.journal = flag(values[1]),
                                        .mode = static_cast<int>(number(values[2], 0, 3)),
                                        .text = values[3]};
}

void StateCodec::readTaxesPerLine(Reading& reading, Fields values) {
    reading.state.print.taxesPerLine = flag(values[0]);
}

void StateCodec::readDisplay(Reading& reading, Fields values) {
    reading.state.display.line1 = values[0];
    reading.state.display.line2 = values[1];
}

void StateCodec::readExternalDisplay(Reading& reading, Fields values) {
    reading.state.display.external = values[0];
}

void StateCodec::readLastCheckText(Reading& reading, Fields values) {
    reading.state.lastCheck = values[0];
}

// Only collects the commands, in file order; nothing is carried out while decoding.
void StateCodec::readCommand(Reading& reading, Fields values) {
    reading.state.journal.push_back(values[0]);
}

}  // namespace kv5sim
