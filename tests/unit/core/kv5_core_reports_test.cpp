#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <limits>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "automation_date.h"
#include "fake_register.h"
#include "kv5_core.h"
#include "pty_pair.h"
#include "recording_log.h"
#include "scripted_ui.h"
#include "string_table.h"
#include "test_settings.h"
#include "timeline_ui.h"

namespace kv5 {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr double kSecond = 1.0 / 86400;

// --- automation dates

TEST(AutomationDateTest, CalendarDates) {
    struct Case {
        double value;
        const char* digits;  // empty: no valid date
    };
    const Case cases[] = {
        {0, "18991230"},
        {1, "18991231"},
        {2, "19000101"},
        // 1900 was no leap year: there is no 29 February between these.
        {59, "19000227"},
        {60, "19000228"},
        {61, "19000301"},
        {36585, "20000229"},
        {40238, "20100301"},
        {40268.75, "20100331"},
        // Before day zero the days count backwards, the time of day still forwards.
        {-1, "18991229"},
        {-1.25, "18991229"},
        {-1.75, "18991229"},
        {-0.5, "18991230"},
        {-36522, "18000101"},
        // The first and last days there are; a second outside them is no date.
        {-657434, "01000101"},
        {-657434.999, "01000101"},
        {-657435, ""},
        {2958465 + 86399 * kSecond, "99991231"},
        {2958466, ""},
        // Times a hair before midnight are the next day, as a second-exact clock shows them;
        // a few seconds before midnight are still the same day.
        {40239 - 1e-9, "20100302"},
        {40238 + 23.0 / 24 + 59.0 / 1440 + 59.0 / 86400, "20100301"},
        {40238 + 23.0 / 24 + 59.0 / 1440 + 60.0 / 86400, "20100302"},
        {40239 - 3 * kSecond, "20100301"},
        {-1.9999999999, "18991230"},
        {kNaN, ""},
        {kInfinity, ""},
        {-kInfinity, ""},
        {1e300, ""},
        {-1e300, ""},
    };
    for (const Case& c : cases) {
        const AutomationDate date(c.value);
        EXPECT_EQ(date.Valid(), *c.digits != '\0') << c.value;
        EXPECT_EQ(date.Digits(), c.digits) << c.value;
    }
}

TEST(AutomationDateTest, OrderFollowsTheMomentOnBothSidesOfDayZero) {
    struct Case {
        double earlier;
        double later;
    };
    const Case cases[] = {
        {40238.25, 40238.75}, {40238.75, 40239.25},
        {-1.25, -1.75},                      // 06:00 and 18:00 of 29 December 1899
        {-1.75, -0.25},       {0.25, -0.5},  // 06:00 and 12:00 of 30 December 1899
        {-kInfinity, 0},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(AutomationDate(c.earlier).Before(AutomationDate(c.later)))
            << c.earlier << " " << c.later;
        EXPECT_FALSE(AutomationDate(c.later).Before(AutomationDate(c.earlier)))
            << c.earlier << " " << c.later;
    }
    EXPECT_FALSE(AutomationDate(40238.5).Before(AutomationDate(40238.5)));
    EXPECT_FALSE(AutomationDate(kNaN).Before(AutomationDate(0)));
    EXPECT_FALSE(AutomationDate(0).Before(AutomationDate(kNaN)));
}

// The local time zone must not move a date: the value already is local.
class TimeZoneTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* tz = std::getenv("TZ");
        saved_ = tz != nullptr ? std::optional<std::string>(tz) : std::nullopt;
    }
    void TearDown() override {
        if (saved_) {
            ::setenv("TZ", saved_->c_str(), 1);
        } else {
            ::unsetenv("TZ");
        }
        ::tzset();
    }

private:
    std::optional<std::string> saved_;
};

TEST_F(TimeZoneTest, NoTimeZoneMovesTheDay) {
    for (const char* zone : {"UTC-14", "UTC+12", "UTC"}) {
        ::setenv("TZ", zone, 1);
        ::tzset();
        for (const double value : {40238.0, 40238.0 + kSecond, 40239 - 10 * kSecond}) {
            EXPECT_EQ(AutomationDate(value).Digits(), "20100301") << zone << " " << value;
        }
    }
}

// --- reports on the line

