/*
 * Exercises the settings store on real files in a temporary folder, from single values up to the
 * engine's settings, the check at start and the default path. A typical test writes raw bytes,
 * opens a store on that path, reads or writes through it, then looks at the raw bytes and the file
 * mode again. Much of the weight lies on failure: a damaged, unreadable or unwritable file has to
 * give defaults, refuse writes and stay as it was. Umask, environment and file size limit belong
 * to the whole process, so small scope objects change them and put them back.
 */
#include "config_store.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

namespace kv5 {
namespace {

using namespace std::string_view_literals;

// Keeps the permission bits and drops the file type: a regular file's 0100600 becomes 0600. A
// failed stat gives a value with bits outside 07777, so it can't equal a real mode.
mode_t ModeOf(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) {
        return static_cast<mode_t>(-1);
    }
    return st.st_mode & 07777;
}

// Sets the process umask for one scope. umask() returns the previous mask as it sets the new one,
// and the destructor puts that back; a copy would restore it a second time, so copying is off.
class UmaskScope {
public:
    explicit UmaskScope(mode_t mask) : old_(::umask(mask)) {}
    ~UmaskScope() { ::umask(old_); }
    UmaskScope(const UmaskScope&) = delete;
    UmaskScope& operator=(const UmaskScope&) = delete;

private:
    mode_t old_;
};

// Sets or removes one environment variable for a scope, then restores what was there. nullopt
// stands for an unset variable, which is kept apart from one set to an empty value.
class EnvScope {
public:
    EnvScope(const char* name, std::optional<QByteArray> value)
        : name_(name),
          old_(qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt) {
        // The old value is already saved by the initializer list; setting first would lose it.
        Set(value);
    }
    ~EnvScope() { Set(old_); }
    EnvScope(const EnvScope&) = delete;
    EnvScope& operator=(const EnvScope&) = delete;

private:
    void Set(const std::optional<QByteArray>& value) {
        if (value) {
            qputenv(name_, *value);
        } else {
            qunsetenv(name_);
        }
    }
    // Only the pointer is kept, and the destructor uses it again, so the name must outlive the
    // scope. A string literal does.
    const char* name_;
    std::optional<QByteArray> old_;
};

// Gives each test its own temporary folder, removed with the fixture, so no settings file passes
// from one test to the next.
class ConfigStoreTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }

    // Each file name is used once per test: QSettings caches a parsed file by path, size
    // and time, and a test rewriting one path within a millisecond would read stale values.
    QString PathFor(const QString& name) const {
        // The folder does not exist yet. WriteRaw makes it, or the store does when it creates the
        // file itself.
        return dir_.path() + QStringLiteral("/Zelmar (JSC)/") + name;
    }
    QString Path() const { return PathFor(QStringLiteral("KV5Manager.conf")); }

    // Puts bytes on disk without the store or QSettings, so a test controls the exact content. It
    // returns void because the ASSERT macros need that; a failed one leaves this function and
    // marks the test as failed.
    static void WriteRaw(const QString& path, QByteArrayView bytes) {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(bytes.data(), bytes.size()), bytes.size());
    }
    // Uses EXPECT because a function that returns a value can't hold ASSERT. If the file does not
    // open, the test fails and gets empty bytes.
    static QByteArray ReadRaw(const QString& path) {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        return file.readAll();
    }

    QTemporaryDir dir_;
};

// A line with nothing before its '=' names no entry of a section.
TEST_F(ConfigStoreTest, ASectionLineWithoutANameIsNoEntry) {
    WriteRaw(Path(), "[RemoteHosts]\n=stray\ntill-3=secret\n");
    EXPECT_EQ(ConfigStore(Path()).ReadConfigSection("RemoteHosts"),
              (QMap<QString, QString>{{"till-3", "secret"}}));
}

