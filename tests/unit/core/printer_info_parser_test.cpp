/*
 * Feeds hand-made printer replies to PrinterInfoParser and checks which fields it fills, which it
 * empties and which it leaves alone. ReplyText places fields at fixed positions in a blank text,
 * TaxEntry forms one tax entry and Glcn joins the slices of the counters. The configuration and
 * tax tests share a fixture whose info outlives each parse, so values from an earlier reply can
 * show through, and whose fixed now makes the fallback date and time predictable. The counter and
 * display tests start from odd values to reveal what was not written.
 */
#include <gtest/gtest.h>

#include <ctime>
#include <initializer_list>
#include <string>
#include <string_view>

#include "printer_info_parser.h"

namespace kv5 {
namespace {

using namespace std::string_literals;

// A reply of `length` characters, blank but for its mnemonic and the fields placed into it.
class ReplyText {
public:
    ReplyText(std::string_view mnemonic, std::size_t length) : text_(length, ' ') {
        text_.replace(0, mnemonic.size(), mnemonic);
    }
    // Overwrites in place, so the length stays as built while the field ends inside it. A field
    // running past the end would lengthen the text, and a position beyond the end makes replace
    // throw.
    ReplyText& At(std::size_t pos, std::string_view field) {
        text_.replace(pos, field.size(), field);
        return *this;
    }
    const std::string& Text() const { return text_; }

private:
    std::string text_;
};

// 36 characters in Windows-1251: ТОВ "Корвел" and padding.
const std::string kOwner = "\xD2\xCE\xC2 \"\xCA\xEE\xF0\xE2\xE5\xEB\"" + std::string(24, ' ');

// A "CONF" reply carrying both software layouts; the newer one is in force.
ReplyText FullConfiguration() {
    ReplyText reply("CONF", 164);
    reply.At(4, "4410012345")
        .At(14, "1234567890")
        .At(24, kOwner)
        .At(60, "20050131")
        .At(68, "235959")
        .At(74, "\x02")
        .At(110, "ABCD")
        .At(114, "00050131")
        .At(140, "20240229")
        .At(148, "3")
        .At(149, "UAH")
        .At(152, "DVHN")
        .At(156, "20090520");
    return reply;
}

class PrinterInfoParserTest : public ::testing::Test {
protected:
    // 15 March 2024, 10:20:30 local time, wherever the tests run.
    static std::time_t LocalNow() {
        std::tm tm{};
        // tm counts years from 1900 and months from 0, so 124 and 2 mean March 2024.
        tm.tm_year = 124;
        tm.tm_mon = 2;
        tm.tm_mday = 15;
        tm.tm_hour = 10;
        tm.tm_min = 20;
        tm.tm_sec = 30;
        // Lets mktime find out whether summer time applies; a wrong fixed value could move the
        // hour and break the match with nowTime.
        tm.tm_isdst = -1;
        return std::mktime(&tm);
    }

    void Parse(std::string_view reply) { PrinterInfoParser::ParseConfiguration(reply, info, now); }

