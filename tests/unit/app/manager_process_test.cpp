// Where a manager's start fails, which decides what the person is told: its address (the
// settings, or listening there) or publishing it to local clients.

#include "manager_process.h"

#include <gtest/gtest.h>

#include <QTcpServer>

#include <string>

#include "event_loop.h"
#include "scoped_env.h"
#include "temp_folder.h"

namespace kv5 {
namespace {

// Each row spoils one step and expects the start to stop there: Port=0 in the first and last rows
// keeps a busy port from being the cause.
TEST(ManagerProcessTest, AFailedStartTellsTheStepItFailedAt) {
    test::TestApp();
    test::TempFolder folder{"kv5-manager-process"};
    QTcpServer holder;
    // Port 0 lets the system pick a free port. The holder listens on it until the test ends, so
    // the number in `taken` is still in use when the second row tries it.
    ASSERT_TRUE(holder.listen(QHostAddress::LocalHost, 0));
    const std::string taken = std::to_string(holder.serverPort());
    // Nothing can be created below a regular file, whatever the rights of the account, so "/run"
    // under it fails for root too.
    const std::string notAFolder = folder.Write("file", "");
    struct Case {
        const char* name;
        std::string config;
        std::string runtime;
        ManagerProcess::Step step;
    };
    const Case cases[] = {
        {"a certificate without its key", "[Automation]\nPort=0\nCertificateFile=/nowhere.pem\n",
         folder.PathOf(""), ManagerProcess::Step::Settings},
        {"the port taken", "[Automation]\nPort=" + taken + "\n", folder.PathOf(""),
         ManagerProcess::Step::Listen},
        {"a runtime folder that is a file", "[Automation]\nPort=0\n", notAFolder + "/run",
         ManagerProcess::Step::Publish},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set before the manager is made, so that its start meets this row's runtime folder.
        const test::ScopedEnv runtime("XDG_RUNTIME_DIR", c.runtime);
        ManagerProcess manager(QString::fromStdString(folder.Write("kv5.conf", c.config)), false,
                               [] {});
        QString error;
        EXPECT_FALSE(manager.Start(error));
        EXPECT_FALSE(error.isEmpty());
        EXPECT_EQ(manager.FailedStep(), c.step) << error.toStdString();
    }
}

}  // namespace
}  // namespace kv5
