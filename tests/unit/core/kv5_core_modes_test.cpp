/*
 * Checks the commands the engine sends for printer mode, article mode and tax calculation, and
 * what it then believes about the device. Each test first picks a device class, then makes calls
 * on one engine that keeps its state from call to call. Results are read from three sides: the
 * return value, the commands the device received or the log recorded, and the engine's own
 * getters. Refusals are scripted on the device to show that a failed command leaves the engine's
 * state as it was.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine_on_line.h"
#include "kv5_core.h"

namespace kv5 {
namespace {

using Call = std::function<std::int16_t(CKV5Core&)>;

class ModesTest : public test::EngineOnLineTest {};

// An empty list means that the call must send nothing. For the tax mode, 5 gives PPMD1, while 0
// and -3 both give the bare PPMD.
TEST_F(ModesTest, CommandTexts) {
    const Sends cases[] = {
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
         "a negative value: taxes per line",
         [](CKV5Core& e) { return e.SetTaxesCalcMode(-3); },
         {"PPMD"}},
    };
    // A fatal assertion inside the helper only leaves the helper, so the macro is what ends the
    // test at the first failing case.
    for (const Sends& c : cases) {
        ASSERT_NO_FATAL_FAILURE(ExpectSends(c));
    }
}

TEST_F(ModesTest, TheKorvel7SwitchesModesWithPasswordsTheLogNeverShows) {
    struct Case {
        const char* what;
        ModePasswords passwords;
        Call call;
        std::vector<std::string> received;
        std::vector<std::string> logged;
    };
    const ModePasswords factory;
    // One password of each awkward length: two characters go out whole, none leaves just the mode
    // digit, and six are cut to the first four.
    const ModePasswords odd{"97", "", "864213"};
    const Case cases[] = {
        {"Z report",
         factory,
         [](CKV5Core& e) { return e.ZReport(); },
         {"SVSL26394", "GLCN", "NREP", "SVSL15827"},
         {"SVSL2****", "GLCN", "NREP", "SVSL1****"}},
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
    // The engine is shared by the cases. The Z report ends by switching back to mode 1, yet the
    // next case still expects a mode 1 command, so a switch is sent even when that mode is already
    // set.
    for (const Case& c : cases) {
        engine.SetModePasswords(c.passwords);
        const std::size_t mark = log.Mark();
        const std::size_t deviceMark = ReceivedCount();
        EXPECT_EQ(c.call(engine), 1) << c.what;
        // The device must get the real password while the log gets one star per character sent, so
        // masking must not touch what goes on the line.
        EXPECT_EQ(Received(deviceMark), c.received) << c.what;
        EXPECT_EQ(log.SentSince(mark), c.logged) << c.what;
        for (const std::string& line : LinesSince(mark)) {
            for (const std::string& secret :
                 {c.passwords.registration, c.passwords.reports, c.passwords.programming}) {
                // Searching for an empty string matches at position 0 in any line, so an empty
                // password would fail this check. Four characters are searched because no more
                // than that is sent.
                if (!secret.empty()) {
                    EXPECT_EQ(line.find(secret.substr(0, 4)), std::string::npos)
                        << c.what << ": " << line;
                }
            }
        }
    }
}

TEST_F(ModesTest, TheArticleModeFollowsTheDevice) {
    ASSERT_NO_FATAL_FAILURE(Become(test::kClass9));
    ASSERT_EQ(engine.ArticleMode(), 0);
    ASSERT_EQ(engine.PrinterInfo().MaxArticles, 15516);

    // The device already holds mode 2 but refuses the command. The engine must stay at 0 and send
    // no GLCN, as the read-back follows only an accepted ARMO.
    Refuse("ARMO");
    device.SetArticleMode(2);
    std::size_t mark = log.Mark();
    EXPECT_EQ(engine.SetArticleMode(2), 0);
    EXPECT_EQ(log.SentSince(mark), std::vector<std::string>{"ARMO2"});
    EXPECT_EQ(engine.ArticleMode(), 0);

    // With the refusal gone the same call succeeds, and the article limit moves with the mode,
    // from 15516 to 999999999.
    ForgetAnswers();
    mark = log.Mark();
    EXPECT_EQ(engine.SetArticleMode(2), 1);
    EXPECT_EQ(log.SentSince(mark), (std::vector<std::string>{"ARMO2", "GLCN"}));
    EXPECT_EQ(engine.ArticleMode(), 2);
    EXPECT_EQ(engine.PrinterInfo().MaxArticles, 999999999);
}

TEST_F(ModesTest, TaxesPerLineChangesOnlyWhenTheDeviceTookTheMode) {
    struct Case {
        bool before;
        long onTotal;
        bool refused;
        bool after;
    };
    // Each row starts from the opposite of what its command asks for, so both a change and a kept
    // value are visible: true with 5 becomes false, but stays true when refused.
    const Case cases[] = {
        {false, -3, false, true}, {false, 0, false, true},  {true, 5, false, false},
        {true, 5, true, true},    {false, -3, true, false},
    };
    ASSERT_NO_FATAL_FAILURE(Become(test::kClass4));
    for (const Case& c : cases) {
        engine.SetTaxesPerLine(c.before);
        // Clears a refusal scripted by an earlier row, which would otherwise carry over into this
        // one.
        ForgetAnswers();
        if (c.refused) {
            Refuse("PPMD");
        }
        EXPECT_EQ(engine.SetTaxesCalcMode(c.onTotal), c.refused ? 0 : 1) << c.onTotal;
        EXPECT_EQ(engine.TaxesPerLine(), c.after) << c.onTotal << (c.refused ? " refused" : "");
    }
}

}  // namespace
}  // namespace kv5
