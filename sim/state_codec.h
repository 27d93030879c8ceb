#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "device_model.h"
#include "device_state.h"

namespace kv5sim {

// The state file's text: a header line, then one entry a line, the entry's name and its
// values separated by tabs, texts escaped. The open check or text document is kept as
// the commands that built it (the journal); the caller carries them out again to rebuild
// it. Entries missing from the file keep the values of a fresh register.
//
//   korvel-sim state<TAB>1
//   model<TAB>KV-620
//   key<TAB>1                 the key position's bit, 0 for off
//   mode<TAB>0..3             the Korvel-7's working mode
//   clock_offset<TAB>seconds  the register's clock less the simulator's
//   article_mode<TAB>0..2
//   checks / last_check / last_document / last_service_document / last_z_report<TAB>N
//   z_report_made<TAB>0|1
//   day_opened<TAB>seconds    the register's clock when the day opened; none: closed
//   cash / cash_in / cash_out / check_cash_in / check_cash_out<TAB>N
//   sales / returns<TAB>sum<TAB>on-sale<TAB>included<TAB>profit taxes
//   untaxed<TAB>sales<TAB>returns
//   discounts / markups<TAB>count<TAB>sum
//   rate<TAB>1..8<TAB>sales<TAB>their tax<TAB>returns<TAB>their tax
//   z_report<TAB>number<TAB>seconds<TAB>checks<TAB>sales: sum, on-sale, included,
//            profit<TAB>returns: the same
//   article<TAB>number<TAB>name<TAB>divisible 0|1<TAB>rates, as digits<TAB>quantity<TAB>sum
//   head / bottom / alias / currency<TAB>text
//   bottom_line<TAB>0..9<TAB>journal 0|1<TAB>mode 0..3<TAB>text
//   taxes_per_line<TAB>0|1
//   display<TAB>line 1<TAB>line 2
//   external_display<TAB>text
//   last_check_text<TAB>text  the last check as printed, for a copy
//   command<TAB>text          in the order they were taken
//
// Money is in kopecks; seconds count from the epoch.
class StateCodec {
public:
    static constexpr std::string_view kHeader = "korvel-sim state\t1";

    static std::string encode(const DeviceState& state, const DeviceModel& model);
    // Throws std::runtime_error naming the line and what is wrong with it, for a text
    // this encoder did not write or one written for another model.
    static DeviceState decode(std::string_view text, const DeviceModel& model);

private:
    using Fields = std::span<const std::string>;
    struct Reading {
        DeviceState state;
        const DeviceModel& model;
        bool modelSeen = false;
    };
    using Reader = void (*)(Reading& reading, Fields values);
    struct Entry {
        std::string_view name;
        std::size_t values;
        Reader read;
    };
    static std::span<const Entry> entries();

    static void readLine(Reading& reading, std::string_view line);
    static std::vector<std::string> split(std::string_view line);
    static std::int64_t number(std::string_view text, std::int64_t low, std::int64_t high);
    static std::int64_t money(std::string_view text);
    static std::uint32_t counter(std::string_view text);
    static bool flag(std::string_view text);

    template <auto Field>
    static void readCounter(Reading& reading, Fields values);
    template <auto Field>
    static void readMoney(Reading& reading, Fields values);
    template <auto Field>
    static void readSetting(Reading& reading, Fields values);
    template <auto Field>
    static void readTally(Reading& reading, Fields values);
    static void readModel(Reading& reading, Fields values);
    static void readKey(Reading& reading, Fields values);
    static void readMode(Reading& reading, Fields values);
    static void readClockOffset(Reading& reading, Fields values);
    static void readArticleMode(Reading& reading, Fields values);
    static void readZReportMade(Reading& reading, Fields values);
    static void readDayOpened(Reading& reading, Fields values);
    static void readSales(Reading& reading, Fields values);
    static void readReturns(Reading& reading, Fields values);
    static void readSide(CheckTotals::Side& side, Fields values);
    static void readUntaxed(Reading& reading, Fields values);
    static void readRate(Reading& reading, Fields values);
    static void readZReport(Reading& reading, Fields values);
    static ZReportRecord::Amounts readAmounts(Fields values);
    static void readArticle(Reading& reading, Fields values);
    static void readBottomLine(Reading& reading, Fields values);
    static void readTaxesPerLine(Reading& reading, Fields values);
    static void readDisplay(Reading& reading, Fields values);
    static void readExternalDisplay(Reading& reading, Fields values);
    static void readLastCheckText(Reading& reading, Fields values);
    static void readCommand(Reading& reading, Fields values);

    static void write(std::string& out, std::string_view name,
                      std::initializer_list<std::string> values);
    static void writeDevice(std::string& out, const DeviceState& state);
    static void writeRegisters(std::string& out, const FiscalRegisters& registers);
    static void writeDay(std::string& out, const CheckTotals& day);
    static void writeHistory(std::string& out, std::span<const ZReportRecord> records);
    static void writeArticles(std::string& out, const ArticleTable& articles);
    static void writeSettings(std::string& out, const PrintSettings& print);
    static void writeDisplay(std::string& out, const DisplayState& display);
};

}  // namespace kv5sim
