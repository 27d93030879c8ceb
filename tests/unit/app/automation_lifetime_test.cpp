#include "automation_lifetime.h"

#include <gtest/gtest.h>

#include <QEventLoop>
#include <QTimer>

#include "event_loop.h"

namespace kv5 {
namespace {

// A manager started by a client, whose last object has just gone: it ends after the grace
// only when no box of its own is open over the main window; otherwise the person, who has
// the box in front of them, decides.
TEST(AutomationLifetimeTest, EndsAfterTheGraceOnlyWhenTheMainWindowIsFree) {
    for (const bool free : {true, false}) {
        SCOPED_TRACE(free ? "window free" : "a box over the window");
        test::TestApp();
        int ends = 0;
        int asked = 0;
        AutomationLifetime lifetime(true, [&] { ++ends; });
        lifetime.SetMainWindowCheck([&] {
            ++asked;
            return free;
        });
        lifetime.ObjectsChanged(1);
        lifetime.ObjectsChanged(0);
        ASSERT_TRUE(test::PumpUntil([&] { return asked > 0; },
                                    AutomationLifetime::kGrace + test::kPatience));
        EXPECT_EQ(ends, free ? 1 : 0);
        EXPECT_TRUE(lifetime.UserInControl());
    }
}

// A person took over a manager a client started (their start by hand asked it for its
// window): it then stays after its last object, as one they started would.
TEST(AutomationLifetimeTest, AManagerThePersonTookOverStaysAfterItsLastObject) {
    for (const bool duringTheGrace : {false, true}) {
        SCOPED_TRACE(duringTheGrace ? "taken over during the grace" : "taken over before");
        test::TestApp();
        int ends = 0;
        AutomationLifetime lifetime(true, [&] { ++ends; });
        lifetime.ObjectsChanged(1);
        if (!duringTheGrace) {
            lifetime.PutUserInControl();
        }
        lifetime.ObjectsChanged(0);
        if (duringTheGrace) {
            lifetime.PutUserInControl();
        }
        EXPECT_TRUE(lifetime.UserInControl());
        // What must not come is waited for past the grace, whole.
        QEventLoop loop;
        QTimer::singleShot(AutomationLifetime::kGrace + std::chrono::seconds(1), &loop,
                           &QEventLoop::quit);
        loop.exec();
        EXPECT_EQ(ends, 0);
    }
}

}  // namespace
}  // namespace kv5
