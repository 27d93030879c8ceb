#include "automation_settings.h"

#include <QRegularExpression>

#include "config_store.h"

namespace kv5 {

namespace {

QStringList SplitOrigins(const QStringList& items) {
    static const QRegularExpression kBlanks(QStringLiteral("\\s+"));
    QStringList origins;
    for (const QString& item : items) {
        origins += item.split(kBlanks, Qt::SkipEmptyParts);
    }
    return origins;
}

}  // namespace

AutomationSettings AutomationSettings::Read(const ConfigStore& store) {
    AutomationSettings s;
    s.listenAddress = store.ReadConfigString(ConfigStore::kListenAddress).trimmed();
    s.port = store.ReadConfigInt(ConfigStore::kAutomationPort);
    s.certificateFile = store.ReadConfigString(ConfigStore::kCertificateFile).trimmed();
    s.keyFile = store.ReadConfigString(ConfigStore::kKeyFile).trimmed();
    s.allowedOrigins = SplitOrigins(store.ReadConfigList(ConfigStore::kAllowedOrigins));
    return s;
}

}  // namespace kv5