TEST_F(ConfigStoreTest, WrittenValuesReadBackAndKeepTheRestOfTheFile) {
    // Neither section here is touched by the writes below, so both show whether a write keeps what
    // it did not change.
    WriteRaw(Path(), "[Ports]\nCOM2=/dev/ttyUSB0\n\n[RemoteHosts]\ntill-3=secret\n");
    {
        ConfigStore store(Path());
        EXPECT_TRUE(store.WriteConfigInt("CurrentConfig", "BaudRate", 57600));
        // The largest unsigned 32-bit number: it would turn into -1 if it passed through a signed
        // type on its way to the text.
        EXPECT_TRUE(store.WriteConfigInt("CurrentConfig", "KeepLogFiles", 4294967295u));
        EXPECT_TRUE(store.WriteConfigInt(ConfigStore::kSaveToLog, 0));
        // Commas and Cyrillic are the likely hard cases in a hand-readable text value.
        EXPECT_TRUE(store.WriteConfigString("About", "MakerContacts",
                                            QStringLiteral("тел. 8-017-000-00-00, info@x.by")));
    }
    // A second store on the same path, made after the first is gone, so the values can't come from
    // the first object's memory.
    const ConfigStore store(Path());
    EXPECT_EQ(store.ReadConfigInt("CurrentConfig", "BaudRate", 1), 57600u);
    EXPECT_EQ(store.ReadConfigInt("CurrentConfig", "KeepLogFiles", 1), 4294967295u);
    EXPECT_EQ(store.ReadConfigInt("CurrentConfig", "SaveToLog", 1), 0u);
    EXPECT_EQ(store.ReadConfigString(ConfigStore::kMakerContacts),
              QStringLiteral("тел. 8-017-000-00-00, info@x.by"));
    EXPECT_EQ(store.ReadConfigSection("RemoteHosts"),
              (QMap<QString, QString>{{"till-3", "secret"}}));
    EXPECT_EQ(store.ReadEngineSettings().ports, (std::map<int, std::string>{{2, "/dev/ttyUSB0"}}));

    // Decimal text, so a person can read and edit it.
    const QByteArray text = ReadRaw(Path());
    EXPECT_TRUE(text.contains("BaudRate=57600\n")) << text.toStdString();
    EXPECT_TRUE(text.contains("KeepLogFiles=4294967295\n")) << text.toStdString();
}

// Fixes the accepted range and form. Numbers run from -2147483648 to 4294967295, and negative ones
// wrap to unsigned: -1 reads as 4294967295 and -2147483648 as 2147483648. One step outside either
// end gives the default, as does text that is a number only in part, such as "12abc". Quotes and
// outer spaces do not count.
TEST_F(ConfigStoreTest, StoredTextReadsAsNumberOrDefault) {
    struct Case {
        const char* stored;  // nullptr: the value is missing
        std::uint32_t expected;
    };
    // Differs from each number stored below, so a result of 7 can only be the default.
    constexpr std::uint32_t kDef = 7;
    const Case cases[] = {
        {nullptr, kDef},
        {"42", 42},
        {"0", 0},
        {"4294967295", 4294967295u},
        {"4294967296", kDef},
        {"-1", 4294967295u},
        {"-2147483648", 2147483648u},
        {"-2147483649", kDef},
        {"-", kDef},
        {"", kDef},
        {"abc", kDef},
        {"12abc", kDef},
        {"0x10", kDef},
        {"1.5", kDef},
        {"1,2", kDef},
        {"\"57600\"", 57600},
        {"  99  ", 99},
    };
    int index = 0;
    for (const Case& c : cases) {
        const QString path = PathFor(QStringLiteral("case%1.conf").arg(index++));
        // The section exists even when the value is left out, so the nullptr row tests a missing
        // name and not a missing section.
        QByteArray text = "[CurrentConfig]\nOther=1\n";
        if (c.stored != nullptr) {
            text += QByteArray("Value=") + c.stored + "\n";
        }
        WriteRaw(path, text);
        EXPECT_EQ(ConfigStore(path).ReadConfigInt("CurrentConfig", "Value", kDef), c.expected)
            << "stored: " << (c.stored ? c.stored : "(missing)");
    }
}

