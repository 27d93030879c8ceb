/*
 * Runs a CKV5Core against a simulated register and checks the information dialog and the status
 * window that come up while a client logs in, opens a check, sells a line and closes the check.
 * Engine calls go to the strand through OnStrand and come back as futures, while the test thread
 * looks for the windows with WaitShown and SpinUntil. Login has to finish before the check calls,
 * as each step builds on the state the previous one left in the same engine.
 */
#include "port_windows.h"

#include <QLabel>

#include <gtest/gtest.h>

#include <future>
#include <memory>

#include "kv5_core.h"
#include "port_windows_fixture.h"
#include "prn_info_dlg.h"
#include "sim_process.h"
#include "status_dialog.h"
#include "test_settings.h"

namespace kv5 {
namespace {

using namespace std::chrono_literals;
using test::PortWindowsTest;
using test::Shown;
using test::SpinUntil;
using test::WaitShown;
using test::Win1251;

// An engine of its own on korvel-sim, with these windows, on its strand: what the person sees
// while the cashier's program connects and sells.
class EngineWindowsTest : public PortWindowsTest {
protected:
    void SetUp() override {
        PortWindowsTest::SetUp();
        ASSERT_TRUE(sim.WaitReady());
        engine = std::make_unique<CKV5Core>(test::QuietSettings(), 3, std::move(windows));
        engine->SetShowErrorMessages(false);
        engine->SetShowStatusDialogs(true);
    }
    void TearDown() override {
        // The engine is destroyed on the strand, where its calls run; get() holds back the base
        // teardown until that is done.
        OnStrand([&] { engine.reset(); }).get();
        PortWindowsTest::TearDown();
    }

    test::SimProcess sim;
    std::unique_ptr<CKV5Core> engine;
};

TEST_F(EngineWindowsTest, AfterLoginTheInformationDialogCountsDownAndClosesByItself) {
    std::future<std::int16_t> init =
        OnStrand([&] { return engine->Init(sim.LinkPath(), "Ivanova", "0000000000"); });
    auto* info = WaitShown<CPrnInfoDlg>();
    ASSERT_NE(info, nullptr);
    EXPECT_FALSE(Ready(init));  // Init waits for the dialog
    EXPECT_EQ(Result(init), 1);
    EXPECT_TRUE(SpinUntil([] { return test::LeftOverWindows().isEmpty(); }));
}

TEST_F(EngineWindowsTest, TheStatusWindowTellsWhatTheCheckIsDoing) {
    std::future<std::int16_t> init =
        OnStrand([&] { return engine->Init(sim.LinkPath(), "Ivanova", "0000000000"); });
    EXPECT_EQ(Result(init), 1);
    SpinUntil([] { return Shown<CPrnInfoDlg>() == nullptr; });

    OnStrand([&] { return engine->OpenCheck(Win1251("Відділ 1")); }).get();
    auto* status = WaitShown<CStatusDialog>();
    ASSERT_NE(status, nullptr);
    EXPECT_TRUE(SpinUntil([&] {
        return status->m_strOperation.startsWith(QStringLiteral("Відкривання чека для відділка:"));
    }));
    EXPECT_TRUE(status->GoodsField()->isHidden());

    OnStrand([&] { return engine->FiscalLine(Win1251("Хліб"), 2, 1250, 0, 1, 0, 0); }).get();
    // The price is passed in hundredths: 1250 is 12.50, and 2 x 12.50 gives the 25.00 awaited
    // here. The window is polled because its text may change after the engine call has returned.
    EXPECT_TRUE(SpinUntil([&] { return status->m_strAmount == QStringLiteral("Сумма: 25.00"); }))
        << status->m_strAmount.toStdString();
    EXPECT_EQ(status->m_strOperation, QStringLiteral("Друкування чека..."));
    EXPECT_TRUE(status->m_strGoods.startsWith(QStringLiteral("\"Хліб")));
    EXPECT_TRUE(status->m_strGoods.endsWith(QStringLiteral(" - Кол-во: 2, Цена: 12.50")))
        << status->m_strGoods.toStdString();
    EXPECT_FALSE(status->GoodsField()->isHidden());

    OnStrand([&] { return engine->CloseCheck(); }).get();
    EXPECT_TRUE(SpinUntil([] { return Shown<CStatusDialog>() == nullptr; }));
}

}  // namespace
}  // namespace kv5