// Commands as the device received them, passwords and all.
class ReceivedCommands {
public:
    void Add(const std::string& command) {
        std::lock_guard lock(mutex_);
        commands_.push_back(command);
    }
    std::vector<std::string> Since(std::size_t mark) const {
        std::lock_guard lock(mutex_);
        return {commands_.begin() + static_cast<std::ptrdiff_t>(mark), commands_.end()};
    }
    std::size_t Size() const {
        std::lock_guard lock(mutex_);
        return commands_.size();
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> commands_;
};

const std::string kSent = ">>> To Printer >>>";

std::string Status(unsigned messageId) {
    return "[status] " + StringTable::Text(messageId);
}

using Call = std::function<std::int16_t(CKV5Core&)>;

// An engine on a line whose other end plays a register of the chosen model; every command
// that reaches the device is kept with its passwords.
class ReportsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(pty.Ok());
        ASSERT_TRUE(engine.OpenPort(pty.SlavePath()));
        ASSERT_TRUE(engine.StartReceiveThread());
        engine.SetShowErrorMessages(false);
        Answer([](const std::string&) { return std::nullopt; });
    }

    // The device answers through `reply` (nullopt: READY), recording each command first.
    void Answer(std::function<std::optional<std::vector<std::string>>(const std::string&)> reply) {
        device.SetHandler([this, reply](const std::string& c) {
            received.Add(c);
            return reply(c);
        });
    }
    // The device fails every command that starts with `mnemonic`.
    void Refuse(const std::string& mnemonic) {
        Answer([mnemonic](const std::string& c) -> std::optional<std::vector<std::string>> {
            if (c.rfind(mnemonic, 0) == 0) {
                return std::vector<std::string>{"HARDPAPER"};
            }
            return std::nullopt;
        });
    }

    // Call through ASSERT_NO_FATAL_FAILURE.
    void Become(const test::Model& model) {
        device.Become(model);
        ASSERT_GE(engine.GetPrinterKeyPosition(), 0) << model.name;  // reads the whole record
        ASSERT_EQ(engine.ProtocolFamily(), model.family) << model.name;
        ASSERT_EQ(engine.ModelClass(), model.modelClass) << model.name;
    }

    std::vector<std::string> LinesSince(std::size_t mark) const {
        const std::vector<std::string> lines = log.Lines();
        return {lines.begin() + static_cast<std::ptrdiff_t>(mark), lines.end()};
    }

    test::PtyPair pty;
    test::RecordingLog log;
    test::TimelineUi ui{log};
    ReceivedCommands received;
    test::FakeRegister device{pty};  // outlives the engine, which cancels an open check
    CKV5Core engine{test::QuietSettings(), 1, &ui, &log};
};

