/*
 * Checks the way from a configuration file to a usable listening address. AutomationSettings::Read
 * takes the [Automation] section and fills in defaults, and ListenEndpoint::From then either
 * accepts the settings, loading the TLS certificate and key, or refuses them with an error text.
 * The endpoint cases build their settings directly, without a file, and share one temporary folder
 * for the certificate files.
 */
#include <gtest/gtest.h>

#include <QSslCertificate>
#include <QSslKey>

#include <optional>
#include <string>

#include "automation_settings.h"
#include "config_store.h"
#include "listen_endpoint.h"
#include "temp_folder.h"
#include "test_certificate.h"

namespace kv5 {
namespace {

TEST(AutomationSettingsTest, ReadsTheSectionWithItsDefaults) {
    test::TempFolder folder;
    // Nothing has written none.conf, so these values come from the defaults alone.
    const AutomationSettings defaults =
        AutomationSettings::Read(ConfigStore(QString::fromStdString(folder.PathOf("none.conf"))));
    EXPECT_EQ(defaults.listenAddress, "127.0.0.1");
    EXPECT_EQ(defaults.port, 17654u);
    EXPECT_TRUE(defaults.certificateFile.isEmpty());
    EXPECT_TRUE(defaults.allowedOrigins.isEmpty());

    const std::string path = folder.Write("kv5.conf",
                                          "[Automation]\n"
                                          "ListenAddress=::1\n"
                                          "Port=0\n"
                                          "AllowedOrigins=https://a.example, https://b.example "
                                          "http://localhost:8080\n");
    // Port=0 is a real setting and must come back as 0, not be taken as unset and replaced by
    // 17654.
    const AutomationSettings s =
        AutomationSettings::Read(ConfigStore(QString::fromStdString(path)));
    EXPECT_EQ(s.listenAddress, "::1");
    EXPECT_EQ(s.port, 0u);
    EXPECT_EQ(s.allowedOrigins,
              (QStringList{"https://a.example", "https://b.example", "http://localhost:8080"}))
        << "commas, blanks or both";
}

// Fields not named here keep what a default-constructed AutomationSettings holds. An empty cert or
// key stands for one that is not configured.
AutomationSettings Settings(const QString& address, std::uint32_t port, const QString& cert = {},
                            const QString& key = {}) {
    AutomationSettings s;
    s.listenAddress = address;
    s.port = port;
    s.certificateFile = cert;
    s.keyFile = key;
    return s;
}

TEST(ListenEndpointTest, UsableSettingsGiveAnEndpointAndOthersAClearError) {
    test::TempFolder folder;
    // The TLS cases below read cert.pem and key.pem from this folder, so there is no point in
    // going on without them.
    ASSERT_TRUE(test::MakeTestCertificate(folder));
    const QString cert = QString::fromStdString(folder.PathOf("cert.pem"));
    const QString key = QString::fromStdString(folder.PathOf("key.pem"));
    const QString garbage = QString::fromStdString(folder.Write("garbage.pem", "not a key"));

    struct Case {
        const char* name;
        AutomationSettings settings;
        std::optional<QHostAddress> address;  // nothing: refused
        const char* errorMentions = "";
        bool tls = false;
    };
    const Case cases[] = {
        {"loopback", Settings("127.0.0.1", 17654), QHostAddress("127.0.0.1")},
        {"IPv6 loopback", Settings("::1", 0), QHostAddress("::1")},
        {"every address", Settings("0.0.0.0", 0), QHostAddress("0.0.0.0")},
        {"localhost", Settings("LocalHost", 0), QHostAddress(QHostAddress::LocalHost)},
        {"a host name", Settings("till.example", 0), std::nullopt, "till.example"},
        {"empty", Settings("", 0), std::nullopt, "ListenAddress"},
        {"port too big", Settings("127.0.0.1", 65536), std::nullopt, "65536"},
        {"TLS", Settings("127.0.0.1", 0, cert, key), QHostAddress("127.0.0.1"), "", true},
        {"certificate without key", Settings("127.0.0.1", 0, cert, ""), std::nullopt, "KeyFile"},
        {"key without certificate", Settings("127.0.0.1", 0, "", key), std::nullopt,
         "CertificateFile"},
        {"missing certificate", Settings("127.0.0.1", 0, cert + ".gone", key), std::nullopt,
         ".gone"},
        {"key file not a key", Settings("127.0.0.1", 0, cert, garbage), std::nullopt,
         "garbage.pem"},
        {"certificate file not one", Settings("127.0.0.1", 0, garbage, key), std::nullopt,
         "garbage.pem"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString error;
        const std::optional<ListenEndpoint> endpoint = ListenEndpoint::From(c.settings, error);
        // An ASSERT inside the loop ends the whole test, so the cases after a failing one do not
        // run.
        ASSERT_EQ(endpoint.has_value(), c.address.has_value()) << error.toStdString();
        if (!endpoint) {
            EXPECT_TRUE(error.contains(QString::fromUtf8(c.errorMentions))) << error.toStdString();
            continue;
        }
        EXPECT_EQ(endpoint->address, *c.address);
        // Port 0 is handed on unchanged; no port is chosen at this stage.
        EXPECT_EQ(endpoint->port, c.settings.port);
        ASSERT_EQ(endpoint->tls.has_value(), c.tls);
        if (c.tls) {
            // value(0) gives a null certificate if the file yields none, where plain indexing
            // would go out of range.
            EXPECT_EQ(endpoint->tls->localCertificate(), QSslCertificate::fromPath(cert).value(0));
            EXPECT_FALSE(endpoint->tls->privateKey().isNull());
        }
    }
}

}  // namespace
}  // namespace kv5
