#include "config_store.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QVariant>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>

#include "code_page.h"
#include "config_file_check.h"
#include "serial_port.h"

namespace kv5 {

namespace {

constexpr QFileDevice::Permissions kOwnerReadWrite =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner;

struct PasswordEntry {
    const char* name;
    std::string ModePasswords::*field;
};

constexpr PasswordEntry kPasswords[] = {
    {"Registration", &ModePasswords::registration},
    {"Reports", &ModePasswords::reports},
    {"Programming", &ModePasswords::programming},
};

QString Key(const QString& section, const QString& name) {
    return section + u'/' + name;
}

// The folder and every missing parent are made owner-only: the file holds the mode
// passwords, and a folder others may write to would let them swap the file.
bool MakeFolder(const QString& dir) {
    const QFileInfo info(dir);
    if (info.exists()) {
        return info.isDir();
    }
    const QString parent = info.absolutePath();
    if (parent != info.absoluteFilePath() && !MakeFolder(parent)) {
        return false;
    }
    return QDir().mkdir(dir, kOwnerReadWrite | QFileDevice::ExeOwner) || QFileInfo(dir).isDir();
}

// Never replaces anything that is already there, not even a dangling link.
bool MakeFile(const QString& path) {
    const QFileInfo info(path);
    if (info.exists() || info.isSymLink()) {
        return true;
    }
    if (!MakeFolder(info.absolutePath())) {
        return false;
    }
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::NewOnly, kOwnerReadWrite) ||
           QFileInfo::exists(path);
}

// A file that is missing (and could not be created) reads as empty, which is not damage.
// Never reads a pipe or a device, nor more than the bound.
bool IsDamaged(const QString& path) {
    return ConfigFileCheck::Read(QFile::encodeName(path).toStdString()).verdict ==
           ConfigFileCheck::Verdict::Refused;
}

// Null when the file is damaged.
std::unique_ptr<QSettings> OpenSettings(const QString& path) {
    // The result does not matter here: a file that cannot be created reads as empty.
    MakeFile(path);
    // QSettings keeps parsed files in a cache shared by the whole process and reports a
    // parse error only to the object that parsed the file first, so its status alone would
    // let the second caller rewrite a damaged file. Hence the own check first.
    if (IsDamaged(path)) {
        return nullptr;
    }
    auto settings = std::make_unique<QSettings>(path, QSettings::IniFormat);
    // Sections are parsed lazily; parse them all now so a format error shows.
    settings->allKeys();
    // An access error is not a reason to refuse reading: it comes from QSettings failing to
    // flush changes another object left pending, and the file itself was just read.
    if (settings->status() == QSettings::FormatError) {
        return nullptr;
    }
    return settings;
}

std::optional<std::uint32_t> ToUint32(const QVariant& value) {
    if (value.typeId() != QMetaType::QString) {
        return std::nullopt;
    }
    const QString text = value.toString();
    const qsizetype digitsFrom = text.startsWith(u'-') ? 1 : 0;
    if (text.size() == digitsFrom) {
        return std::nullopt;
    }
    for (qsizetype i = digitsFrom; i < text.size(); ++i) {
        if (text[i] < u'0' || text[i] > u'9') {
            return std::nullopt;
        }
    }
    bool ok = false;
    const qlonglong number = text.toLongLong(&ok, 10);
    if (!ok || number < std::numeric_limits<std::int32_t>::min() ||
        number > std::numeric_limits<std::uint32_t>::max()) {
        return std::nullopt;
    }
    // Modular conversion: negative numbers become their two's complement.
    return static_cast<std::uint32_t>(number);
}

// Unquoted commas make QSettings split a value into a list.
QString TextOf(const QVariant& value) {
    if (value.typeId() == QMetaType::QStringList) {
        return value.toStringList().join(QStringLiteral(", "));
    }
    return value.toString();
}

QStringList ItemsOf(const QVariant& value) {
    const QStringList raw = value.typeId() == QMetaType::QStringList ? value.toStringList()
                                                                     : value.toString().split(u',');
    QStringList items;
    for (const QString& item : raw) {
        const QString trimmed = item.trimmed();
        if (!trimmed.isEmpty()) {
            items.append(trimmed);
        }
    }
    return items;
}

// The readers below take a null settings pointer for a damaged file.

std::uint32_t IntFrom(const QSettings* settings, const QString& section, const QString& name,
                      std::uint32_t def) {
    if (settings == nullptr) {
        return def;
    }
    return ToUint32(settings->value(Key(section, name))).value_or(def);
}

QString TextFrom(const QSettings* settings, const QString& section, const QString& name,
                 const QString& def) {
    const QString key = Key(section, name);
    if (settings == nullptr || !settings->contains(key)) {
        return def;
    }
    return TextOf(settings->value(key));
}

// "COM3" → 3; nothing for other names and for COM0.
std::optional<int> PortNumber(const QString& key) {
    if (key.size() <= 3 || !key.startsWith(QLatin1String("COM"), Qt::CaseInsensitive)) {
        return std::nullopt;
    }
    const QStringView digits = QStringView(key).mid(3);
    for (const QChar c : digits) {
        if (c < u'0' || c > u'9') {
            return std::nullopt;
        }
    }
    bool ok = false;
    const int number = digits.toInt(&ok);
    if (!ok || number < 1) {
        return std::nullopt;
    }
    return number;
}

std::string ToWin1251(const QString& text) {
    return CodePage::Utf8ToWin1251(text.toStdString());
}

// QSettings reads a name ending in '/' ("Name/=1", written by hand) but writes it back as
// "Name\=1", where the backslash escapes the '=': after any write neither it nor the store
// could read the file any more. Such a file is refused for writing, like a damaged one.
bool WritesBack(const QSettings& settings) {
    const QStringList keys = settings.allKeys();
    return std::none_of(keys.begin(), keys.end(),
                        [](const QString& key) { return key.endsWith(u'/'); });
}

bool WriteText(const QString& path, const QString& key, const QString& text) {
    if (!MakeFile(path)) {
        return false;
    }
    const std::unique_ptr<QSettings> settings = OpenSettings(path);
    // An error already here: changes of an earlier failed write are still pending and could
    // not be flushed now either, so the file is not writable.
    if (settings == nullptr || settings->status() != QSettings::NoError || !WritesBack(*settings)) {
        return false;
    }
    const QVariant previous = settings->value(key);
    settings->setValue(key, text);
    settings->sync();
    if (settings->status() != QSettings::NoError) {
        // QSettings keeps the unsaved value in its process-wide cache: later reads would
        // return it and the next successful write would store it after all. Put back what
        // the file holds.
        if (previous.isValid()) {
            settings->setValue(key, previous);
        } else {
            settings->remove(key);
        }
        return false;
    }
    // QSettings writes a new file and renames it over the old one; make sure the new one is
    // as private as the old one was meant to be.
    return QFile::setPermissions(path, kOwnerReadWrite);
}

}  // namespace

