#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

#include <cstdint>

#include "engine_settings.h"

namespace kv5 {

// The manager's per-user settings: one INI file of sections and named values, the stand-in
// for the registry key the device manager kept them under.
//
// Every call opens the file afresh, so changes made by hand or by another process are seen
// at the next call. Numbers are stored as decimal text.
//
// A damaged file is never overwritten: when the file exists but cannot be read, is not a
// regular file, is larger than 1 MiB, or is not INI text (NUL bytes, a line that is neither
// blank, a ';' comment, a [section] header nor a name=value pair, which is what QSettings
// itself objects to, or a name=value pair before the first section: ConfigFileCheck), every
// read gives its default and every write is refused, so the person can still repair what
// they wrote. QSettings would otherwise rewrite the file from whatever it managed to
// parse, dropping the rest.
class ConfigStore {
public:
    struct IntValue {
        const char* section;
        const char* name;
        std::uint32_t def;
    };
    struct StringValue {
        const char* section;
        const char* name;
        const char* def;
    };

    static constexpr IntValue kSaveToLog{"CurrentConfig", "SaveToLog", 0};
    // Kept as stored; the protocol log decides which day counts it accepts.
    static constexpr IntValue kKeepLogFiles{"CurrentConfig", "KeepLogFiles", 3};
    static constexpr IntValue kShowSystemTrayIcon{"CurrentConfig", "ShowSystemTrayIcon", 1};
    static constexpr IntValue kBaudRate{"CurrentConfig", "BaudRate", 115200};

    // "COMn=/dev/..." pairs; a port without an entry is /dev/ttyS{n-1}.
    static constexpr const char* kPortsSection = "Ports";
    // "HOST=TOKEN" pairs.
    static constexpr const char* kRemoteHostsSection = "RemoteHosts";
    static constexpr const char* kModePasswordsSection = "ModePasswords";

    static constexpr StringValue kListenAddress{"Automation", "ListenAddress", "127.0.0.1"};
    static constexpr IntValue kAutomationPort{"Automation", "Port", 17654};
    static constexpr StringValue kCertificateFile{"Automation", "CertificateFile", ""};
    static constexpr StringValue kKeyFile{"Automation", "KeyFile", ""};
    static constexpr StringValue kAllowedOrigins{"Automation", "AllowedOrigins", ""};
    // What one client may take of the manager; the defaults and the ranges accepted are
    // RpcLimits' and AutomationSettings'.
    static constexpr IntValue kRequestRate{"Automation", "RequestRate", 2000};
    static constexpr IntValue kRequestBurst{"Automation", "RequestBurst", 2000};
    static constexpr IntValue kMaxQueuedRequests{"Automation", "MaxQueuedRequests", 256};
    static constexpr IntValue kMaxObjectsPerConnection{"Automation", "MaxObjectsPerConnection",
                                                       256};
    static constexpr IntValue kMaxConnectionsPerAddress{"Automation", "MaxConnectionsPerAddress",
                                                        64};
    static constexpr IntValue kMaxUnsentKiB{"Automation", "MaxUnsentKiB", 8192};

    static constexpr StringValue kWebAddress{"About", "WebAddress", ""};
    static constexpr StringValue kMailAddress1{"About", "MailAddress1", ""};
    static constexpr StringValue kMailAddress2{"About", "MailAddress2", ""};
    static constexpr StringValue kMakerNotice{"About", "MakerNotice", ""};
    static constexpr StringValue kContactLabel{"About", "ContactLabel", ""};
    // Telephone and e-mail appended to the message about a device without a serial number.
    static constexpr StringValue kMakerContacts{"About", "MakerContacts", ""};

    explicit ConfigStore(const QString& path);

    // $XDG_CONFIG_HOME/Zelmar (JSC)/KV5Manager.conf, ~/.config when XDG_CONFIG_HOME is unset
    // or relative (a relative one is ignored, as the XDG rules ask).
    static QString DefaultPath();
    const QString& Path() const { return path_; }

    // Why the manager must not start on this file, before anything reads it; empty when it
    // may. The file is refused when it is not a regular file (a folder, a pipe, a device),
    // cannot be read, is larger than ConfigFileCheck::kMaxBytes or is not INI text; a missing
    // file is refused unless `missingIsNormal` (the user's own file before the first start).
    // Silently starting on defaults would change the automation port, the token settings and
    // the allowed origins behind the person's back. Creates nothing.
    QString StartProblem(bool missingIsNormal) const;

    // Missing, damaged or not a number: def. A number is an optional minus sign and decimal
    // digits. Negative numbers down to -2147483648 read as their 32-bit two's complement
    // ("-1" is 4294967295), as a registry double word set from a signed number would; numbers
    // outside -2147483648..4294967295 are not 32-bit values and read as def.
    //
    // Like opening the registry key, every read creates the file (mode 0600) and its folder
    // (mode 0700) when they are missing; no value is written.
    std::uint32_t ReadConfigInt(const QString& section, const QString& name,
                                std::uint32_t def) const;
    std::uint32_t ReadConfigInt(const IntValue& value) const;
    // Stored as unsigned decimal; false when the file cannot be written or is damaged.
    bool WriteConfigInt(const QString& section, const QString& name, std::uint32_t value);
    bool WriteConfigInt(const IntValue& value, std::uint32_t v) {
        return WriteConfigInt(value.section, value.name, v);
    }

    // A value written by hand with unquoted commas reads back joined with ", "; quote it to
    // keep it exactly as written.
    QString ReadConfigString(const QString& section, const QString& name,
                             const QString& def = {}) const;
    QString ReadConfigString(const StringValue& value) const;
    bool WriteConfigString(const QString& section, const QString& name, const QString& value);

    // A comma-separated value as its trimmed, non-empty items; def when missing.
    QStringList ReadConfigList(const QString& section, const QString& name,
                               const QStringList& def = {}) const;
    QStringList ReadConfigList(const StringValue& value) const;

    // Every name=value pair of a section (empty when it is missing or the file is damaged).
    QMap<QString, QString> ReadConfigSection(const QString& section) const;

    // What an engine is built with, read in one pass. A speed the serial port does not
    // support gives 115200. Texts are converted to Windows-1251, the engine's character set;
    // an empty mode password gives the factory one.
    EngineSettings ReadEngineSettings() const;
    // Where the engines built with ReadEngineSettings report that their protocol log cannot
    // be written (nullptr: nowhere). It must outlive them.
    void SetLogHealth(LogHealthObserver* health) { logHealth_ = health; }

private:
    QString path_;
    LogHealthObserver* logHealth_ = nullptr;
};

}  // namespace kv5