    const std::time_t now = LocalNow();
    const std::string nowDate = "03/15/24";
    const std::string nowTime = "10:20:30";
    CPrinterInfo info;
};

TEST_F(PrinterInfoParserTest, ConfigurationFieldsComeFromTheirPositions) {
    // The temporary reply lives until the end of this statement, so the view passed to Parse stays
    // valid for the whole parse.
    Parse(FullConfiguration().Text());
    EXPECT_EQ(info.SerialNumber, "4410012345");
    EXPECT_EQ(info.FiscalNumber, "1234567890");
    EXPECT_EQ(info.Owner, kOwner);
    EXPECT_EQ(info.DeviceDate, "01/31/05");
    EXPECT_EQ(info.DeviceTime, "23:59:59");
    EXPECT_EQ(info.KeyPosition, 'X');
    EXPECT_EQ(info.SoftwareVersion, "DVHN");
    EXPECT_EQ(info.SoftwareDate, "05/20/09");
    EXPECT_EQ(info.MoneyDate, "02/29/24");
    EXPECT_EQ(info.DecPointPosition, 3);
    EXPECT_EQ(info.MoneyName, "UAH");
    // What the configuration does not carry stays as it was.
    EXPECT_EQ(info.MaxArticles, 1999);
    EXPECT_EQ(info.DisplayType, 1);
    EXPECT_EQ(info.DisplayFlag, 0);
}

TEST_F(PrinterInfoParserTest, BothDateFormsAreReadAndBadDatesBecomeToday) {
    struct Case {
        std::string field;
        std::string expected;  // empty: today's date
    };
    // A leading 00 in place of the century marks the older form: 00050131 is 31 January 2005. The
    // year 2100 is no leap year although it divides by 4, while 2000 is one, so only the latter
    // has a 29 February.
    const Case cases[] = {
        {"20050131", "01/31/05"}, {"00050131", "01/31/05"}, {"19990131", "01/31/99"},
        {"20991231", "12/31/99"}, {"20240229", "02/29/24"}, {"00240229", "02/29/24"},
        {"20000229", "02/29/00"}, {"20230229", ""},         {"21000229", ""},
        {"20051301", ""},         {"20050001", ""},         {"20050100", ""},
        {"20050431", ""},         {"2005013x", ""},         {"00x50131", ""},
        {"        ", ""},         {"00000000", ""},
    };
    for (const Case& c : cases) {
        // info is not reset between cases. A parser that merely skipped a bad date would leave
        // 02/29/00 in place at 20230229, and the comparison with today's date would catch it.
        Parse(FullConfiguration().At(60, c.field).Text());
        EXPECT_EQ(info.DeviceDate, c.expected.empty() ? nowDate : c.expected) << c.field;
    }
}

TEST_F(PrinterInfoParserTest, BadTimesBecomeTheCurrentTime) {
    struct Case {
        std::string field;
        std::string expected;  // empty: the current time
    };
    const Case cases[] = {
        {"000000", "00:00:00"}, {"235959", "23:59:59"}, {"070809", "07:08:09"}, {"240000", ""},
        {"126000", ""},         {"120060", ""},         {"12a000", ""},         {"      ", ""},
    };
    for (const Case& c : cases) {
        Parse(FullConfiguration().At(68, c.field).Text());
        EXPECT_EQ(info.DeviceTime, c.expected.empty() ? nowTime : c.expected) << c.field;
    }
}

TEST_F(PrinterInfoParserTest, KeyCodeIsReadAsBitOrDigit) {
    struct Case {
        char code;
        char key;
        short number;
    };
    // A code is a single bit, 1, 2, 4 or 8, or the same digit as a character. The numbers count
    // positions and not bits, so 4 gives Z and 3, and 8 gives P and 4. A value with two bits, such
    // as 3, falls back to O.
    const Case cases[] = {
        {1, 'R', 1},   {'1', 'R', 1}, {2, 'X', 2},   {'2', 'X', 2}, {4, 'Z', 3},
        {'4', 'Z', 3}, {8, 'P', 4},   {'8', 'P', 4}, {0, 'O', 0},   {3, 'O', 0},
        {'3', 'O', 0}, {'0', 'O', 0}, {' ', 'O', 0}, {'R', 'O', 0}, {16, 'O', 0},
    };
    for (const Case& c : cases) {
        Parse(FullConfiguration().At(74, std::string(1, c.code)).Text());
        EXPECT_EQ(info.KeyPosition, c.key) << int(c.code);
        EXPECT_EQ(PrinterInfoParser::KeyPositionNumber(info.KeyPosition), c.number) << int(c.code);
    }
    EXPECT_EQ(PrinterInfoParser::KeyPositionNumber(0), 0);
}

TEST_F(PrinterInfoParserTest, NewerSoftwareLayoutWinsWhenPresent) {
    struct Case {
        std::size_t length;
        std::string newerCode;
        std::string newerDate;
        std::string code;
        std::string date;
    };
    // A newer code that is blank or all zero bytes leaves the older pair in force, even with a
    // newer date present. Once the newer code counts, its own date goes with it: a reply of 156
    // characters ends just before that date, so the date is empty and not 01/31/05. The s suffix
    // keeps the four zero bytes, which a plain literal would lose on becoming a string.
    const Case cases[] = {
        {152, "", "", "ABCD", "01/31/05"},
        {164, "    ", "        ", "ABCD", "01/31/05"},
        {164, "\0\0\0\0"s, "        ", "ABCD", "01/31/05"},
        {164, "    ", "20090520", "ABCD", "01/31/05"},
        {164, "DVHN", "20090520", "DVHN", "05/20/09"},
        {164, "GLEA", "00110504", "GLEA", "05/04/11"},
        {164, "DV  ", "20090520", "DV  ", "05/20/09"},
        {156, "DVHN", "", "DVHN", ""},
    };
    for (const Case& c : cases) {
        ReplyText reply("CONF", c.length);
        reply.At(110, "ABCD").At(114, "00050131");
        if (c.length >= 156) {
            reply.At(152, c.newerCode);
        }
        if (c.length >= 164) {
            reply.At(156, c.newerDate);
        }
        Parse(reply.Text());
        EXPECT_EQ(info.SoftwareVersion, c.code) << c.length << " '" << c.newerCode << "'";
        EXPECT_EQ(info.SoftwareDate, c.date) << c.length << " '" << c.newerCode << "'";
    }
}

TEST_F(PrinterInfoParserTest, ShortRepliesEmptyWhatTheyDoNotReach) {
    Parse(FullConfiguration().Text());
    struct Case {
        std::string reply;
        std::string serial;
        std::string fiscal;
    };
    // A field is taken whole or not at all: CONF44100 holds five of the ten serial characters and
    // gives an empty serial number.
    const Case cases[] = {
        {"", "", ""},
        {"CONF", "", ""},
        {"CONF44100", "", ""},
        {"CONF4410012345", "4410012345", ""},
        {ReplyText("CONF", 30).At(4, "4410012345").At(14, "1234567890").Text(), "4410012345",
         "1234567890"},
        // Half a date and half a time are no date and no time.
        {ReplyText("CONF", 72)
             .At(4, "4410012345")
             .At(14, "1234567890")
             .At(60, "20050131")
             .At(68, "2359")
             .Text(),
         "4410012345", "1234567890"},
    };
    for (const Case& c : cases) {
        Parse(c.reply);
        EXPECT_EQ(info.SerialNumber, c.serial) << c.reply;
        EXPECT_EQ(info.FiscalNumber, c.fiscal) << c.reply;
        // The bounds are where the fields end: the owner at 24 + 36 = 60 and the date at 60 + 8 =
        // 68. A date out of reach is empty, while an unreadable one becomes today's.
        EXPECT_EQ(info.Owner, c.reply.size() >= 60 ? std::string(36, ' ') : "") << c.reply;
        EXPECT_EQ(info.DeviceDate, c.reply.size() >= 68 ? "01/31/05" : "") << c.reply;
        EXPECT_EQ(info.DeviceTime, "") << c.reply;
        EXPECT_EQ(info.KeyPosition, 'O') << c.reply;
        EXPECT_EQ(info.SoftwareVersion, "") << c.reply;
        EXPECT_EQ(info.SoftwareDate, "") << c.reply;
        EXPECT_EQ(info.MoneyDate, "") << c.reply;
        EXPECT_EQ(info.MoneyName, "") << c.reply;
        // The decimal point of the last reply that carried one is kept.
        EXPECT_EQ(info.DecPointPosition, 3) << c.reply;
    }
}

TEST_F(PrinterInfoParserTest, DecimalPointIsOneDigitOrKept) {
    EXPECT_EQ(CPrinterInfo().DecPointPosition, 2);
    struct Case {
        std::string digit;
        int expected;
    };
    const Case cases[] = {{"0", 0}, {"2", 2}, {"3", 3}, {" ", 7}, {"x", 7}};
    for (const Case& c : cases) {
        // Set anew for each case because a successful parse overwrites it; none of the digits
        // below gives 7, so seeing it means the value was kept.
        info.DecPointPosition = 7;
        Parse(FullConfiguration().At(148, c.digit).Text());
        EXPECT_EQ(info.DecPointPosition, c.expected) << c.digit;
    }
}

// "CNAL" followed by eight 14-character entries: date, one unused character, type, rate.
std::string TaxEntry(std::string_view date, char type, std::string_view rate) {
    // Makes 8 + 1 + 1 + 4 = 14 characters, the step between entries, provided the date has 8 and
    // the rate 4.
    return std::string(date) + " " + type + std::string(rate);
}

class TaxesTest : public PrinterInfoParserTest {
protected:
    void ParseTaxes(std::string_view reply) { PrinterInfoParser::ParseTaxes(reply, info, now); }