// Even a read may create the file. Two folder levels are missing here, and both have to come out
// closed to other accounts, along with the file.
TEST_F(ConfigStoreTest, AbsentSectionGivesDefaultAndCreatesAnEmptyPrivateFile) {
    const UmaskScope umask(0);  // a mode must not depend on the caller's umask
    const QString path = dir_.path() + QStringLiteral("/config/Zelmar (JSC)/KV5Manager.conf");
    const ConfigStore store(path);

    // The read that triggers the creation; the checks below depend on it.
    EXPECT_EQ(store.ReadConfigInt("CurrentConfig", "ShowSystemTrayIcon", 1), 1u);

    ASSERT_TRUE(QFileInfo(path).isFile());
    EXPECT_EQ(QFileInfo(path).size(), 0);
    EXPECT_EQ(ModeOf(path), 0600u);
    EXPECT_EQ(ModeOf(QFileInfo(path).absolutePath()), 0700u);
    EXPECT_EQ(ModeOf(dir_.path() + QStringLiteral("/config")), 0700u);
}

TEST_F(ConfigStoreTest, ReadingAnAbsentSectionLeavesAnExistingFileAlone) {
    // The counterpart of the test above: when the file is there, a read for an absent section
    // changes neither its bytes nor its mode.
    const QByteArray text = "[CurrentConfig]\nBaudRate=57600\n";
    WriteRaw(Path(), text);
    ASSERT_TRUE(QFile::setPermissions(
        Path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup));

    EXPECT_EQ(ConfigStore(Path()).ReadConfigInt("NoSuchSection", "Value", 5), 5u);

    EXPECT_EQ(ReadRaw(Path()), text);
    // Still readable by the group: reading does not tighten a mode somebody chose, while writing
    // does, as the next test shows.
    EXPECT_EQ(ModeOf(Path()), 0640u);
}

// A write leaves the file at 0600 whether it was new or stood at 0644 before. The umask of 0 masks
// nothing, so the result comes from the store alone.
TEST_F(ConfigStoreTest, WrittenFileIsPrivate) {
    const UmaskScope umask(0);
    struct Case {
        const char* name;
        std::optional<QFileDevice::Permissions> existing;  // nullopt: no file yet
    };
    const Case cases[] = {
        {"new.conf", std::nullopt},
        {"open-to-all.conf", QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                 QFileDevice::ReadGroup | QFileDevice::ReadOther},
    };
    for (const Case& c : cases) {
        const QString path = PathFor(QString::fromUtf8(c.name));
        if (c.existing) {
            WriteRaw(path, "[CurrentConfig]\nSaveToLog=1\n");
            ASSERT_TRUE(QFile::setPermissions(path, *c.existing));
        }
        ConfigStore store(path);
        ASSERT_TRUE(store.WriteConfigInt("ModePasswords", "Registration", 1234)) << c.name;
        EXPECT_EQ(ModeOf(path), 0600u) << c.name;
        // The second write goes to a file that exists and is already private, a different case
        // from both rows' first write.
        ASSERT_TRUE(store.WriteConfigInt("CurrentConfig", "SaveToLog", 0)) << c.name;
        EXPECT_EQ(ModeOf(path), 0600u) << c.name << ", second write";
    }
}