TEST_F(ReportsTest, CommandTexts) {
    struct Case {
        const test::Model* model;
        const char* what;
        Call call;
        std::vector<std::string> sent;
        std::int16_t result = 1;
    };
    const Case cases[] = {
        {&test::kClass0,
         "range given backwards",
         [](CKV5Core& e) { return e.PeriodicalFiscalReport(12, 5); },
         {"IREN00050012"}},
        {&test::kClass0,
         "one Z report",
         [](CKV5Core& e) { return e.PeriodicalFiscalReport(5, 5); },
         {"IREN"}},
        {&test::kClass0,
         "numbers are never cut",
         [](CKV5Core& e) { return e.PeriodicalFiscalReport(10000, 1); },
         {"IREN000110000"}},
        {&test::kClass2,
         "class 2 keeps the old mnemonic",
         [](CKV5Core& e) { return e.PeriodicalFiscalReport(1, 2); },
         {"IREN00010002"}},
        {&test::kClass4,
         "classes 3-9",
         [](CKV5Core& e) { return e.PeriodicalFiscalReport(12, 5); },
         {"FIRN00050012"}},
        {&test::kClass9,
         "one Z report, classes 3-9",
         [](CKV5Core& e) { return e.PeriodicalFiscalReport(5, 5); },
         {"FIRN"}},
        {&test::kClass0,
         "March 2010",
         [](CKV5Core& e) { return e.PeriodicalFiscalReportDate(40238, 40268); },
         {"IREP2010030120100331"}},
        {&test::kClass0,
         "dates given backwards, times dropped",
         [](CKV5Core& e) { return e.PeriodicalFiscalReportDate(40268.75, 40238.25); },
         {"IREP2010030120100331"}},
        {&test::kClass4,
         "dates, classes 3-9",
         [](CKV5Core& e) { return e.PeriodicalFiscalReportDate(40238, 40268); },
         {"FIRP2010030120100331"}},
        {&test::kClass0,
         "around the missing 29 February 1900",
         [](CKV5Core& e) { return e.PeriodicalFiscalReportDate(61, 60); },
         {"IREP1900022819000301"}},
        {&test::kClass0,
         "before day zero",
         [](CKV5Core& e) { return e.PeriodicalFiscalReportDate(-1.25, 0.5); },
         {"IREP1899122918991230"}},
        {&test::kClass0,
         "no date: NaN",
         [](CKV5Core& e) { return e.PeriodicalFiscalReportDate(kNaN, 40268); },
         {"IREPInvalid DateTime20100331"}},
        {&test::kClass0,
         "no date: after 9999",
         [](CKV5Core& e) { return e.PeriodicalFiscalReportDate(40238, 3e6); },
         {"IREP20100301Invalid DateTime"}},
        {&test::kClass0,
         "no date: minus infinity comes first",
         [](CKV5Core& e) { return e.PeriodicalFiscalReportDate(40268, -kInfinity); },
         {"IREPInvalid DateTime20100331"}},
        {&test::kClass4,
         "X report",
         [](CKV5Core& e) { return e.XReportFromRegisters(); },
         {"ZREP1"}},
        {&test::kClass4, "Z report", [](CKV5Core& e) { return e.ZReport(); }, {"NREP"}},
        {&test::kClass4, "article report", [](CKV5Core& e) { return e.ArticleReport(); }, {"ARTZ"}},
        {&test::kClass4,
         "discount report",
         [](CKV5Core& e) { return e.DiscountReport(); },
         {"DIZV"}},
        {&test::kClass8,
         "zero Z report",
         [](CKV5Core& e) { return e.PrintZeroZReport(); },
         {"nrep"}},
        {&test::kClass9,
         "zero Z report",
         [](CKV5Core& e) { return e.PrintZeroZReport(); },
         {"nrep"}},
        {&test::kClass0,
         "no zero Z report",
         [](CKV5Core& e) { return e.PrintZeroZReport(); },
         {},
         0},
        {&test::kClass4,
         "no zero Z report",
         [](CKV5Core& e) { return e.PrintZeroZReport(); },
         {},
         0},
        {&test::kClass7,
         "no zero Z report",
         [](CKV5Core& e) { return e.PrintZeroZReport(); },
         {},
         0},
        {&test::kClass4,
         "no mode switch but on the Korvel-7",
         [](CKV5Core& e) { return e.ActivatePrinterMode(2); },
         {}},
        {&test::kClass4,
         "article mode keeps its sign, then is read back",
         [](CKV5Core& e) { return e.SetArticleMode(-1); },
         {"ARMO-1", "GLCN"}},
        {&test::kClass4,
         "taxes on the total",
         [](CKV5Core& e) { return e.SetTaxesCalcMode(5); },
         {"PPMD1"}},
        {&test::kClass4,
         "taxes per line",
         [](CKV5Core& e) { return e.SetTaxesCalcMode(0); },
         {"PPMD"}},
        {&test::kClass4,
         "taxes per line",
         [](CKV5Core& e) { return e.SetTaxesCalcMode(-3); },
         {"PPMD"}},
    };
    for (const Case& c : cases) {
        ASSERT_NO_FATAL_FAILURE(Become(*c.model));
        const std::size_t mark = log.Mark();
        EXPECT_EQ(c.call(engine), c.result) << c.model->name << ": " << c.what;
        EXPECT_EQ(log.SentSince(mark), c.sent) << c.model->name << ": " << c.what;
        EXPECT_EQ(engine.GetLastErrorCode(), "") << c.model->name << ": " << c.what;
    }
}

TEST_F(ReportsTest, TheKorvel7SwitchesModesWithPasswordsTheLogNeverShows) {
    struct Case {
        const char* what;
        ModePasswords passwords;
        Call call;
        std::vector<std::string> received;
        std::vector<std::string> logged;
    };
    const ModePasswords factory;
    const ModePasswords odd{"97", "", "864213"};
    const Case cases[] = {
        {"Z report",
         factory,
         [](CKV5Core& e) { return e.ZReport(); },
         {"SVSL26394", "NREP", "SVSL15827"},
         {"SVSL2****", "NREP", "SVSL1****"}},
        {"unknown mode is registration",
         factory,
         [](CKV5Core& e) { return e.ActivatePrinterMode(7); },
         {"SVSL15827"},
         {"SVSL1****"}},
        {"mode 0 has no password",
         factory,
         [](CKV5Core& e) { return e.ActivatePrinterMode(0); },
         {"SVSL0"},
         {"SVSL0"}},
        {"programming",
         factory,
         [](CKV5Core& e) { return e.ActivatePrinterMode(3); },
         {"SVSL37416"},
         {"SVSL3****"}},
        {"a short password as it is",
         odd,
         [](CKV5Core& e) { return e.ActivatePrinterMode(1); },
         {"SVSL197"},
         {"SVSL1**"}},
        {"an empty password",
         odd,
         [](CKV5Core& e) { return e.ActivatePrinterMode(2); },
         {"SVSL2"},
         {"SVSL2"}},
        {"four characters of a long one",
         odd,
         [](CKV5Core& e) { return e.ActivatePrinterMode(3); },
         {"SVSL38642"},
         {"SVSL3****"}},
    };
    ASSERT_NO_FATAL_FAILURE(Become(test::kClass7));
    for (const Case& c : cases) {
        engine.SetModePasswords(c.passwords);
        const std::size_t mark = log.Mark();
        const std::size_t deviceMark = received.Size();
        EXPECT_EQ(c.call(engine), 1) << c.what;
        EXPECT_EQ(received.Since(deviceMark), c.received) << c.what;
        EXPECT_EQ(log.SentSince(mark), c.logged) << c.what;
        for (const std::string& line : LinesSince(mark)) {
            for (const std::string& secret :
                 {c.passwords.registration, c.passwords.reports, c.passwords.programming}) {
                if (!secret.empty()) {
                    EXPECT_EQ(line.find(secret.substr(0, 4)), std::string::npos)
                        << c.what << ": " << line;
                }
            }
        }
    }
}