    // Earlier rates, to show what an unprogrammed entry leaves alone.
    void FillRates() {
        for (CPrinterInfo::TaxRate& rate : info.TaxRates) {
            rate = {"01/01/05", '1', "0700", "07.00"};
        }
    }
};

TEST_F(TaxesTest, EachEntryFillsItsRate) {
    ReplyText reply("CNAL", 4 + 8 * 14);
    // The fourth date is impossible but starts with 2, so its rate counts as programmed and gets
    // today's date. The second starts with 0 and is passed over.
    const std::string entries[] = {
        TaxEntry("20050131", '0', "2000"), TaxEntry("00050131", '1', "0700"),
        TaxEntry("20240229", '2', "1250"), TaxEntry("20051340", '0', "0005"),
        TaxEntry("20100101", '1', "0000"), TaxEntry("20100102", '0', "9999"),
        TaxEntry("20100103", '2', "0100"), TaxEntry("20100104", '1', "1000"),
    };
    for (std::size_t i = 0; i < 8; ++i) {
        reply.At(4 + 14 * i, entries[i]);
    }
    FillRates();
    ParseTaxes(reply.Text());

    struct Expected {
        std::string date;
        char type;
        std::string digits;
        std::string percent;
    };
    // The percent text is the four digits split in the middle: 1250 gives 12.50, and 0005 gives
    // 00.05 with its leading zero kept.
    const Expected expected[] = {
        {"01/31/05", '0', "2000", "20.00"},
        // An older-form date starts with '0', which marks the rate as not programmed.
        {"", '1', "0700", "07.00"},
        {"02/29/24", '2', "1250", "12.50"},
        {nowDate, '0', "0005", "00.05"},
        {"01/01/10", '1', "0000", "00.00"},
        {"01/02/10", '0', "9999", "99.99"},
        {"01/03/10", '2', "0100", "01.00"},
        {"01/04/10", '1', "1000", "10.00"},
    };
    for (std::size_t i = 0; i < 8; ++i) {
        const CPrinterInfo::TaxRate& rate = info.TaxRates[i];
        EXPECT_EQ(rate.Date, expected[i].date) << i;
        EXPECT_EQ(rate.Type, expected[i].type) << i;
        EXPECT_EQ(rate.RateDigits, expected[i].digits) << i;
        EXPECT_EQ(rate.RatePercent, expected[i].percent) << i;
    }
}

TEST_F(TaxesTest, UnprogrammedOrMissingEntriesClearOnlyTheirDate) {
    ReplyText reply("CNAL", 4 + 3 * 14 + 4);
    reply.At(4, TaxEntry("20050131", '0', "2000"))
        .At(18, TaxEntry("00000000", '2', "1234"))
        .At(32, TaxEntry("20050131", '0', "1500"))
        .At(46, "2005");
    FillRates();
    ParseTaxes(reply.Text());

    EXPECT_EQ(info.TaxRates[0].Date, "01/31/05");
    EXPECT_EQ(info.TaxRates[0].RatePercent, "20.00");
    EXPECT_EQ(info.TaxRates[2].RatePercent, "15.00");
    // Entry 1 has a date of zeros and entries 4 to 7 lie past the end, so they lose their date and
    // keep what FillRates gave them.
    for (std::size_t i : {1, 4, 5, 6, 7}) {
        const CPrinterInfo::TaxRate& rate = info.TaxRates[i];
        EXPECT_EQ(rate.Date, "") << i;
        EXPECT_EQ(rate.Type, '1') << i;
        EXPECT_EQ(rate.RateDigits, "0700") << i;
        EXPECT_EQ(rate.RatePercent, "07.00") << i;
    }
    // A cut-off entry that looks programmed reads as empty fields.
    const CPrinterInfo::TaxRate& cut = info.TaxRates[3];
    // Entry 3 starts at 46 and the reply ends at 50: the first character is 2, but the date needs
    // 8 characters, and the type and rate lie beyond the end.
    EXPECT_EQ(cut.Date, "");
    EXPECT_EQ(cut.Type, 0);
    EXPECT_EQ(cut.RateDigits, "");
    EXPECT_EQ(cut.RatePercent, "");
}

struct CountersCase {
    std::string data;
    DocumentsCounters expected;
};

void ExpectCounters(const CountersCase& c) {
    // Starting from 9 shows that a counter expected as 0 was really written and not left
    // untouched.
    DocumentsCounters counters{9, 9, 9, 9, 9, 9};
    PrinterInfoParser::ParseCounters(c.data, counters);
    EXPECT_EQ(counters.last_check_num, c.expected.last_check_num) << "'" << c.data << "'";
    EXPECT_EQ(counters.last_doc_num, c.expected.last_doc_num) << "'" << c.data << "'";
    EXPECT_EQ(counters.last_serv_doc_num, c.expected.last_serv_doc_num) << "'" << c.data << "'";
    EXPECT_EQ(counters.article_mode, c.expected.article_mode) << "'" << c.data << "'";
    EXPECT_EQ(counters.fiscal_report_made, c.expected.fiscal_report_made) << "'" << c.data << "'";
    EXPECT_EQ(counters.fiscal_report_num, c.expected.fiscal_report_num) << "'" << c.data << "'";
}

// The data as its slices: check 10, document 10, service document 10, article mode 1,
// unused 1, fiscal report made 1, fiscal report number 4.
std::string Glcn(std::initializer_list<std::string_view> slices) {
    // Slices are joined as they are, without padding, so one that is too short shifts those after
    // it.
    std::string data;
    for (std::string_view slice : slices) {
        data += slice;
    }
    return data;
}

TEST(DocumentsCountersTest, EachCounterIsReadFromItsOwnSlice) {
    // The flag at 32 is read as yes or no, so 7 gives 1 and a minus gives 0. The report number
    // stops after four characters, 123456 giving 1234, and at the first character that is no
    // digit, 9 99 giving 9.
    const CountersCase cases[] = {
        {"0000000123000000004500000000070 10012", {123, 45, 7, 0, 1, 12}},
        {Glcn({"0000000001", "0000000002", "0000000003", "2", " ", "0", "0003"}),
         {1, 2, 3, 2, 0, 3}},
        {Glcn({"0000000001", "0000000002", "0000000003", "2", " ", "7", "123456"}),
         {1, 2, 3, 2, 1, 1234}},
        {Glcn({"0000000001", "0000000002", "0000000003", "2", "9", "-", "9 99"}),
         {1, 2, 3, 2, 0, 9}},
    };
    for (const CountersCase& c : cases) {
        ExpectCounters(c);
    }
}

TEST(DocumentsCountersTest, SlicesReadLikeDecimalNumbers) {
    // Leading blanks and one sign directly before the digits are accepted, and the first other
    // character ends the number: 12 34 gives 12, 0x12 gives 0, and - 5 gives 0 because a blank
    // follows the sign.
    const CountersCase cases[] = {
        {Glcn({"       123", "  45      ", "      -7  ", "0", " ", "1", "  +5"}),
         {123, 45, -7, 0, 1, 5}},
        {Glcn({"+12       ", "- 5       ", "12 34     ", "2", " ", "-", "-1-2"}),
         {12, 0, 12, 2, 0, -1}},
        {Glcn({"abc       ", "0x12      ", "-999999999", "+", " ", "9", "    "}),
         {0, 0, -999999999, 0, 1, 0}},
        // Too big for 32 bits: clamped, not wrapped.
        {Glcn({"9999999999", "2147483648", "2147483647", "1", " ", "1", "0001"}),
         {2147483647, 2147483647, 2147483647, 1, 1, 1}},
        {Glcn({"          ", "          ", "          ", " ", " ", " ", "    "}),
         {0, 0, 0, 0, 0, 0}},
    };
    for (const CountersCase& c : cases) {
        ExpectCounters(c);
    }
}

TEST(DocumentsCountersTest, SlicesBeyondTheEndReadAsZero) {
    // Unlike the configuration fields, a slice cut short still counts for what is there: 45 alone
    // in the second slice gives 45, and 01 in the last gives 1.
    const CountersCase cases[] = {
        {"", {0, 0, 0, 0, 0, 0}},
        {"0000000123", {123, 0, 0, 0, 0, 0}},
        {Glcn({"0000000123", "45"}), {123, 45, 0, 0, 0, 0}},
        {Glcn({"0000000123", "0000000045", "0000000007"}), {123, 45, 7, 0, 0, 0}},
        {Glcn({"0000000123", "0000000045", "0000000007", "1", " ", "1"}), {123, 45, 7, 1, 1, 0}},
        {Glcn({"0000000123", "0000000045", "0000000007", "1", " ", "1", "01"}),
         {123, 45, 7, 1, 1, 1}},
    };
    for (const CountersCase& c : cases) {
        ExpectCounters(c);
    }
}

TEST(DisplaySettingsTest, FirstTwoDigitsSetTypeAndFlag) {
    struct Case {
        std::string data;
        int type;
        int flag;
    };
    // At least three characters are needed: 210 is read, but 21 leaves both values alone. In a
    // long enough reply, a character that is no digit counts as 0.
    const Case cases[] = {
        {"1000", 1, 0}, {"210", 2, 1}, {"2x0", 2, 0}, {"x10", 0, 1},
        {"21", 5, 7},   {"2", 5, 7},   {"", 5, 7},
    };
    for (const Case& c : cases) {
        CPrinterInfo info;
        info.DisplayType = 5;
        info.DisplayFlag = 7;
        PrinterInfoParser::ParseDisplaySettings(c.data, info);
        EXPECT_EQ(info.DisplayType, c.type) << c.data;
        EXPECT_EQ(info.DisplayFlag, c.flag) << c.data;
    }
}

}  // namespace
}  // namespace kv5
