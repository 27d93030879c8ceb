#include <gtest/gtest.h>

#include "manager_options.h"

namespace kv5 {
namespace {

TEST(ManagerOptionsTest, ParsesTheCommandLine) {
    struct Case {
        QStringList args;
        QString configPath;
        QStringList ignored;
        bool help = false;
        bool error = false;
    };
    const Case cases[] = {
        {{}, {}, {}},
        {{"--config", "/tmp/a.conf"}, "/tmp/a.conf", {}},
        {{"--config=/tmp/b.conf"}, "/tmp/b.conf", {}},
        // What the automation activation passes, in any case, with '-' or '/'.
        {{"-Embedding", "/Embedding", "-AUTOMATION", "/automation"}, {}, {}},
        {{"-Embedding", "--config", "c.conf"}, "c.conf", {}},
        {{"--verbose", "Embedding", "/Regserver"}, {}, {"--verbose", "Embedding", "/Regserver"}},
        {{"--help"}, {}, {}, true},
        {{"--config"}, {}, {}, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const ManagerOptions options = ManagerOptions::Parse(c.args);
        EXPECT_EQ(options.configPath, c.configPath);
        EXPECT_EQ(options.ignored, c.ignored);
        EXPECT_EQ(options.help, c.help);
        EXPECT_EQ(!options.error.isEmpty(), c.error);
    }
}

}  // namespace
}  // namespace kv5
