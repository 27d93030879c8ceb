// The settings file as a person may have written it, or as something else left it: read
// the way the manager reads it at start and while it runs. A value written where the file
// accepts the write must read back as written; a file the store calls damaged must be left
// byte for byte as it was.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLatin1Char>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <signal.h>
#include <stdlib.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "config_store.h"

namespace {

// A folder of its own for the run, removed at its end. In memory where there is a tmpfs:
// every accepted write makes QSettings sync the file to disk, which would otherwise be most
// of the time an input takes. The folder's name carries the process id: a run stopped by a
// signal leaves through _Exit, where no destructor runs, and the next run removes what it
// left.
class ScratchFolder {
public:
    ScratchFolder() {
        const QDir base(QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm")
                                                                  : QDir::tempPath());
        RemoveEndedRuns(base);
        std::string folder =
            base.filePath(Prefix() + QString::number(::getpid()) + QStringLiteral("-XXXXXX"))
                .toStdString();
        if (::mkdtemp(folder.data()) == nullptr) {
            std::abort();
        }
        path_ = QString::fromStdString(folder);
    }
    ~ScratchFolder() { QDir(path_).removeRecursively(); }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    QString File() const { return path_ + QStringLiteral("/KV5Manager.conf"); }

private:
    static QString Prefix() { return QStringLiteral("kv5-fuzz-config-"); }

    // Only this user's folders of runs whose process is gone: another run may be going on
    // beside this one.
    static void RemoveEndedRuns(const QDir& base) {
        const QStringList names = base.entryList({Prefix() + QStringLiteral("*")}, QDir::Dirs);
        for (const QString& name : names) {
            const QString rest = name.mid(Prefix().size());
            bool ok = false;
            const pid_t pid = rest.left(rest.indexOf(QLatin1Char('-'))).toInt(&ok);
            const QFileInfo info(base.filePath(name));
            if (ok && pid > 0 && info.ownerId() == ::getuid() && ::kill(pid, 0) != 0 &&
                errno == ESRCH) {
                QDir(info.filePath()).removeRecursively();
            }
        }
    }

    QString path_;
};

QByteArray Contents(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        std::abort();
    }
    return file.readAll();
}

// Qt's warnings about what a damaged file holds ("Empty key passed") would fill the
// fuzzer's output and take most of each input's time.
void Quiet(QtMsgType /*type*/, const QMessageLogContext& /*context*/, const QString& /*text*/) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const QtMessageHandler previous = qInstallMessageHandler(Quiet);
    (void)previous;
    static const ScratchFolder folder;
    static const QString path = folder.File();
    const QByteArray text(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            file.write(text) != text.size()) {
            std::abort();
        }
    }

    kv5::ConfigStore store(path);
    (void)store.ReadEngineSettings();
    (void)store.ReadConfigInt(kv5::ConfigStore::kAutomationPort);
    (void)store.ReadConfigString(kv5::ConfigStore::kListenAddress);
    (void)store.ReadConfigList(kv5::ConfigStore::kAllowedOrigins);
    (void)store.ReadConfigSection(kv5::ConfigStore::kPortsSection);
    (void)store.ReadConfigSection(kv5::ConfigStore::kRemoteHostsSection);

    if (store.WriteConfigInt(kv5::ConfigStore::kKeepLogFiles, 7)) {
        if (store.ReadConfigInt(kv5::ConfigStore::kKeepLogFiles) != 7) {
            std::abort();
        }
    } else if (Contents(path) != text) {
        std::abort();  // a refused write must not have touched the file
    }
    return 0;
}