TEST_F(ConfigStoreTest, EngineSettingsTakeTheStoredValues) {
    // Reports is present but empty and Programming is absent, so one file covers stored values and
    // both ways of reaching a default.
    WriteRaw(Path(),
             "[CurrentConfig]\n"
             "SaveToLog=1\n"
             "KeepLogFiles=5000\n"
             "BaudRate=57600\n"
             "[ModePasswords]\n"
             "Registration=0042\n"
             "Reports=\n"
             "[About]\n"
             "MakerContacts=\"тел. 8-017-000-00-00, info@x.by\"\n");
    const EngineSettings settings = ConfigStore(Path()).ReadEngineSettings();

    // The stored 1 arrives as a bool.
    EXPECT_TRUE(settings.saveToLog);
    // Raw: the protocol log applies its own bounds to the day count.
    EXPECT_EQ(settings.keepLogFiles, 5000);
    EXPECT_EQ(settings.baudRate, 57600);
    EXPECT_TRUE(settings.logDirectory.empty());
    // Leading zeros are part of a password; an empty one is no password at all.
    EXPECT_EQ(settings.modePasswords.registration, "0042");
    EXPECT_EQ(settings.modePasswords.reports, "6394");
    EXPECT_EQ(settings.modePasswords.programming, "7416");
    // The engine works in Windows-1251.
    EXPECT_EQ(settings.makerContacts, "\xF2\xE5\xEB. 8-017-000-00-00, info@x.by");
}

// No file is written first, so the values checked here are the built-in defaults.
TEST_F(ConfigStoreTest, EngineSettingsDefaultsForAnEmptyFile) {
    const EngineSettings settings = ConfigStore(Path()).ReadEngineSettings();

    EXPECT_FALSE(settings.saveToLog);
    EXPECT_EQ(settings.keepLogFiles, 3);
    EXPECT_EQ(settings.baudRate, 115200);
    EXPECT_TRUE(settings.ports.empty());
    EXPECT_EQ(settings.modePasswords.registration, "5827");
    EXPECT_EQ(settings.modePasswords.reports, "6394");
    EXPECT_EQ(settings.modePasswords.programming, "7416");
    EXPECT_TRUE(settings.makerContacts.empty());
}

// An unsupported rate is replaced, not rounded to a near one: 12345 is a valid number but gives
// 115200, just as the word "fast" does.
TEST_F(ConfigStoreTest, UnsupportedBaudRateFallsBackTo115200) {
    struct Case {
        const char* stored;
        long expected;
    };
    const Case cases[] = {
        {"9600", 9600}, {"57600", 57600}, {"12345", 115200},
        {"0", 115200},  {"-1", 115200},   {"fast", 115200},
    };
    int index = 0;
    for (const Case& c : cases) {
        const QString path = PathFor(QStringLiteral("baud%1.conf").arg(index++));
        WriteRaw(path, QByteArray("[CurrentConfig]\nBaudRate=") + c.stored + "\n");
        EXPECT_EQ(ConfigStore(path).ReadEngineSettings().baudRate, c.expected)
            << "stored: " << c.stored;
    }
}

TEST_F(ConfigStoreTest, PortsMapComNumbersToPaths) {
    // Three lines count. The prefix matches in any case and the whole number is read, so com12
    // becomes 12. Number 0, a missing number, another prefix, an empty path and a line in another
    // section are dropped without spoiling the good ones.
    WriteRaw(Path(),
             "[Ports]\n"
             "COM1=/dev/ttyUSB0\n"
             "COM3=/dev/pts/7\n"
             "com12=/dev/ttyACM1\n"
             "COM0=/dev/zero-port\n"
             "COMX=/dev/no-number\n"
             "LPT1=/dev/lp0\n"
             "COM5=\n"
             "[Other]\n"
             "COM6=/dev/elsewhere\n");
    EXPECT_EQ(
        ConfigStore(Path()).ReadEngineSettings().ports,
        (std::map<int, std::string>{{1, "/dev/ttyUSB0"}, {3, "/dev/pts/7"}, {12, "/dev/ttyACM1"}}));
}

