/*
 * Plays both sides of a port's windows: a strand makes the calls an engine would make, while the
 * test's own thread stands in for the person at the screen. A call that needs an answer is
 * submitted first and leaves a future; the test then waits for the window, presses or types, and
 * reads the future through Result, which keeps events running until it is ready. Waiting on such a
 * future before answering the window would leave both threads stuck. Texts cross the border as
 * Windows-1251 bytes on the strand's side and as Unicode in the widgets.
 */
#include "port_windows.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QMessageBox>

#include <gtest/gtest.h>

#include <future>
#include <memory>

#include "connect_printer_dlg.h"
#include "port_windows_fixture.h"
#include "status_dialog.h"

namespace kv5 {
namespace {

using namespace std::chrono_literals;
using test::PortWindowsTest;
using test::Shown;
using test::SpinUntil;
using test::WaitShown;
using test::Win1251;

// Closing a box without a button counts as an answer too: Cancel where Retry and Cancel are
// offered, Ok where Ok is the sole button.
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
        // The lambda holds `c` by reference, so the call has to finish within this round; Result
        // below waits for it.
        std::future<UiAnswer> answer = OnStrand([&] {
            return windows->MessageBox(Win1251("Немає зв'язку з ЕККР"), UiIcon::Stop, c.buttons,
                                       true);
        });
        QMessageBox* box = WaitShown<QMessageBox>();
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->text(), QStringLiteral("Немає зв'язку з ЕККР"));
        // COM3 comes from the port number 3 that the fixture gives to PortWindows.
        EXPECT_TRUE(box->windowTitle().contains(QStringLiteral("COM3")));
        EXPECT_EQ(box->icon(), QMessageBox::Critical);
        // QMessageBox::button gives nullptr for a button the box lacks, so these texts are read
        // just for the pair.
        if (c.buttons == UiButtons::RetryCancel) {
            EXPECT_EQ(box->button(QMessageBox::Retry)->text(), QStringLiteral("&Повторити"));
            EXPECT_EQ(box->button(QMessageBox::Cancel)->text(), QStringLiteral("&Скасувати"));
        }
        if (c.press == QMessageBox::NoButton) {
            box->close();
        } else {
            box->button(c.press)->click();
        }
        EXPECT_EQ(Result(answer), c.answer);
        // The old box must be gone before the next round, or WaitShown could pick it up instead of
        // the new one.
        EXPECT_TRUE(SpinUntil([] { return test::LeftOverWindows().isEmpty(); }));
    }
}

TEST_F(PortWindowsTest, TheConnectDialogWritesWhatThePersonTypedBackInTheEnginesCodePage) {
    ConnectRequest request{"COM3", "", "", 9};
    // `request` is handed over by reference and filled in on the strand, so it is not read here
    // until Result has seen the call end.
    std::future<bool> ok = OnStrand([&] { return windows->ConnectDialog(request); });
    auto* dialog = WaitShown<CConnectPrinterDlg>();
    ASSERT_NE(dialog, nullptr);
    // The fields are told apart by their order in the dialog: cashier first, password second.
    // value() gives nullptr past the end of the list, so checking the second field covers the
    // first as well.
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
    // The round that closes the bridge comes last, because both rounds share the fixture's bridge
    // and nothing here opens it again.
    for (const bool ending : {false, true}) {
        SCOPED_TRACE(ending ? "the manager ends" : "cancel");
        ConnectRequest request{"COM3", "Anna", "12", 9};
        std::future<bool> ok = OnStrand([&] { return windows->ConnectDialog(request); });
        auto* dialog = WaitShown<CConnectPrinterDlg>();
        ASSERT_NE(dialog, nullptr);
        // An edit that has to be dropped: "Anna" must still be in the request after "Olga" was
        // typed.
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
    // A plain get() runs no events on this thread, so the call would hang here if it waited for
    // the window to appear. The window shows up later, while WaitShown spins.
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
    // Destroyed on the strand, where the port's other calls come from; the fixture's pointer is
    // null from here on.
    OnStrand([&] { windows.reset(); }).get();
    EXPECT_TRUE(SpinUntil([] { return test::LeftOverWindows().isEmpty(); }));
}

}  // namespace
}  // namespace kv5
