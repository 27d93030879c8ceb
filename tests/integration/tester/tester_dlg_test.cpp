// The tester's window on the offscreen platform: the port dialog's validation, the
// differences of the manager's copy, and an engineer's session through the real manager.

#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "client_device.h"
#include "com_status.h"
#include "enter_port_dlg.h"
#include "help_browser_window.h"
#include "help_window.h"
#include "manager_on_sim.h"
#include "tester_dlg.h"
#include "ui_test.h"

namespace kv5::tester {
namespace {

using namespace std::chrono_literals;

class TesterDlgTest : public kv5::test::UiTest {};

// A manager that answers from a table: each member its result, Init failing on the passes
// listed (counted over every object made).
class TableDevice : public DeviceObject {
public:
    // The table and the counter belong to the factory and are held by reference: an answer changed
    // between calls takes effect at once, and the count runs on over objects made later. The
    // factory must outlive its devices. A null holdInit means that Init is not held up.
    TableDevice(std::map<std::string, CallResult>& answers, int& inits, std::atomic<bool>* holdInit)
        : answers_(answers), inits_(inits), holdInit_(holdInit) {}
    void WatchPrompts(PromptListener listener) override { listener_ = std::move(listener); }
    // The arguments are ignored. For Init the row numbered with the count is tried first, then the
    // plain row; a member without a row gets a default CallResult, which the window takes as
    // success. With only "Init#2" in the table, the first Init succeeds, the second fails and the
    // third succeeds again.
    CallResult Call(std::string_view member, const std::vector<client::Value>&) override {
        if (member == "Init") {
            ++inits_;
            // As the manager does while its person is asked: told, then held until answered.
            if (holdInit_ != nullptr && listener_) {
                listener_({3, "connect", "COM3", true});
                // The flag is atomic because the test clears it while this call is waiting. After
                // 10 s the wait ends anyway and Init goes on to its answer, so a flag left set
                // does not hang the run.
                kv5::test::SpinUntil([this] { return !holdInit_->load(); }, 10s);
                listener_({3, "connect", "COM3", false});
            }
            const auto failing = answers_.find("Init#" + std::to_string(inits_));
            if (failing != answers_.end()) {
                return failing->second;
            }
        }
        const auto it = answers_.find(std::string(member));
        return it != answers_.end() ? it->second : CallResult{};
    }

private:
    std::map<std::string, CallResult>& answers_;
    int& inits_;
    std::atomic<bool>* holdInit_;
    PromptListener listener_;
};

class TableFactory : public DeviceFactory {
public:
    // Only an Ok reach yields an object; otherwise the caller gets just the result, and no Init
    // can follow. prompting is read here, so it must be set before the connection starts.
    Creation Create(const std::string&) override {
        Creation creation;
        creation.reach = reach;
        if (reach.Ok()) {
            creation.object =
                std::make_unique<TableDevice>(answers, inits, prompting ? &holdInit : nullptr);
        }
        return creation;
    }
    CallResult reach;
    // Change this only while no call is running: the devices read it without a lock.
    std::map<std::string, CallResult> answers;
    int inits = 0;
    bool prompting = false;
    std::atomic<bool> holdInit{true};
};

// A call that was answered, but with a failure: hr is the general kFail, the reason tells which
// failure it was, and lost is left alone, unlike in a broken connection.
CallResult Refusal(const char* code, const char* message, const char* source) {
    CallResult result;
    result.hr = hr::kFail;
    result.reason = client::Reason{code, message, source};
    return result;
}

// The standalone window on a table manager, with its boxes recorded and the port dialog
// answered with COM3.
struct TableWindow {
    // Ownership moves into the dialog, so the raw pointer is taken first; it is good for as long
    // as the dialog lives.
    explicit TableWindow(int passes = 50) {
        auto owned = std::make_unique<TableFactory>();
        factory = owned.get();
        TesterSettings settings;
        settings.onOffPasses = passes;
        dialog =
            std::make_unique<CTesterDlg>(Flavour::Standalone, settings, std::move(owned), QIcon());
        // Recorded instead of shown, since a modal box would hold the test up. The lambda captures
        // this, so a TableWindow must stay where it was built.
        dialog->SetBoxPresenter([this](BoxKind, const QString& text) { boxes.push_back(text); });
        dialog->show();
    }
    // Presses a button and waits for the work behind it. The answerer lives until the return,
    // types 3 into the port dialog and accepts that and whatever other dialog it is handed, while
    // SpinUntil waits for Busy to end. False means still busy after 30 s.
    bool Run(void (CTesterDlg::*button)()) {
        kv5::test::DialogAnswerer port([](QDialog* d) {
            if (auto* ask = qobject_cast<CEnterPortDlg*>(d)) {
                ask->PortField()->setText(QStringLiteral("3"));
            }
            d->accept();
        });
        ((*dialog).*button)();
        return kv5::test::SpinUntil([this] { return !dialog->Busy(); }, 30s);
    }
    QPushButton* Button(const char* name) const {
        return dialog->findChild<QPushButton*>(QString::fromLatin1(name));
    }