TEST_F(ConfigStoreTest, ListsSplitAtCommas) {
    // The spaces around the comma and the two trailing commas test trimming and the dropping of
    // empty entries: two origins remain, not four.
    WriteRaw(Path(),
             "[Automation]\n"
             "AllowedOrigins=https://a.example , https://b.example,,\n"
             "CertificateFile=\"/etc/kv5/cert,1.pem\"\n");
    const ConfigStore store(Path());

    EXPECT_EQ(store.ReadConfigList(ConfigStore::kAllowedOrigins),
              (QStringList{"https://a.example", "https://b.example"}));
    // The name is absent, so its default comes back as a list of one.
    EXPECT_EQ(store.ReadConfigList(ConfigStore::kListenAddress), QStringList{"127.0.0.1"});
    // Read as one string, the quoted value keeps its comma; splitting belongs to ReadConfigList
    // alone.
    EXPECT_EQ(store.ReadConfigString(ConfigStore::kCertificateFile),
              QStringLiteral("/etc/kv5/cert,1.pem"));
    EXPECT_EQ(store.ReadConfigInt(ConfigStore::kAutomationPort), 17654u);
}

// At start: the user's own file may be missing (the first start), a file named on the
// command line may not; a damaged one is refused with its reason; nothing is created.
TEST_F(ConfigStoreTest, StartProblemRefusesWhatWouldSilentlyGiveDefaults) {
    const ConfigStore missing(PathFor("missing.conf"));
    // The argument tells whether a missing file is acceptable. An empty string means there is no
    // problem.
    EXPECT_EQ(missing.StartProblem(true), QString());
    EXPECT_TRUE(missing.StartProblem(false).endsWith("missing.conf does not exist"))
        << missing.StartProblem(false).toStdString();
    // Checked after both calls, since an ordinary read of an absent section would have created the
    // file.
    EXPECT_FALSE(QFileInfo::exists(PathFor("missing.conf")));

    WriteRaw(PathFor("junk.conf"), "garbage\n[Automation]\nPort=1234\n");
    // Passing true excuses only absence; a file that exists but can't be parsed is still a
    // problem.
    EXPECT_TRUE(ConfigStore(PathFor("junk.conf")).StartProblem(true).contains("cannot be parsed"));

    WriteRaw(PathFor("good.conf"), "; comment\n[Automation]\nPort=1234\n");
    const ConfigStore good(PathFor("good.conf"));
    EXPECT_EQ(good.StartProblem(false), QString());
    EXPECT_EQ(good.ReadConfigInt(ConfigStore::kAutomationPort), 1234u);
}

// A damaged file must survive the store untouched, so the person can repair it: QSettings
// itself would rewrite it from whatever it managed to parse.
struct Damage {
    const char* name;
    // A view with its own length, because the binary case holds NUL bytes that would end a C
    // string early.
    std::string_view content;
    // Set with chmod after the file is made, so it does not depend on the umask, and compared
    // again at the end.
    mode_t mode;
    // When true, a folder stands where the file should be and content is not used.
    bool directory;
};

// The text cases hold BaudRate=57600 while the test asks with a default of 115200, so a store that
// used the part it could parse would be caught.
const Damage kDamages[] = {
    {"Binary",
     "\x7f"
     "ELF\x02\x01\x01\x00\x00[\x00\x00=\x03\x00\x3e"sv,
     0600, false},
    {"UnclosedSection", "[CurrentConfig\nBaudRate=57600\n"sv, 0600, false},
    {"LineWithoutValue", "[CurrentConfig]\nBaudRate=57600\nSaveToLog 1\n"sv, 0600, false},
    {"Unreadable", "[CurrentConfig]\nBaudRate=57600\n"sv, 0200, false},
    {"Directory", ""sv, 0700, true},
};

// GoogleTest finds this overload by the argument's type and prints the name instead of the raw
// bytes of the struct.
void PrintTo(const Damage& damage, std::ostream* out) {
    *out << damage.name;
}

class DamagedFileTest : public ConfigStoreTest, public ::testing::WithParamInterface<Damage> {};

