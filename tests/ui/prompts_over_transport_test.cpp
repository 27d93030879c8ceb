// The manager's object factory and transport in this process with the real windows: one
// port's person takes their time while the other ports' programs are served.

#include <QJsonArray>

#include <gtest/gtest.h>

#include <memory>

#include "connect_printer_dlg.h"
#include "listen_endpoint.h"
#include "object_factory.h"
#include "port_windows.h"
#include "rpc_server.h"
#include "sim_process.h"
#include "test_settings.h"
#include "ui_bridge.h"
#include "ui_test.h"
#include "ws_test_client.h"

namespace kv5 {
namespace {

using test::PumpUntil;
using test::WsTestClient;

constexpr qint64 kOk = 0;
constexpr qint64 kEFail = 2147500037;
const QString kToken = QStringLiteral("fedcba9876543210fedcba9876543210");

class PromptsOverTransportTest : public test::UiTest {
protected:
    void SetUp() override {
        test::UiTest::SetUp();
        ASSERT_TRUE(sim3.WaitReady());
        ASSERT_TRUE(sim4.WaitReady());
        objects = std::make_unique<ObjectFactory>(
            [this] {
                EngineSettings s = test::QuietSettings();
                s.ports[3] = sim3.LinkPath();
                s.ports[4] = sim4.LinkPath();
                return s;
            },
            PortWindows::FactoryOn(bridge));
        server = std::make_unique<RpcServer>(
            [this](std::string_view progid) { return objects->Create(progid); },
            ConnectionPolicy(kToken.toStdString(), {}));
        server->AnnouncePrompts(objects->Prompts());
        ListenEndpoint endpoint;
        endpoint.address = QHostAddress(QHostAddress::LocalHost);
        QString error;
        ASSERT_TRUE(server->Listen(endpoint, error)) << error.toStdString();
    }
    void TearDown() override {
        // As the manager ends: nobody answers any more, the objects go, the ports end.
        bridge.Close();
        server.reset();
        objects.reset();
        test::UiTest::TearDown();
    }

    std::unique_ptr<WsTestClient> Client() {
        auto client = std::make_unique<WsTestClient>();
        EXPECT_TRUE(client->Open(server->Url(), kToken));
        return client;
    }
    static CConnectPrinterDlg* ShownDialog() { return test::ShownWindow<CConnectPrinterDlg>(); }
    static QJsonArray InitArgs(int port, const QString& cashier, const QString& caller) {
        return {port, cashier, QStringLiteral("0000000000"), 0, caller};
    }

    test::SimProcess sim3;
    test::SimProcess sim4;
    UiBridge bridge;  // before the objects: their engines' windows go through it
    std::unique_ptr<ObjectFactory> objects;
    std::unique_ptr<RpcServer> server;
};

TEST_F(PromptsOverTransportTest, OnePortsConnectDialogHoldsUpNoOtherProgram) {
    std::unique_ptr<WsTestClient> waiting = Client();
    const qint64 a = waiting->Create();
    ASSERT_GE(a, 0);
    // No cashier: the person at the screen is asked.
    waiting->Request("invoke", WsTestClient::InvokeParams(a, "Init", InitArgs(3, "", "Kasa A")));
    CConnectPrinterDlg* dialog = nullptr;
    ASSERT_TRUE(PumpUntil([&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            dialog = qobject_cast<CConnectPrinterDlg*>(w);
            if (dialog != nullptr && dialog->isVisible()) {
                return true;
            }
        }
        return false;
    }));

    // Meanwhile another program logs in on port 4 and sells, answered as usual.
    std::unique_ptr<WsTestClient> other = Client();
    const qint64 b = other->Create();
    ASSERT_GE(b, 0);
    EXPECT_EQ(other->Invoke(b, "Init", InitArgs(4, "Ivanova", "Kasa B")).value("hr").toInteger(-1),
              kOk);
    EXPECT_EQ(other->Invoke(b, "OpenCheck", QJsonArray{"1"}).value("hr").toInteger(-1), kOk);
    EXPECT_EQ(other->Invoke(b, "GetPortNumber", QJsonArray{}).value("value").toInt(), 4);
    EXPECT_FALSE(waiting->HasMessage());
    EXPECT_TRUE(dialog->isVisible());

    // The person cancels: the waiting program's Init fails, and then it may go on.
    dialog->reject();
    const std::optional<QJsonObject> answer = waiting->Next();
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->value("result").toObject().value("hr").toInteger(-1), kEFail);
    EXPECT_EQ(waiting->Invoke(a, "GetPortNumber", QJsonArray{}).value("hr").toInteger(-1), kOk);
}

// A program that asked is told when the manager's person is asked something on its behalf,
// and when that has been answered; a program that did not ask hears nothing of it.
TEST_F(PromptsOverTransportTest, WatchersAreToldWhileThePersonIsAsked) {
    std::unique_ptr<WsTestClient> waiting = Client();
    waiting->Request("watchPrompts", {});
    const std::optional<QJsonObject> watching = waiting->Next();
    ASSERT_TRUE(watching.has_value());
    EXPECT_EQ(watching->value("result").toObject().value("prompts").toArray(), QJsonArray());
    std::unique_ptr<WsTestClient> unconcerned = Client();
    const qint64 c = unconcerned->Create();
    ASSERT_GE(c, 0);

    const qint64 a = waiting->Create();
    ASSERT_GE(a, 0);
    waiting->Request("invoke", WsTestClient::InvokeParams(a, "Init", InitArgs(3, "", "Kasa A")));
    const std::optional<QJsonObject> asked = waiting->Next();
    ASSERT_TRUE(asked.has_value());
    EXPECT_FALSE(asked->contains(QStringLiteral("id")));
    EXPECT_EQ(asked->value("method").toString(), QStringLiteral("prompt"));
    const QJsonObject prompt = asked->value("params").toObject();
    EXPECT_EQ(prompt.value("port").toInt(), 3);
    EXPECT_EQ(prompt.value("kind").toString(), QStringLiteral("connect"));
    EXPECT_TRUE(prompt.value("open").toBool());

    // A program that comes now learns of it in its answer.
    std::unique_ptr<WsTestClient> late = Client();
    late->Request("watchPrompts", {});
    const std::optional<QJsonObject> open = late->Next();
    ASSERT_TRUE(open.has_value());
    const QJsonArray prompts = open->value("result").toObject().value("prompts").toArray();
    ASSERT_EQ(prompts.size(), 1);
    EXPECT_EQ(prompts[0].toObject().value("id"), prompt.value("id"));

    CConnectPrinterDlg* dialog = ShownDialog();
    ASSERT_NE(dialog, nullptr);
    dialog->reject();
    const std::optional<QJsonObject> answered = waiting->Next();
    ASSERT_TRUE(answered.has_value());
    EXPECT_EQ(answered->value("method").toString(), QStringLiteral("prompt"));
    EXPECT_EQ(answered->value("params").toObject().value("id"), prompt.value("id"));
    EXPECT_FALSE(answered->value("params").toObject().value("open").toBool());
    const std::optional<QJsonObject> init = waiting->Next();
    ASSERT_TRUE(init.has_value());
    EXPECT_EQ(init->value("result").toObject().value("hr").toInteger(-1), kEFail);
    EXPECT_FALSE(unconcerned->HasMessage());
}

}  // namespace
}  // namespace kv5