ConfigStore::ConfigStore(const QString& path) : path_(QFileInfo(path).absoluteFilePath()) {}

QString ConfigStore::DefaultPath() {
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (!QDir::isAbsolutePath(base)) {
        base = QDir::homePath() + QStringLiteral("/.config");
    }
    return base + QStringLiteral("/Zelmar (JSC)/KV5Manager.conf");
}

QString ConfigStore::StartProblem(bool missingIsNormal) const {
    const ConfigFileCheck::Result file =
        ConfigFileCheck::Read(QFile::encodeName(path_).toStdString());
    const bool refused = file.verdict == ConfigFileCheck::Verdict::Refused ||
                         (file.verdict == ConfigFileCheck::Verdict::Missing && !missingIsNormal);
    if (refused) {
        return QString::fromLocal8Bit(file.reason.c_str());
    }
    if (file.verdict == ConfigFileCheck::Verdict::Missing) {
        return {};
    }
    // The first parse of the file in this process: the only one QSettings reports an error to.
    QSettings settings(path_, QSettings::IniFormat);
    settings.allKeys();
    if (settings.status() == QSettings::FormatError) {
        return QStringLiteral("the settings file %1 cannot be parsed as INI").arg(path_);
    }
    return {};
}

std::uint32_t ConfigStore::ReadConfigInt(const QString& section, const QString& name,
                                         std::uint32_t def) const {
    return IntFrom(OpenSettings(path_).get(), section, name, def);
}