    TableFactory* factory = nullptr;
    std::unique_ptr<CTesterDlg> dialog;
    std::vector<QString> boxes;
};

// The buttons that are enabled only while connected; connectButton and runButton stay enabled in
// both states and are checked apart.
constexpr std::array<const char*, 5> kConnectedButtons{
    "portNumberButton", "disconnectButton", "sendButton", "configButton", "testCheckButton"};

TEST_F(TesterDlgTest, TheIndicatorAndTheButtonsFollowTheConnection) {
    TableWindow window;
    const auto expectConnected = [&window](bool connected) {
        for (const char* name : kConnectedButtons) {
            ASSERT_NE(window.Button(name), nullptr) << name;
            EXPECT_EQ(window.Button(name)->isEnabled(), connected) << name;
        }
        EXPECT_TRUE(window.Button("connectButton")->isEnabled());
        EXPECT_TRUE(window.Button("runButton")->isEnabled());
    };
    expectConnected(false);
    EXPECT_TRUE(window.dialog->Indicator()->text().startsWith(QStringLiteral("Не підключено")));

    ASSERT_TRUE(window.Run(&CTesterDlg::OnConnect));
    expectConnected(true);
    EXPECT_EQ(window.dialog->Indicator()->text(),
              QStringLiteral("Підключено: COM3 на \\\\localhost"));

    ASSERT_TRUE(window.Run(&CTesterDlg::OnDisconnect));
    expectConnected(false);

    // A login the register refuses leaves it unconnected, and the box says why.
    window.factory->answers["Init"] = Refusal("SOFTUPAS", "Невірний пароль", "device");
    ASSERT_TRUE(window.Run(&CTesterDlg::OnConnect));
    expectConnected(false);
    // boxes is never emptied, so a size of 1 also shows that the earlier connect and disconnect
    // gave no box.
    ASSERT_EQ(window.boxes.size(), 1u);
    // The parts come from the refusal: its message, its code, "device" worded as the register's,
    // kFail as E_FAIL, and a hint that fits SOFTUPAS.
    EXPECT_EQ(window.boxes[0].toStdString(),
              "Init on COM3 failed: Невірний пароль (SOFTUPAS, the register's reason; E_FAIL).\n"
              "What to try: the cashier password is not the register's: give it with "
              "--password-file or KV5_TESTER_PASSWORD.");
}

// While a call waits for the manager's person, the window says what the person is asked.
TEST_F(TesterDlgTest, TheIndicatorSaysWhatTheManagersPersonIsAsked) {
    TableWindow window;
    window.factory->prompting = true;
    kv5::test::DialogAnswerer port([](QDialog* d) {
        if (auto* ask = qobject_cast<CEnterPortDlg*>(d)) {
            ask->PortField()->setText(QStringLiteral("3"));
        }
        d->accept();
    });
    // Called directly, not through Run, which waits for Busy to end: Init is held until holdInit
    // is cleared further down, and the window must be looked at in between.
    window.dialog->OnConnect();
    const QString asked = QStringLiteral(
        "Менеджер чекає на відповідь людини біля свого екрана: connect dialog for "
        "COM3");
    EXPECT_TRUE(kv5::test::SpinUntil(
        [&] { return window.dialog->Indicator()->text().contains(asked); }, 10s))
        << window.dialog->Indicator()->text().toStdString();
    EXPECT_FALSE(window.Button("connectButton")->isEnabled());
    window.factory->holdInit = false;
    ASSERT_TRUE(kv5::test::SpinUntil([&] { return !window.dialog->Busy(); }, 10s));
    EXPECT_FALSE(window.dialog->Indicator()->text().contains(asked));
    EXPECT_TRUE(window.dialog->Connected());
}

// Every failure says what failed, why and what to try; never a bare status description.
TEST_F(TesterDlgTest, ErrorBoxesCarryTheReasonAndWhatToTry) {
    // reach is the result of getting at the manager, init that of the login; one of the two fails
    // in each case, and says lists pieces the box must contain.
    struct Case {
        const char* name;
        CallResult reach;
        CallResult init;
        std::vector<std::string> says;
    };
    CallResult refused;
    refused.hr = hr::kServerUnavailable;
    refused.lost = client::Error::Kind::Connect;
    refused.detail = "connect localhost:17654: Connection refused";
    CallResult noToken;
    noToken.hr = hr::kAccessDenied;
    noToken.lost = client::Error::Kind::NoToken;
    noToken.detail = "no token for till2";
    CallResult silent;
    silent.hr = hr::kTimeout;
    silent.lost = client::Error::Kind::Timeout;
    silent.detail =
        "no answer within 60 s: the manager asks the person at its screen: connect dialog for COM3";
    // An empty {} is a success at that stage. Where reach fails, no object is made and the init
    // column is not used. The hint follows the reason's code: HARDPAPER asks for paper, while
    // SOFTODD, an unknown one, falls back to the register's own message.
    const std::vector<Case> cases = {
        {"no manager",
         refused,
         {},
         {"Cannot reach KV5Manager on \\\\localhost: connect localhost:17654: Connection refused.",
          "What to try: start KV5ManagerPlus"}},
        {"no token", noToken, {}, {"no token for till2.", "[RemoteHosts]"}},
        {"port",
         {},
         Refusal("PORTOPENERROR", "Помилка відкриття порту COM3", "manager"),
         {"Init on COM3 failed: Помилка відкриття порту COM3 (PORTOPENERROR, the manager's reason;",
          "What to try: check that the register's cable is in COM3"}},
        {"paper",
         {},
         Refusal("HARDPAPER", "Нема паперу", "device"),
         {"(HARDPAPER, the register's reason; E_FAIL)", "What to try: put paper"}},
        {"unknown code",
         {},
         Refusal("SOFTODD", "Щось", "device"),
         {"What to try: do what the register's message says"}},
        {"no reason", {}, Refusal("", "", "manager"), {"What to try: look at the manager's"}},
        {"waits for the person",
         {},
         silent,
         {"connect dialog for COM3.", "What to try: answer it at the manager's screen"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TableWindow window;
        window.factory->reach = c.reach;
        window.factory->answers["Init"] = c.init;
        ASSERT_TRUE(window.Run(&CTesterDlg::OnConnect));
        ASSERT_EQ(window.boxes.size(), 1u);
        const std::string box = window.boxes[0].toStdString();
        for (const std::string& part : c.says) {
            EXPECT_NE(box.find(part), std::string::npos) << box;
        }
        EXPECT_EQ(box.find("Unspecified error"), std::string::npos) << box;
        EXPECT_EQ(box.find("CoCreateInstanceEx"), std::string::npos) << box;
    }
}

TEST_F(TesterDlgTest, TheOnOffTestShowsItsPassesAndEndsWithASummary) {
    TableWindow window(4);
    // Only the second of the 4 passes is refused; the run must go on after it, giving 3 good
    // passes and 1 bad.
    window.factory->answers["Init#2"] = Refusal("CONNTIMEOUT", "Немає зв'язку з ЕККР", "manager");
    std::vector<int> shown;
    QObject::connect(window.dialog->Progress(), &QProgressBar::valueChanged,
                     [&shown](int value) { shown.push_back(value); });
    ASSERT_TRUE(window.Run(&CTesterDlg::OnOnOffTest));
    EXPECT_EQ(window.factory->inits, 4);
    // Five values for 4 passes: the 0 set at the start, then one for each pass, the failed one
    // too.
    EXPECT_EQ(shown, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(window.dialog->Progress()->maximum(), 4);
    EXPECT_FALSE(window.dialog->Progress()->isVisible());
    ASSERT_EQ(window.boxes.size(), 1u);
    const std::string box = window.boxes[0].toStdString();
    // rfind with position 0 asks whether the box begins with this text; the time taken differs
    // from run to run, so the comparison stops before it.
    EXPECT_EQ(box.rfind("Тестування закінчено.\nПроходів: 4 з 4, вдалих: 3, невдалих: 1, час: ", 0),
              0u)
        << box;
    EXPECT_NE(box.find("The first failure: Init on COM3 failed: Немає зв'язку з ЕККР (CONNTIMEOUT"),
              std::string::npos)
        << box;
}

TEST_F(TesterDlgTest, F1OpensTheTestersHelpPage) {
    TableWindow window;
    window.dialog->activateWindow();
    // Activation is up to the window system and may come later, so the key is held back until the
    // window is active.
    ASSERT_TRUE(kv5::test::SpinUntil(
        [&window] { return QApplication::activeWindow() == window.dialog.get(); }, 5s));
    QTest::keyClick(window.dialog.get(), Qt::Key_F1);
    auto* help = qobject_cast<HelpBrowserWindow*>(help::CurrentWindow());
    ASSERT_NE(help, nullptr);
    EXPECT_TRUE(help->isVisible());
    EXPECT_EQ(help->Page(), help::PageFor(help::kTester));
    EXPECT_FALSE(help->PageTitle().isEmpty());
    help->close();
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
        // Stricter than TableWindow::Run: a dialog other than the port dialog fails the test here
        // instead of being accepted.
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
    // The replies come while the window is busy, so the field is read only once that has ended;
    // READY as its last line shows that the answer came to its end.
    ASSERT_TRUE(kv5::test::SpinUntil([&] { return !dialog.Busy(); }, 30s));
    const QString replies = dialog.Replies()->toPlainText();
    EXPECT_TRUE(replies.startsWith(QStringLiteral("CONF"))) << replies.toStdString();
    EXPECT_TRUE(replies.endsWith(QStringLiteral("READY\n"))) << replies.toStdString();
    EXPECT_TRUE(boxes.empty());

    dialog.accept();
    // The window may stay visible after accept while the object is released, so the test waits for
    // it to go before checking the connection and stopping the manager.
    ASSERT_TRUE(kv5::test::SpinUntil([&] { return !dialog.isVisible(); }, 30s));
    EXPECT_FALSE(dialog.Connected());
    EXPECT_TRUE(manager.Stop());
}

}  // namespace
}  // namespace kv5::tester