// On the Korvel-7, with a check open and its status window showing.
TEST_F(ReportsTest, EachReportCancelsSwitchesAndShowsInItsOwnOrder) {
    struct Case {
        const char* what;
        Call call;
        std::vector<std::string> timeline;
        bool checkStaysOpen;
        std::int16_t result = 1;
    };
    const std::string cancel = Status(3004);
    const Case cases[] = {
        {"X report",
         [](CKV5Core& e) { return e.XReportFromRegisters(); },
         {"SVSL2****", "[closed]", Status(3005), "ZREP1", "[closed]", "SVSL1****"},
         true},
        {"Z report",
         [](CKV5Core& e) { return e.ZReport(); },
         {cancel, "CANC", "[closed]", "SVSL2****", Status(3006), "NREP", "[closed]", "SVSL1****"},
         false},
        {"periodical by numbers",
         [](CKV5Core& e) { return e.PeriodicalFiscalReport(1, 3); },
         {cancel, "CANC", "[closed]", Status(3007), "SVSL2****", "FIRN00010003", "[closed]",
          "SVSL1****"},
         false},
        {"periodical by dates",
         [](CKV5Core& e) { return e.PeriodicalFiscalReportDate(40238, 40268); },
         {cancel, "CANC", "[closed]", Status(3007), "SVSL2****", "FIRP2010030120100331", "[closed]",
          "SVSL1****"},
         false},
        {"articles",
         [](CKV5Core& e) { return e.ArticleReport(); },
         {cancel, "CANC", "[closed]", Status(4016), "SVSL2****", "ARTZ", "[closed]", "SVSL1****"},
         false},
        {"discounts",
         [](CKV5Core& e) { return e.DiscountReport(); },
         {cancel, "CANC", "[closed]", Status(3011), "SVSL2****", "DIZV", "[closed]", "SVSL1****"},
         false},
        {"X report, not awaited",
         [](CKV5Core& e) { return e.XReportFromRegistersAsync(); },
         {"SVSL2****", "[closed]", "ZREP1"},
         true},
        {"Z report, not awaited",
         [](CKV5Core& e) { return e.ZReportAsync(); },
         {cancel, "CANC", "[closed]", "SVSL2****", "NREP"},
         false},
        {"zero Z report: not on the Korvel-7",
         [](CKV5Core& e) { return e.PrintZeroZReport(); },
         {},
         true,
         0},
    };
    ASSERT_NO_FATAL_FAILURE(Become(test::kClass7));
    engine.SetShowStatusDialogs(true);
    for (const Case& c : cases) {
        if (engine.CheckOpen()) {
            ASSERT_EQ(engine.AbortCheck(), 1);
        }
        ASSERT_EQ(engine.OpenCheck("1"), 1);
        ASSERT_TRUE(engine.StatusWindowOpen());
        const std::size_t mark = log.Mark();
        EXPECT_EQ(c.call(engine), c.result) << c.what;
        EXPECT_EQ(log.SentSince(mark, true), c.timeline) << c.what;
        EXPECT_EQ(engine.CheckOpen(), c.checkStaysOpen) << c.what;
    }
}