std::uint32_t ConfigStore::ReadConfigInt(const IntValue& value) const {
    return ReadConfigInt(value.section, value.name, value.def);
}

bool ConfigStore::WriteConfigInt(const QString& section, const QString& name, std::uint32_t value) {
    return WriteText(path_, Key(section, name), QString::number(value));
}

QString ConfigStore::ReadConfigString(const QString& section, const QString& name,
                                      const QString& def) const {
    return TextFrom(OpenSettings(path_).get(), section, name, def);
}

QString ConfigStore::ReadConfigString(const StringValue& value) const {
    return ReadConfigString(value.section, value.name, QString::fromUtf8(value.def));
}

bool ConfigStore::WriteConfigString(const QString& section, const QString& name,
                                    const QString& value) {
    return WriteText(path_, Key(section, name), value);
}

QStringList ConfigStore::ReadConfigList(const QString& section, const QString& name,
                                        const QStringList& def) const {
    const std::unique_ptr<QSettings> settings = OpenSettings(path_);
    const QString key = Key(section, name);
    if (settings == nullptr || !settings->contains(key)) {
        return def;
    }
    return ItemsOf(settings->value(key));
}

QStringList ConfigStore::ReadConfigList(const StringValue& value) const {
    return ReadConfigList(value.section, value.name, ItemsOf(QString::fromUtf8(value.def)));
}

QMap<QString, QString> ConfigStore::ReadConfigSection(const QString& section) const {
    QMap<QString, QString> pairs;
    const std::unique_ptr<QSettings> settings = OpenSettings(path_);
    if (settings == nullptr) {
        return pairs;
    }
    settings->beginGroup(section);
    for (const QString& name : settings->childKeys()) {
        // A line with nothing before its '=' names nothing.
        if (!name.isEmpty()) {
            pairs.insert(name, TextOf(settings->value(name)));
        }
    }
    return pairs;
}

EngineSettings ConfigStore::ReadEngineSettings() const {
    const std::unique_ptr<QSettings> settings = OpenSettings(path_);
    const QSettings* s = settings.get();

    EngineSettings result;
    result.baudRate = IntFrom(s, kBaudRate.section, kBaudRate.name, kBaudRate.def);
    if (!SerialPort::IsSupportedBaudRate(result.baudRate)) {
        result.baudRate = kBaudRate.def;
    }
    result.saveToLog = IntFrom(s, kSaveToLog.section, kSaveToLog.name, kSaveToLog.def) != 0;
    result.keepLogFiles = IntFrom(s, kKeepLogFiles.section, kKeepLogFiles.name, kKeepLogFiles.def);
    // logDirectory stays empty: the protocol log finds its standard folder itself.
    result.logHealth = logHealth_;
    result.configFile = QFile::encodeName(path_).toStdString();

    for (const PasswordEntry& entry : kPasswords) {
        const QString password = TextFrom(s, kModePasswordsSection, entry.name, {});
        if (!password.isEmpty()) {
            result.modePasswords.*entry.field = ToWin1251(password);
        }
    }
    result.makerContacts =
        ToWin1251(TextFrom(s, kMakerContacts.section, kMakerContacts.name, kMakerContacts.def));

    if (settings != nullptr) {
        settings->beginGroup(kPortsSection);
        for (const QString& name : settings->childKeys()) {
            const std::optional<int> port = PortNumber(name);
            if (!port) {
                continue;  // not a port's name (an empty one included: Qt would warn)
            }
            const QString path = TextOf(settings->value(name));
            if (!path.isEmpty()) {
                result.ports[*port] = QFile::encodeName(path).toStdString();
            }
        }
        settings->endGroup();
    }
    return result;
}

}  // namespace kv5
