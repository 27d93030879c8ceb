/*
 * Turns the listening settings into an address, a port and an optional TLS configuration, or into
 * a text that says which setting is unusable. From checks the address, then the port, then TLS,
 * and stops at the first failure, so the error tells of one problem at a time. The certificate and
 * key files are read during that call and end up inside the configuration.
 */
#include "listen_endpoint.h"

#include <QFile>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>

#include "automation_settings.h"

namespace kv5 {

namespace {

constexpr std::uint32_t kMaxPort = 65535;

// The key formats tried, in turn, on a key file.
constexpr QSsl::KeyAlgorithm kKeyAlgorithms[] = {QSsl::Rsa, QSsl::Ec, QSsl::Dsa};
constexpr QSsl::EncodingFormat kEncodings[] = {QSsl::Pem, QSsl::Der};

std::optional<QHostAddress> AddressOf(const QString& text) {
    // QHostAddress::LocalHost is the IPv4 loopback, 127.0.0.1. Other host names are not looked up:
    // setAddress takes only a written-out IP address.
    if (text.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0) {
        return QHostAddress(QHostAddress::LocalHost);
    }
    QHostAddress address;
    if (!address.setAddress(text)) {
        return std::nullopt;
    }
    return address;
}

// Tries PEM first, then DER. An empty list stands both for a file that cannot be read and for one
// without a certificate.
QList<QSslCertificate> ReadCertificates(const QString& path) {
    for (const QSsl::EncodingFormat format : kEncodings) {
        QList<QSslCertificate> chain = QSslCertificate::fromPath(path, format);
        if (!chain.isEmpty()) {
            return chain;
        }
    }
    return {};
}

QSslKey ReadKey(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    const QByteArray data = file.readAll();
    for (const QSsl::EncodingFormat format : kEncodings) {
        for (const QSsl::KeyAlgorithm algorithm : kKeyAlgorithms) {
            // A key that does not fit the algorithm and encoding comes out null, so up to six
            // combinations are tried and the first that fits wins. No passphrase is passed.
            QSslKey key(data, algorithm, format, QSsl::PrivateKey);
            if (!key.isNull()) {
                return key;
            }
        }
    }
    return {};
}

std::optional<QSslConfiguration> TlsOf(const AutomationSettings& s, QString& error) {
    // True when exactly one of the two is set. From calls this with at least one set, so past this
    // check both are.
    if (s.certificateFile.isEmpty() != s.keyFile.isEmpty()) {
        error = QStringLiteral("CertificateFile and KeyFile must be set together");
        return std::nullopt;
    }
    // Asked before the files are read, so that a missing library is not reported as a bad
    // certificate.
    if (!QSslSocket::supportsSsl()) {
        error = QStringLiteral("TLS is asked for, but no TLS library is available");
        return std::nullopt;
    }
    const QList<QSslCertificate> chain = ReadCertificates(s.certificateFile);
    if (chain.isEmpty()) {
        error = QStringLiteral("CertificateFile %1 holds no readable certificate")
                    .arg(s.certificateFile);
        return std::nullopt;
    }
    const QSslKey key = ReadKey(s.keyFile);
    if (key.isNull()) {
        error = QStringLiteral("KeyFile %1 holds no readable private key without a passphrase")
                    .arg(s.keyFile);
        return std::nullopt;
    }
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificateChain(chain);
    tls.setPrivateKey(key);
    tls.setPeerVerifyMode(QSslSocket::VerifyNone);  // clients show the token, not a certificate
    tls.setProtocol(QSsl::TlsV1_2OrLater);
    return tls;
}

}  // namespace

std::optional<ListenEndpoint> ListenEndpoint::From(const AutomationSettings& settings,
                                                   QString& error) {
    ListenEndpoint endpoint;
    const std::optional<QHostAddress> address = AddressOf(settings.listenAddress);
    if (!address) {
        error =
            QStringLiteral("ListenAddress \"%1\" is not an IP address").arg(settings.listenAddress);
        return std::nullopt;
    }
    endpoint.address = *address;
    // Must come before the cast to quint16, which would turn 65536 into 0.
    if (settings.port > kMaxPort) {
        error = QStringLiteral("Port %1 is not a TCP port number").arg(settings.port);
        return std::nullopt;
    }
    endpoint.port = static_cast<quint16>(settings.port);
    // Either setting is enough to enter, so a lone one is refused by TlsOf instead of leading to a
    // listener without encryption.
    if (!settings.certificateFile.isEmpty() || !settings.keyFile.isEmpty()) {
        endpoint.tls = TlsOf(settings, error);
        if (!endpoint.tls) {
            return std::nullopt;
        }
    }
    return endpoint;
}

}  // namespace kv5
