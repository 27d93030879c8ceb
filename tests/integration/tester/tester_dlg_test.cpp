// The tester's window on the offscreen platform: the port dialog's validation, the
// differences of the manager's copy, and an engineer's session through the real manager.

#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "client_device.h"
#include "enter_port_dlg.h"
#include "manager_on_sim.h"
#include "tester_dlg.h"
#include "ui_test.h"

namespace kv5::tester {
namespace {

using namespace std::chrono_literals;

class TesterDlgTest : public kv5::test::UiTest {};

// Presses "Так" with the fields as given; the text of the validation box, empty when none
// came, and whether the dialog ended.
struct Answer {
    QString box;
    bool accepted = false;
};

Answer TryPort(const QString& port, const QString& host) {
    CEnterPortDlg dialog(Flavour::Standalone, 1, QStringLiteral("\\\\localhost"));
    dialog.PortField()->setText(port);
    dialog.HostField()->setText(host);
    Answer answer;
    kv5::test::DialogAnswerer box(
        [&answer](QDialog* d) {
            if (auto* message = qobject_cast<QMessageBox*>(d)) {
                answer.box = message->text();
            }
            d->accept();
        },
        1s);
    dialog.show();
    dialog.accept();
    answer.accepted = dialog.result() == QDialog::Accepted && !dialog.isVisible();
    dialog.hide();
    return answer;
}

TEST_F(TesterDlgTest, ThePortDialogRefusesWhatIsOutOfRange) {
    struct Case {
        QString port;
        QString host;
        QString box;
    };
    const std::vector<Case> cases = {
        {"17", "\\\\localhost", "Enter an integer between 1 and 16."},
        {"0", "\\\\localhost", "Enter an integer between 1 and 16."},
        {"", "\\\\localhost", "Enter an integer."},
        {"3", QString(51, QLatin1Char('h')), "Enter no more than 50 characters."},
    };
    for (const Case& c : cases) {
        const Answer answer = TryPort(c.port, c.host);
        EXPECT_EQ(answer.box, c.box) << c.port.toStdString();
        EXPECT_FALSE(answer.accepted) << c.port.toStdString();
    }
    for (const QString host : {"\\\\localhost", "till2", "till2:18000"}) {
        const Answer good = TryPort(QStringLiteral("16"), host);
        EXPECT_TRUE(good.box.isEmpty()) << good.box.toStdString();
        EXPECT_TRUE(good.accepted);
    }
    EXPECT_EQ(ClientHost("\\\\localhost"), "localhost");
    EXPECT_EQ(ClientHost("till2:18000"), "till2:18000");
}

TEST_F(TesterDlgTest, TheManagersCopyHasLockInPlaceOfTheOnOffTest) {
    CTesterDlg copy(Flavour::ManagerCopy, {}, std::make_unique<ClientDeviceFactory>(), QIcon());
    EXPECT_EQ(copy.windowTitle(), QStringLiteral("Тестування підключеня крізь COM IKorvel5"));
    auto* lock = copy.findChild<QPushButton*>(QStringLiteral("lockButton"));
    ASSERT_NE(lock, nullptr);
    EXPECT_FALSE(lock->isEnabled());
    EXPECT_EQ(copy.findChild<QPushButton*>(QStringLiteral("onOffButton")), nullptr);

    CTesterDlg program(Flavour::Standalone, {}, std::make_unique<ClientDeviceFactory>(), QIcon());
    EXPECT_EQ(program.windowTitle(), QStringLiteral("Тестування підключення до KV5Manager"));
    EXPECT_NE(program.findChild<QPushButton*>(QStringLiteral("onOffButton")), nullptr);
    EXPECT_EQ(program.findChild<QPushButton*>(QStringLiteral("lockButton")), nullptr);
}

// What the engineer does: connects to the register on COM3, sends "CONF" and reads the
// reply, then finishes, which releases the object.
TEST_F(TesterDlgTest, AnEngineerConnectsAndSendsAConfigurationQuery) {
    client::test::ManagerOnSim manager;
    ASSERT_TRUE(manager.Start()) << manager.Errors();
    TesterSettings settings;
    settings.password = "0000000000";
    client::ConnectOptions options;
    options.startManager = false;
    CTesterDlg dialog(Flavour::Standalone, settings, std::make_unique<ClientDeviceFactory>(options),
                      QIcon());
    std::vector<QString> boxes;
    dialog.SetBoxPresenter([&boxes](BoxKind, const QString& text) { boxes.push_back(text); });
    dialog.show();

    kv5::test::DialogAnswerer port([](QDialog* d) {
        auto* ask = qobject_cast<CEnterPortDlg*>(d);
        ASSERT_NE(ask, nullptr);
        ask->PortField()->setText(QStringLiteral("3"));
        ask->accept();
    });
    dialog.OnConnect();
    ASSERT_TRUE(kv5::test::SpinUntil([&] { return !dialog.Busy(); }, 30s));
    ASSERT_TRUE(dialog.Connected()) << (boxes.empty() ? "" : boxes[0].toStdString());
    EXPECT_EQ(dialog.RememberedPort(), 3);

    dialog.Command()->setText(QStringLiteral("CONF"));
    dialog.OnSend();
    ASSERT_TRUE(kv5::test::SpinUntil([&] { return !dialog.Busy(); }, 30s));
    const QString replies = dialog.Replies()->toPlainText();
    EXPECT_TRUE(replies.startsWith(QStringLiteral("CONF"))) << replies.toStdString();
    EXPECT_TRUE(replies.endsWith(QStringLiteral("READY\n"))) << replies.toStdString();
    EXPECT_TRUE(boxes.empty());

    dialog.accept();
    ASSERT_TRUE(kv5::test::SpinUntil([&] { return !dialog.isVisible(); }, 30s));
    EXPECT_FALSE(dialog.Connected());
    EXPECT_TRUE(manager.Stop());
}

}  // namespace
}  // namespace kv5::tester
