#include "port_windows.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>

#include <gtest/gtest.h>

#include <future>
#include <memory>

#include "code_page.h"
#include "connect_printer_dlg.h"
#include "kv5_core.h"
#include "prn_info_dlg.h"
#include "sim_process.h"
#include "status_dialog.h"
#include "strand.h"
#include "test_settings.h"
#include "ui_bridge.h"
#include "ui_test.h"

namespace kv5 {
namespace {

using namespace std::chrono_literals;
using test::SpinUntil;

std::string Win1251(const char* utf8) {
    return CodePage::Utf8ToWin1251(utf8);
}

// The one visible top-level window of type T, or nullptr.
template <typename T>
T* Shown() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* found = qobject_cast<T*>(w); found != nullptr && found->isVisible()) {
            return found;
        }
    }
    return nullptr;
}

template <typename T>
T* WaitShown() {
    T* found = nullptr;
    SpinUntil([&] { return (found = Shown<T>()) != nullptr; });
    return found;
}

// The windows of port 3, called from a strand of their own as an engine calls them.
class PortWindowsTest : public test::UiTest {
protected:
    template <typename F>
    auto OnStrand(F f) {
        return strand.Submit(std::move(f));
    }
    template <typename R>
    static bool Ready(const std::future<R>& f) {
        return f.wait_for(0s) == std::future_status::ready;
    }
    template <typename R>
    R Result(std::future<R>& f) {
        EXPECT_TRUE(SpinUntil([&] { return Ready(f); }));
        return Ready(f) ? f.get() : R{};
    }

    UiBridge bridge;
    std::unique_ptr<PortWindows> windows =
        std::make_unique<PortWindows>(bridge, 3, std::map<int, std::string>{}, 20ms);
    Strand strand;  // last: ends first, while the windows are still there
};

TEST_F(PortWindowsTest, ABoxShowsTheEnginesTextAndGivesThePersonsAnswer) {
    struct Case {
        const char* name;
        UiButtons buttons;
        QMessageBox::StandardButton press;  // NoButton: the box is closed without a button
        UiAnswer answer;
    };
    const Case cases[] = {
        {"retry", UiButtons::RetryCancel, QMessageBox::Retry, UiAnswer::Retry},
        {"cancel", UiButtons::RetryCancel, QMessageBox::Cancel, UiAnswer::Cancel},
        {"question closed", UiButtons::RetryCancel, QMessageBox::NoButton, UiAnswer::Cancel},
        {"ok", UiButtons::Ok, QMessageBox::Ok, UiAnswer::Ok},
        {"box closed", UiButtons::Ok, QMessageBox::NoButton, UiAnswer::Ok},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::future<UiAnswer> answer = OnStrand([&] {
            return windows->MessageBox(Win1251("Немає зв'язку з ЕККР"), UiIcon::Stop, c.buttons,
                                       true);
        });
        QMessageBox* box = WaitShown<QMessageBox>();
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->text(), QStringLiteral("Немає зв'язку з ЕККР"));
        EXPECT_TRUE(box->windowTitle().contains(QStringLiteral("COM3")));
        EXPECT_EQ(box->icon(), QMessageBox::Critical);
        if (c.buttons == UiButtons::RetryCancel) {
            EXPECT_EQ(box->button(QMessageBox::Retry)->text(), QStringLiteral("Повторити"));
            EXPECT_EQ(box->button(QMessageBox::Cancel)->text(), QStringLiteral("Скасувати"));
        }
        if (c.press == QMessageBox::NoButton) {
            box->close();
        } else {
            box->button(c.press)->click();
        }
        EXPECT_EQ(Result(answer), c.answer);
        EXPECT_TRUE(SpinUntil([] { return test::LeftOverWindows().isEmpty(); }));
    }
}

TEST_F(PortWindowsTest, TheConnectDialogWritesWhatThePersonTypedBackInTheEnginesCodePage) {
    ConnectRequest request{"COM3", "", "", 9};
    std::future<bool> ok = OnStrand([&] { return windows->ConnectDialog(request); });
    auto* dialog = WaitShown<CConnectPrinterDlg>();
    ASSERT_NE(dialog, nullptr);
    auto* cashier = dialog->findChildren<QLineEdit*>().value(0);
    auto* password = dialog->findChildren<QLineEdit*>().value(1);
    ASSERT_NE(password, nullptr);
    cashier->setText(QStringLiteral("Ірина"));
    password->setText(QStringLiteral("1234"));
    dialog->accept();
    EXPECT_TRUE(Result(ok));
    EXPECT_EQ(request.portName, "COM3");
    EXPECT_EQ(request.cashier, Win1251("Ірина"));
    EXPECT_EQ(request.password, "1234");
}

TEST_F(PortWindowsTest, CancelOrTheManagersEndLeaveTheRequestAsItWas) {
    for (const bool ending : {false, true}) {
        SCOPED_TRACE(ending ? "the manager ends" : "cancel");
        ConnectRequest request{"COM3", "Anna", "12", 9};
        std::future<bool> ok = OnStrand([&] { return windows->ConnectDialog(request); });
        auto* dialog = WaitShown<CConnectPrinterDlg>();
        ASSERT_NE(dialog, nullptr);
        dialog->findChildren<QLineEdit*>().value(0)->setText(QStringLiteral("Olga"));
        if (ending) {
            bridge.Close();
        } else {
            dialog->reject();
        }
        EXPECT_FALSE(Result(ok));
        EXPECT_EQ(request.cashier, "Anna");
        EXPECT_EQ(request.password, "12");
        EXPECT_TRUE(SpinUntil([] { return test::LeftOverWindows().isEmpty(); }));
    }
}

TEST_F(PortWindowsTest, TheStatusWindowFollowsTheEngineWithoutHoldingItUp) {
    OnStrand([&] {
        windows->ShowStatus({Win1251("Друкування чека..."), Win1251("\"Хліб\""), "1250"});
    }).get();  // returns without anybody at the screen
    auto* status = WaitShown<CStatusDialog>();
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->m_strOperation, QStringLiteral("Друкування чека..."));
    EXPECT_EQ(status->m_strGoods, QStringLiteral("\"Хліб\""));
    EXPECT_EQ(status->m_strAmount, QStringLiteral("1250"));

    OnStrand([&] { windows->CloseStatus(); }).get();
    EXPECT_TRUE(SpinUntil([] { return test::LeftOverWindows().isEmpty(); }));

    // A port that ends with its window up takes the window with it.
    OnStrand([&] { windows->ShowStatus({Win1251("З'єднання з ЕККР"), {}, {}}); }).get();
    ASSERT_NE(WaitShown<CStatusDialog>(), nullptr);
    OnStrand([&] { windows.reset(); }).get();
    EXPECT_TRUE(SpinUntil([] { return test::LeftOverWindows().isEmpty(); }));
}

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
    EXPECT_TRUE(SpinUntil([&] { return status->m_strAmount == QStringLiteral("Сумма: 2500"); }))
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