TEST_F(ReportsTest, TheReportsResultIsItsOwnWaitsNotTheModeSwitches) {
    struct Case {
        const char* refused;
        std::int16_t result;
    };
    const Case cases[] = {
        {"SVSL2", 1},
        {"NREP", 0},
        {"SVSL1", 1},
    };
    ASSERT_NO_FATAL_FAILURE(Become(test::kClass7));
    engine.SetShowStatusDialogs(true);
    for (const Case& c : cases) {
        Refuse(c.refused);
        const std::size_t mark = log.Mark();
        EXPECT_EQ(engine.ZReport(), c.result) << c.refused;
        EXPECT_EQ(log.SentSince(mark), (std::vector<std::string>{"SVSL2****", "NREP", "SVSL1****"}))
            << c.refused;
        EXPECT_EQ(engine.GetLastErrorCode(), "HARDPAPER") << c.refused;
        EXPECT_FALSE(engine.StatusWindowOpen()) << c.refused;
    }
}

TEST_F(ReportsTest, UnawaitedReportsReturnAtOnceAndLeaveReportsMode) {
    ASSERT_NO_FATAL_FAILURE(Become(test::kClass7));
    // The device keeps the reports to itself: any wait for them would end in a time-out.
    Answer([](const std::string& c) -> std::optional<std::vector<std::string>> {
        if (c == "ZREP1" || c == "NREP") {
            return std::vector<std::string>{};
        }
        return std::nullopt;
    });
    const std::pair<Call, std::string> cases[] = {
        {[](CKV5Core& e) { return e.XReportFromRegistersAsync(); }, "ZREP1"},
        {[](CKV5Core& e) { return e.ZReportAsync(); }, "NREP"},
    };
    for (const auto& [call, command] : cases) {
        const std::size_t mark = log.Mark();
        EXPECT_EQ(call(engine), 1) << command;
        EXPECT_EQ(log.SentSince(mark), (std::vector<std::string>{"SVSL2****", command}));
        const std::vector<std::string> lines = LinesSince(mark);
        EXPECT_EQ(lines.back(), kSent + command) << "nothing after the send, no wait";
        EXPECT_EQ(engine.GetLastErrorCode(), "") << command;
    }
}

TEST_F(ReportsTest, ARefusedUnawaitedReportShowsAtTheNextCommand) {
    ASSERT_NO_FATAL_FAILURE(Become(test::kClass7));
    Refuse("NREP");
    EXPECT_EQ(engine.ZReportAsync(), 1);
    ASSERT_TRUE(log.WaitFor("<< From Printer <<HARDPAPER"));
    const std::size_t mark = log.Mark();
    EXPECT_EQ(engine.OpenCheck("1"), 0);
    EXPECT_TRUE(log.SentSince(mark).empty()) << "not even the switch back to registration mode";
    EXPECT_EQ(engine.GetLastErrorCode(), "HARDPAPER");
}

TEST_F(ReportsTest, TheArticleModeFollowsTheDevice) {
    ASSERT_NO_FATAL_FAILURE(Become(test::kClass9));
    ASSERT_EQ(engine.ArticleMode(), 0);
    ASSERT_EQ(engine.PrinterInfo().MaxArticles, 15516);

    Refuse("ARMO");
    device.SetArticleMode(2);
    std::size_t mark = log.Mark();
    EXPECT_EQ(engine.SetArticleMode(2), 0);
    EXPECT_EQ(log.SentSince(mark), std::vector<std::string>{"ARMO2"});
    EXPECT_EQ(engine.ArticleMode(), 0);

    Answer([](const std::string&) { return std::nullopt; });
    mark = log.Mark();
    EXPECT_EQ(engine.SetArticleMode(2), 1);
    EXPECT_EQ(log.SentSince(mark), (std::vector<std::string>{"ARMO2", "GLCN"}));
    EXPECT_EQ(engine.ArticleMode(), 2);
    EXPECT_EQ(engine.PrinterInfo().MaxArticles, 999999999);
}

TEST_F(ReportsTest, TaxesPerLineChangesOnlyWhenTheDeviceTookTheMode) {
    struct Case {
        bool before;
        long onTotal;
        bool refused;
        bool after;
    };
    const Case cases[] = {
        {false, -3, false, true}, {false, 0, false, true},  {true, 5, false, false},
        {true, 5, true, true},    {false, -3, true, false},
    };
    ASSERT_NO_FATAL_FAILURE(Become(test::kClass4));
    for (const Case& c : cases) {
        engine.SetTaxesPerLine(c.before);
        if (c.refused) {
            Refuse("PPMD");
        } else {
            Answer([](const std::string&) { return std::nullopt; });
        }
        EXPECT_EQ(engine.SetTaxesCalcMode(c.onTotal), c.refused ? 0 : 1) << c.onTotal;
        EXPECT_EQ(engine.TaxesPerLine(), c.after) << c.onTotal << (c.refused ? " refused" : "");
    }
}

}  // namespace
}  // namespace kv5
