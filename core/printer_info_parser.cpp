/*
 * Cuts fixed-position replies into slices and stores them, converted, in the engine's records. For
 * configuration and tax replies, Field does the cutting and gives an empty view when the text is
 * too short, so the converters need to handle only an empty slice or one of full length.
 * Configuration and tax positions count from the start of the mnemonic, counter and display
 * positions from the character after it. Nothing is kept between calls except what is written into
 * the caller's record.
 */
#include "printer_info_parser.h"

#include <locale.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

namespace kv5 {

namespace {

// One row per key position. KeyFromCode goes from the device's code to the letter,
// KeyPositionNumber from the letter to the number, so a new position needs only a new row.
struct KeyCode {
    unsigned char bit;  // after "CONF"
    char digit;         // after "CONf"
    char key;
    short number;
};

constexpr KeyCode kKeyCodes[] = {
    {1, '1', 'R', 1},
    {2, '2', 'X', 2},
    {4, '4', 'Z', 3},
    {8, '8', 'P', 4},
};

constexpr char kKeyOff = 'O';

struct Slice {
    std::size_t pos;
    std::size_t len;
};

struct TextField {
    Slice at;
    std::string CPrinterInfo::*field;
};

constexpr TextField kTextFields[] = {
    {{4, 10}, &CPrinterInfo::SerialNumber},
    {{14, 10}, &CPrinterInfo::FiscalNumber},
    {{24, 36}, &CPrinterInfo::Owner},
    {{149, 3}, &CPrinterInfo::MoneyName},
};

constexpr TextField kDateFields[] = {
    {{60, 8}, &CPrinterInfo::DeviceDate},
    {{140, 8}, &CPrinterInfo::MoneyDate},
};

// HHMMSS without separators; the colons are added when the time is formatted.
constexpr Slice kTime{68, 6};
constexpr std::size_t kKeyCode = 74;
constexpr std::size_t kDecimalPoint = 148;

// Devices with the newer layout report their software at 152; older ones at 110.
constexpr Slice kOlderSoftwareCode{110, 4};
constexpr Slice kOlderSoftwareDate{114, 8};
constexpr Slice kNewerSoftwareCode{152, 4};
constexpr Slice kNewerSoftwareDate{156, 8};

// Entries lie back to back after the mnemonic: entry i starts at 4 + 14 * i, so the eighth covers
// 102 to 115. Character 8 of an entry belongs to none of the slices below.
constexpr std::size_t kTaxEntriesAt = 4;
constexpr std::size_t kTaxEntryLength = 14;
constexpr Slice kTaxDate{0, 8};
constexpr Slice kTaxType{9, 1};
constexpr Slice kTaxRate{10, 4};

struct CounterField {
    Slice at;
    std::int32_t DocumentsCounters::*field;
};

// Positions follow the reply's layout, in which character 31 belongs to no field here.
constexpr CounterField kCounterFields[] = {
    {{0, 10}, &DocumentsCounters::last_check_num},
    {{10, 10}, &DocumentsCounters::last_doc_num},
    {{20, 10}, &DocumentsCounters::last_serv_doc_num},
    {{30, 1}, &DocumentsCounters::article_mode},
    {{32, 1}, &DocumentsCounters::fiscal_report_made},
    {{33, 4}, &DocumentsCounters::fiscal_report_num},
};

// A field the reply does not wholly reach is empty: half a date or half a name would only
// mislead.
std::string_view Field(std::string_view text, Slice at) {
    // The first test must come first: the sizes are unsigned, and the subtraction would wrap for a
    // start past the end. A reply of 150 characters leaves 1 from position 149, less than the 3
    // MoneyName needs, so that name reads as empty.
    if (at.pos > text.size() || text.size() - at.pos < at.len) {
        return {};
    }
    return text.substr(at.pos, at.len);
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Does not guard against overflow; callers pass four digits at most.
std::optional<int> Digits(std::string_view text) {
    if (text.empty()) {
        return std::nullopt;
    }
    int value = 0;
    for (char c : text) {
        if (!IsDigit(c)) {
            return std::nullopt;
        }
        value = value * 10 + (c - '0');
    }
    return value;
}

bool IsBlank(std::string_view text) {
    // The explicit length keeps the NUL in the set, where a plain literal would end at it. An
    // empty text counts as blank too.
    return text.find_first_not_of(std::string_view(" \0", 2)) == std::string_view::npos;
}

std::tm LocalTime(std::time_t t) {
    std::tm tm{};
    localtime_r(&t, &tm);
    return tm;
}

// The record's dates and times are always MM/DD/YY and HH:MM:SS, whatever the user's locale.
std::string FormatC(const std::tm& tm, const char* format) {
    // Built once on first use and kept for the life of the process.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t{});
    if (cLocale == locale_t{}) {
        return {};  // empty reads as "not known", which beats a date in the wrong order
    }
    char out[32];
    const std::size_t n = strftime_l(out, sizeof out, format, &tm, cLocale);
    return std::string(out, n);
}

bool IsLeapYear(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

bool IsCalendarDate(int year, int month, int day) {
    constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12 || day < 1) {
        return false;
    }
    const int last = kDays[month - 1] + (month == 2 && IsLeapYear(year) ? 1 : 0);
    return day <= last;
}

// Newer firmware sends YYYYMMDD; older sends the year's last two digits at characters 3-4.
std::optional<int> ReadYear(std::string_view field) {
    // "20261214" gives 2026 at once. "00261214" reads as 26, below 2000, so characters 3-4 are
    // taken and 26 becomes 2026. The result is never below 2000.
    const std::optional<int> full = Digits(field.substr(0, 4));
    if (full && *full >= 2000) {
        return full;
    }
    const std::optional<int> shortYear = Digits(field.substr(2, 2));
    if (!shortYear) {
        return std::nullopt;
    }
    return 2000 + *shortYear;
}

// The field must have its full eight characters, because substr throws when its start lies past
// the end. ConvertDate turns away the empty one first.
std::optional<std::tm> ReadDate(std::string_view field) {
    const std::optional<int> year = ReadYear(field);
    const std::optional<int> month = Digits(field.substr(4, 2));
    const std::optional<int> day = Digits(field.substr(6, 2));
    if (!year || !month || !day || !IsCalendarDate(*year, *month, *day)) {
        return std::nullopt;
    }
    std::tm tm{};
    // tm counts years from 1900 and months from 0: 2026-12-14 is stored as 126, 11, 14. The
    // weekday stays unset, which %x in the "C" locale does not use.
    tm.tm_year = *year - 1900;
    tm.tm_mon = *month - 1;
    tm.tm_mday = *day;
    return tm;
}

std::string ConvertDate(std::string_view field, std::time_t now) {
    if (field.empty()) {
        return {};
    }
    // An impossible date such as month 13 becomes today, while an absent one has already been
    // returned as empty.
    return FormatC(ReadDate(field).value_or(LocalTime(now)), "%x");
}

std::string ConvertTime(std::string_view field, std::time_t now) {
    if (field.empty()) {
        return {};
    }
    std::tm tm = LocalTime(now);
    const std::optional<int> hour = Digits(field.substr(0, 2));
    const std::optional<int> minute = Digits(field.substr(2, 2));
    const std::optional<int> second = Digits(field.substr(4, 2));
    // The three parts are replaced together or not at all: "090815" gives 09:08:15, but "250815"
    // keeps the whole of the current time rather than mixing the two.
    if (hour && minute && second && *hour < 24 && *minute < 60 && *second < 60) {
        tm.tm_hour = *hour;
        tm.tm_min = *minute;
        tm.tm_sec = *second;
    }
    return FormatC(tm, "%X");
}

char KeyFromCode(std::string_view field) {
    if (field.empty()) {
        return kKeyOff;
    }
    for (const KeyCode& code : kKeyCodes) {
        // Both forms are accepted without looking at the mnemonic. They cannot be confused, since
        // the raw values 1 to 8 differ from the character codes of the digits.
        if (static_cast<unsigned char>(field[0]) == code.bit || field[0] == code.digit) {
            return code.key;
        }
    }
    return kKeyOff;
}

void ReadSoftware(std::string_view reply, CPrinterInfo& info, std::time_t now) {
    const std::string_view newerCode = Field(reply, kNewerSoftwareCode);
    // The code at 152 decides for both fields, so version and date come from the same layout. If a
    // reply ends after the newer code, the date is empty and the older one is not used in its
    // place.
    const bool newer = !IsBlank(newerCode);
    info.SoftwareVersion = newer ? newerCode : Field(reply, kOlderSoftwareCode);
    info.SoftwareDate =
        ConvertDate(Field(reply, newer ? kNewerSoftwareDate : kOlderSoftwareDate), now);
}

void ReadTaxEntry(std::string_view entry, CPrinterInfo::TaxRate& rate, std::time_t now) {
    // Only Date is cleared: Type and the rate texts keep what they held, so test Date before using
    // them.
    if (entry.empty() || entry[0] == '0') {
        rate.Date.clear();
        return;
    }
    rate.Date = ConvertDate(Field(entry, kTaxDate), now);
    const std::string_view type = Field(entry, kTaxType);
    rate.Type = type.empty() ? 0 : type[0];
    const std::string_view digits = Field(entry, kTaxRate);
    rate.RateDigits = digits;
    // The point is placed by splitting the text, with no arithmetic: "2000" becomes "20.00" and
    // "0750" becomes "07.50".
    rate.RatePercent =
        digits.empty() ? std::string()
                       : std::string(digits.substr(0, 2)) + "." + std::string(digits.substr(2, 2));
}

// The decimal number at the start of `slice`, as atol reads it but clamped to 32 bits.
std::int32_t LeadingNumber(std::string_view slice) {
    std::size_t i = slice.find_first_not_of(' ');
    if (i == std::string_view::npos) {
        return 0;
    }
    const bool negative = slice[i] == '-';
    if (slice[i] == '-' || slice[i] == '+') {
        ++i;
    }
    // The negative limit is 2147483648, one more than a positive 32-bit number can hold, hence the
    // 64-bit arithmetic.
    const std::int64_t limit = negative ? -std::int64_t{std::numeric_limits<std::int32_t>::min()}
                                        : std::numeric_limits<std::int32_t>::max();
    std::int64_t value = 0;
    for (; i < slice.size() && IsDigit(slice[i]); ++i) {
        // Clamping at each digit keeps the next multiplication far inside 64 bits, however many
        // digits follow. "4294967296" stays at 2147483647.
        value = std::min(value * 10 + (slice[i] - '0'), limit);
    }
    return static_cast<std::int32_t>(negative ? -value : value);
}

int DigitValue(char c) {
    return IsDigit(c) ? c - '0' : 0;
}

}  // namespace

void PrinterInfoParser::ParseConfiguration(std::string_view reply, CPrinterInfo& info,
                                           std::time_t now) {
    for (const TextField& text : kTextFields) {
        // Assigned even when the slice is empty, so a short reply clears what an earlier one left.
        info.*text.field = Field(reply, text.at);
    }
    for (const TextField& date : kDateFields) {
        info.*date.field = ConvertDate(Field(reply, date.at), now);
    }
    info.DeviceTime = ConvertTime(Field(reply, kTime), now);
    info.KeyPosition = KeyFromCode(Field(reply, {kKeyCode, 1}));
    ReadSoftware(reply, info, now);
    // A reply without a currency keeps the old position, so amounts never lose their point.
    const std::optional<int> point = Digits(Field(reply, {kDecimalPoint, 1}));
    if (point) {
        info.DecPointPosition = *point;
    }
}

void PrinterInfoParser::ParseTaxes(std::string_view reply, CPrinterInfo& info, std::time_t now) {
    for (std::size_t i = 0; i < info.TaxRates.size(); ++i) {
        const std::size_t at = kTaxEntriesAt + i * kTaxEntryLength;
        // Entries past the end are passed on as empty, which marks those rates as not programmed.
        // The test is needed because substr throws for a start beyond the text.
        const std::string_view entry =
            at < reply.size() ? reply.substr(at, kTaxEntryLength) : std::string_view();
        ReadTaxEntry(entry, info.TaxRates[i], now);
    }
}

void PrinterInfoParser::ParseCounters(std::string_view data, DocumentsCounters& counters) {
    // Reset first, so that a counter the data does not reach holds its default and not the
    // previous reply's number.
    counters = DocumentsCounters{};
    for (const CounterField& counter : kCounterFields) {
        // Only the start has to be reached: with 15 characters, last_doc_num is read from
        // characters 10 to 14.
        if (counter.at.pos < data.size()) {
            counters.*counter.field = LeadingNumber(data.substr(counter.at.pos, counter.at.len));
        }
    }
    counters.fiscal_report_made = counters.fiscal_report_made != 0 ? 1 : 0;
}

void PrinterInfoParser::ParseDisplaySettings(std::string_view data, CPrinterInfo& info) {
    if (data.size() <= 2) {
        return;
    }
    // A character that is not a digit is stored as 0.
    info.DisplayType = DigitValue(data[0]);
    info.DisplayFlag = DigitValue(data[1]);
}

short PrinterInfoParser::KeyPositionNumber(char key) {
    // The key-off letter has no row, so it gives 0 like an unknown key.
    for (const KeyCode& code : kKeyCodes) {
        if (code.key == key) {
            return code.number;
        }
    }
    return 0;
}

}  // namespace kv5
