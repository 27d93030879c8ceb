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
// values separated by tabs, texts escaped. The open check is kept as the commands that
// built it (the journal); the caller carries them out again to rebuild it.
//
//   korvel-sim state<TAB>1
//   model<TAB>KV-620
//   key<TAB>1                 the key position's bit
//   checks / last_check / last_document / cash<TAB>N
//   sales / returns<TAB>sum<TAB>on-sale<TAB>included<TAB>profit taxes
//   rate<TAB>1..8<TAB>sales<TAB>their tax<TAB>returns<TAB>their tax
//   head / bottom / alias / currency<TAB>text
//   bottom_line<TAB>0..9<TAB>journal 0|1<TAB>mode 0..3<TAB>text
//   command<TAB>text          in the order they were taken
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
    static std::uint32_t counter(std::string_view text);
    static void readModel(Reading& reading, Fields values);
    static void readKey(Reading& reading, Fields values);
    static void readChecks(Reading& reading, Fields values);
    static void readLastCheck(Reading& reading, Fields values);
    static void readLastDocument(Reading& reading, Fields values);
    static void readCash(Reading& reading, Fields values);
    static void readSales(Reading& reading, Fields values);
    static void readReturns(Reading& reading, Fields values);
    static void readSide(CheckTotals::Side& side, Fields values);
    static void readRate(Reading& reading, Fields values);
    static void readHead(Reading& reading, Fields values);
    static void readBottom(Reading& reading, Fields values);
    static void readBottomLine(Reading& reading, Fields values);
    static void readAlias(Reading& reading, Fields values);
    static void readCurrency(Reading& reading, Fields values);
    static void readCommand(Reading& reading, Fields values);

    static void write(std::string& out, std::string_view name,
                      std::initializer_list<std::string> values);
    static void writeRegisters(std::string& out, const FiscalRegisters& registers);
    static void writeSettings(std::string& out, const PrintSettings& print);
};

}  // namespace kv5sim