TEST_P(DamagedFileTest, GivesDefaultsAndIsLeftUntouched) {
    const Damage& damage = GetParam();
    // True for mode 0200, the one case that relies on permissions. Root bypasses them, so the file
    // would read normally and the case would prove nothing.
    const bool unreadable = (damage.mode & S_IRUSR) == 0;
    if (unreadable && ::geteuid() == 0) {
        GTEST_SKIP() << "root reads files without read permission";
    }
    const QByteArray content(damage.content.data(), static_cast<qsizetype>(damage.content.size()));
    if (damage.directory) {
        // mkpath makes the last component too, so the settings path itself becomes a folder.
        ASSERT_TRUE(QDir().mkpath(Path()));
    } else {
        WriteRaw(Path(), content);
    }
    ASSERT_EQ(::chmod(QFile::encodeName(Path()).constData(), damage.mode), 0);
    ConfigStore store(Path());

    // Twice each, in this order: QSettings reports a parse error only the first time it
    // parses a file in a process, and a write after a read must still be refused.
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(store.ReadConfigInt("CurrentConfig", "BaudRate", 115200), 115200u);
        EXPECT_EQ(store.ReadEngineSettings().baudRate, 115200);
        // Refusal is the protection here: a write that went through would replace the content a
        // person may still want to repair.
        EXPECT_FALSE(store.WriteConfigInt("CurrentConfig", "BaudRate", 9600));
        EXPECT_FALSE(store.WriteConfigString("About", "WebAddress", "https://x.example"));
    }

    // The mode has to be compared before the chmod below, which makes the write-only file readable
    // for ReadRaw and so changes it.
    EXPECT_EQ(ModeOf(Path()), damage.mode);
    if (damage.directory) {
        EXPECT_TRUE(QDir(Path()).isEmpty());
    } else {
        ASSERT_EQ(::chmod(QFile::encodeName(Path()).constData(), 0600), 0);
        EXPECT_EQ(ReadRaw(Path()), content);
    }
}

// The damage name becomes part of the test name. GoogleTest accepts only letters, digits and
// underscores there, and each name must be unique.
INSTANTIATE_TEST_SUITE_P(Damages, DamagedFileTest, ::testing::ValuesIn(kDamages),
                         [](const auto& param) { return std::string(param.param.name); });

// QSettings reads a name ending in '/' but writes it back ending in a backslash, which
// escapes the '=' after it: a write would leave a file that neither it nor the store can read,
// so every setting would fall back to its default. The write is refused instead.
TEST_F(ConfigStoreTest, WriteThatQSettingsCannotWriteBackIsRefused) {
    // The name ending in '/' is the trap. The file itself reads well, so a check of the present
    // content alone would let the write through.
    const QByteArray content = "[CurrentConfig]\nSaveToLog=1\nShowSystemTrayIcon/=0\n";
    WriteRaw(Path(), content);
    ConfigStore store(Path());

    EXPECT_FALSE(store.WriteConfigInt(ConfigStore::kKeepLogFiles, 7));
    EXPECT_FALSE(store.WriteConfigString("About", "WebAddress", "https://x.example"));

    EXPECT_EQ(ReadRaw(Path()), content);
    // After the refusals the stored value still reads, and KeepLogFiles gives its default 3, not
    // the refused 7.
    EXPECT_EQ(store.ReadConfigInt(ConfigStore::kSaveToLog), 1u);
    EXPECT_EQ(store.ReadConfigInt(ConfigStore::kKeepLogFiles), 3u);
}

TEST_F(ConfigStoreTest, FolderThatCannotBeMadeGivesDefaultsAndRefusedWrites) {
    // A regular file where the folder should be stops even root.
    WriteRaw(dir_.path() + QStringLiteral("/blocker"), "not a folder");
    ConfigStore store(dir_.path() + QStringLiteral("/blocker/KV5Manager.conf"));

    EXPECT_EQ(store.ReadConfigInt("CurrentConfig", "BaudRate", 115200), 115200u);
    EXPECT_FALSE(store.WriteConfigInt("CurrentConfig", "BaudRate", 9600));
}

