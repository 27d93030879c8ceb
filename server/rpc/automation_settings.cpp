/*
 * Reads the automation settings from the configuration store into one struct. Addresses and file
 * names are trimmed, and the port is passed on as read. The numeric limits go through a table that
 * pairs each setting with its accepted range and a function that stores it, so one loop checks
 * them all and collects a warning for each value it replaces.
 */
#include "automation_settings.h"

#include <QRegularExpression>

#include "config_store.h"

namespace kv5 {

namespace {

// The list's items may themselves hold several origins separated by blanks; each is split further,
// and empty pieces are dropped.
QStringList SplitOrigins(const QStringList& items) {
    static const QRegularExpression kBlanks(QStringLiteral("\\s+"));
    QStringList origins;
    for (const QString& item : items) {
        origins += item.split(kBlanks, Qt::SkipEmptyParts);
    }
    return origins;
}

// A limit's setting and the values it accepts. A value outside them (a typing slip, a
// negative number) would either shut clients out or lift the guard, so it gets the default
// and a warning instead.
struct LimitSetting {
    const ConfigStore::IntValue* value;
    std::uint32_t min;
    std::uint32_t max;
    // A function rather than a member pointer, because an entry may convert on the way: the last
    // one turns KiB into bytes, so 16 is stored as 16384.
    void (*store)(RpcLimits& limits, std::uint32_t v);
};
// The upper bounds must stay below the largest uint32, since ReadLimits uses max + 1 as its marker
// for unreadable text.
constexpr LimitSetting kLimitSettings[] = {
    {&ConfigStore::kRequestRate, 0, 1000000,
     [](RpcLimits& l, std::uint32_t v) { l.requestRate = v; }},
    {&ConfigStore::kRequestBurst, 1, 1000000,
     [](RpcLimits& l, std::uint32_t v) { l.requestBurst = v; }},
    {&ConfigStore::kMaxQueuedRequests, 1, 4096,
     [](RpcLimits& l, std::uint32_t v) { l.maxQueuedRequests = v; }},
    {&ConfigStore::kMaxObjectsPerConnection, 1, 65536,
     [](RpcLimits& l, std::uint32_t v) { l.maxObjectsPerConnection = v; }},
    {&ConfigStore::kMaxConnectionsPerAddress, 1, 4096,
     [](RpcLimits& l, std::uint32_t v) { l.maxConnectionsPerAddress = v; }},
    {&ConfigStore::kMaxUnsentKiB, 16, 1024 * 1024,
     [](RpcLimits& l, std::uint32_t v) { l.maxUnsentBytes = std::size_t{v} * 1024; }},
};

void ReadLimits(const ConfigStore& store, RpcLimits& limits, QStringList& warnings) {
    for (const LimitSetting& s : kLimitSettings) {
        // An empty or blank setting takes the default without a warning; the text is also kept for
        // quoting in the warning.
        const QString text = store.ReadConfigString(s.value->section, s.value->name).trimmed();
        // Text that is not a number reads as the one value no limit accepts.
        std::uint32_t v = text.isEmpty()
                              ? s.value->def
                              : store.ReadConfigInt(s.value->section, s.value->name, s.max + 1);
        // With the range 1..4096, both 5000 and the marker 4097 end up here and are replaced by
        // the default.
        if (v < s.min || v > s.max) {
            warnings.append(
                QStringLiteral("[%1] %2=%3 is not a number in %4..%5; using %6")
                    .arg(QLatin1String(s.value->section), QLatin1String(s.value->name), text)
                    .arg(s.min)
                    .arg(s.max)
                    .arg(s.value->def));
            v = s.value->def;
        }
        s.store(limits, v);
    }
}

}  // namespace

AutomationSettings AutomationSettings::Read(const ConfigStore& store) {
    AutomationSettings s;
    s.listenAddress = store.ReadConfigString(ConfigStore::kListenAddress).trimmed();
    s.port = store.ReadConfigInt(ConfigStore::kAutomationPort);
    s.certificateFile = store.ReadConfigString(ConfigStore::kCertificateFile).trimmed();
    s.keyFile = store.ReadConfigString(ConfigStore::kKeyFile).trimmed();
    s.allowedOrigins = SplitOrigins(store.ReadConfigList(ConfigStore::kAllowedOrigins));
    ReadLimits(store, s.limits, s.warnings);
    return s;
}

}  // namespace kv5
