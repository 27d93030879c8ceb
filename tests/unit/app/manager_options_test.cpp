/*
 * Checks how a list of command-line arguments becomes a ManagerOptions: three tests pass each row
 * of a table to Parse and compare the fields that come back, and a fourth searches the text of
 * Usage. Each row is parsed afresh, so nothing carries over from one to the next. Together the
 * tables fix which arguments are known, which are only collected as ignored, and which action wins
 * when switches are combined.
 */
#include <gtest/gtest.h>

#include "manager_options.h"

namespace kv5 {
namespace {

using Action = ManagerOptions::Action;

TEST(ManagerOptionsTest, ParsesTheCommandLine) {
    struct Case {
        QStringList args;
        QString configPath;
        QStringList ignored;
        // Rows may stop early, and a flag left out keeps its false: the last row names help as
        // false and error as true, and so also expects headless to be false.
        bool help = false;
        bool error = false;
        bool headless = false;
    };
    const Case cases[] = {
        {{"--headless", "-Embedding"}, {}, {}, false, false, true},
        {{}, {}, {}},
        {{"--config", "/tmp/a.conf"}, "/tmp/a.conf", {}},
        {{"--config=/tmp/b.conf"}, "/tmp/b.conf", {}},
        {{"-Embedding", "--config", "c.conf"}, "c.conf", {}},
        // Without its '-' or '/', or with two dashes, a switch is just another argument.
        {{"--verbose", "Embedding", "--Regserver", "-Reg"},
         {},
         {"--verbose", "Embedding", "--Regserver", "-Reg"}},
        {{"--help"}, {}, {}, true},
        {{"--config"}, {}, {}, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const ManagerOptions options = ManagerOptions::Parse(c.args);
        EXPECT_EQ(options.configPath, c.configPath);
        EXPECT_EQ(options.ignored, c.ignored);
        EXPECT_EQ(options.help, c.help);
        // Only the presence of an error is compared, not its wording: `--config` with no path
        // after it must leave a text, and the other rows none.
        EXPECT_EQ(!options.error.isEmpty(), c.error);
        EXPECT_EQ(options.headless, c.headless);
    }
}

TEST(ManagerOptionsTest, KnowsEverySwitchInEverySpelling) {
    struct Case {
        const char* name;
        Action action;
        bool automation;
    };
    const Case cases[] = {
        {"Embedding", Action::Run, true},
        {"Automation", Action::Run, true},
        {"Regserver", Action::Register, false},
        {"Register", Action::Register, false},
        {"RegserverPerUser", Action::Register, false},
        {"RegisterPerUser", Action::Register, false},
        {"Unregserver", Action::Unregister, false},
        {"Unregister", Action::Unregister, false},
        {"UnregserverPerUser", Action::Unregister, false},
        {"UnregisterPerUser", Action::Unregister, false},
    };
    for (const Case& c : cases) {
        const QString name = QString::fromLatin1(c.name);
        // Three spellings times two leads make six arguments a row: Embedding is tried as
        // -Embedding, /Embedding, -embedding, /embedding, -EMBEDDING and /EMBEDDING.
        for (const QString& spelling : {name, name.toLower(), name.toUpper()}) {
            for (const QChar lead : {u'-', u'/'}) {
                const QString arg = lead + spelling;
                SCOPED_TRACE(arg.toStdString());
                const ManagerOptions options = ManagerOptions::Parse({arg});
                EXPECT_EQ(options.action, c.action);
                EXPECT_EQ(options.startedByAutomation, c.automation);
                // An unknown argument also leaves the action at Run, so for Embedding and
                // Automation it is this check and the one above that show the switch was
                // recognised.
                EXPECT_TRUE(options.ignored.isEmpty());
            }
        }
    }
}

TEST(ManagerOptionsTest, SwitchesTogetherFollowOneOrder) {
    struct Case {
        QStringList args;
        Action action;
        bool automation;
    };
    // Automation wins over both registration switches, and unregistering wins over registering,
    // whichever comes first on the line.
    const Case cases[] = {
        {{}, Action::Run, false},
        {{"--unknown"}, Action::Run, false},
        // A start by automation never writes or removes the registration.
        {{"-Regserver", "-Embedding"}, Action::Run, true},
        {{"/unregister", "/automation"}, Action::Run, true},
        {{"-Regserver", "-Unregserver"}, Action::Unregister, false},
        {{"-Unregserver", "/Register"}, Action::Unregister, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const ManagerOptions options = ManagerOptions::Parse(c.args);
        EXPECT_EQ(options.action, c.action);
        EXPECT_EQ(options.startedByAutomation, c.automation);
    }
}

TEST(ManagerOptionsTest, HelpNamesEveryKnownSwitch) {
    const QString usage = ManagerOptions::Usage();
    for (const char* name :
         {"Embedding", "Automation", "Regserver", "Register", "RegserverPerUser", "RegisterPerUser",
          "Unregserver", "Unregister", "UnregserverPerUser", "UnregisterPerUser", "--version"}) {
        // The search respects case, so the help must spell each name as it is listed here.
        EXPECT_TRUE(usage.contains(QLatin1String(name))) << name;
    }
}

}  // namespace
}  // namespace kv5