class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &old_);
        // Going over the limit raises SIGXFSZ, which ends the process by default. Ignored, it lets
        // the write call return an error instead, so it has to be set before the limit.
        oldHandler_ = ::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = old_;
        // Lowers only the soft limit. The hard one stays, so the destructor may raise the soft
        // limit again without special rights.
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        ::signal(SIGXFSZ, oldHandler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit old_{};
    sighandler_t oldHandler_;
};

// Follows a failed write through the places where its value could survive: the file, the same
// store's memory, and the next write that succeeds.
TEST_F(ConfigStoreTest, FailedWriteIsNotRememberedOrStoredLater) {
    ConfigStore store(Path());
    ASSERT_TRUE(store.WriteConfigString("About", "WebAddress", "https://old.example"));
    const QByteArray before = ReadRaw(Path());

    {
        // The disk "fills up" halfway through the write; root is no exception.
        const FileSizeLimit limit(static_cast<rlim_t>(before.size()) + 16);
        // The new address has 220 characters against 19, so the file would grow by 201 bytes where
        // the limit leaves room for 16.
        EXPECT_FALSE(store.WriteConfigString(
            "About", "WebAddress", QStringLiteral("https://new.example/") + QString(200, u'x')));
        // A name the file does not have yet, so a leftover would show as an added entry and not as
        // a changed one.
        EXPECT_FALSE(store.WriteConfigString("About", "MailAddress1",
                                             QStringLiteral("mailto:") + QString(200, u'y')));
    }

    EXPECT_EQ(ReadRaw(Path()), before);
    // Asked of the store whose write failed: it has to give the old address, not the one it was
    // handed last.
    EXPECT_EQ(store.ReadConfigString(ConfigStore::kWebAddress),
              QStringLiteral("https://old.example"));
    EXPECT_FALSE(ConfigStore(Path()).ReadConfigSection("About").contains("MailAddress1"));

    // QSettings keeps changes in memory until they are stored, so a later write to another name
    // could carry the failed ones along. Both are looked for in the bytes it leaves.
    ASSERT_TRUE(store.WriteConfigInt("CurrentConfig", "SaveToLog", 1));
    const QByteArray after = ReadRaw(Path());
    EXPECT_TRUE(after.contains("WebAddress=https://old.example\n")) << after.toStdString();
    EXPECT_FALSE(after.contains("MailAddress1")) << after.toStdString();
}

TEST(ConfigStoreDefaultPathTest, FollowsXdgConfigHome) {
    struct Case {
        // nullopt removes the variable for the row, while an empty array sets it to nothing; both
        // fall back to .config under HOME.
        std::optional<QByteArray> xdgConfigHome;
        const char* expected;
    };
    const Case cases[] = {
        {QByteArray("/srv/cfg"), "/srv/cfg/Zelmar (JSC)/KV5Manager.conf"},
        {std::nullopt, "/home/clerk/.config/Zelmar (JSC)/KV5Manager.conf"},
        {QByteArray(""), "/home/clerk/.config/Zelmar (JSC)/KV5Manager.conf"},
        // Relative values are invalid by the XDG rules and must be ignored.
        {QByteArray("cfg"), "/home/clerk/.config/Zelmar (JSC)/KV5Manager.conf"},
    };
    // HOME is fixed for the whole test, so the fallback path does not depend on the account that
    // runs it.
    const EnvScope home("HOME", QByteArray("/home/clerk"));
    for (const Case& c : cases) {
        // Built anew for each row and undone at the end of it, so no row sees the value of the one
        // before.
        const EnvScope xdg("XDG_CONFIG_HOME", c.xdgConfigHome);
        EXPECT_EQ(ConfigStore::DefaultPath(), QString::fromUtf8(c.expected))
            << "XDG_CONFIG_HOME=" << (c.xdgConfigHome ? c.xdgConfigHome->toStdString() : "(unset)");
    }
}

}  // namespace
}  // namespace kv5
