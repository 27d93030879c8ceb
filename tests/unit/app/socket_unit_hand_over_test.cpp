// A start by hand whose address the user's socket unit holds: when it goes through the unit,
// what it gives the unit's service, and what it makes of the answer.

#include "socket_unit_hand_over.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace kv5 {
namespace {

using Outcome = SocketUnitHandOver::Outcome;
using Answer = ShowRequests::Answer;

// The user's systemd as the hand-over sees it: answers as told, and notes what it was asked.
class ScriptedSystemd : public SystemdUser {
public:
    // The defaults describe a unit that listens and a systemd that does all it is asked.
    bool active = true;
    bool importWorks = true;
    bool startWorks = true;
    // The calls in the order they came, as short texts, so that one comparison checks the order,
    // the names passed and that nothing more was asked.
    std::vector<std::string> asked;

    bool SocketUnitActive() override {
        asked.emplace_back("is-active");
        return active;
    }
    // The error text is set even when the import works. A hand-over that let it into its detail
    // would fail the rows that expect an empty one.
    bool ImportEnvironment(const QStringList& names, QString& error) override {
        asked.push_back("import " + names.join(' ').toStdString());
        error = QStringLiteral("import refused");
        return importWorks;
    }
    // Sets its text on success as well, for the same reason; when the start fails, this text is
    // what the result must carry.
    bool StartService(QString& error) override {
        asked.emplace_back("start");
        error = QStringLiteral("Job for kv5manager.service failed");
        return startWorks;
    }
};

// One start by hand: what systemd and the unit's manager answer, what the start has to pass on,
// and what must come of it.
struct Case {
    const char* name;
    ScriptedSystemd systemd;
    std::vector<std::pair<QString, QString>> environment;
    bool personSees;
    Answer answer;  // of the unit's manager, when asked
    Outcome outcome;
    std::vector<std::string> asked;
    // Whether the unit's manager was asked at all: expected only in rows where the unit is active
    // and its service started.
    bool showAsked;
};

// The flags follow the order of the calls: Systemd(true, false) is an active unit whose import is
// refused, Systemd(true, true, false) one whose service does not start.
ScriptedSystemd Systemd(bool active, bool importWorks = true, bool startWorks = true) {
    ScriptedSystemd s;
    s.active = active;
    s.importWorks = importWorks;
    s.startWorks = startWorks;
    return s;
}

// Variables for the rows to choose from. LANG must never be passed on: the X11 row has it in its
// environment, yet expects an import of DISPLAY and XAUTHORITY alone.
const std::pair<QString, QString> kX11{"DISPLAY", ":0"};
const std::pair<QString, QString> kXauthority{"XAUTHORITY", "/run/user/1000/xauth"};
const std::pair<QString, QString> kWayland{"WAYLAND_DISPLAY", "wayland-0"};
const std::pair<QString, QString> kOther{"LANG", "uk_UA.UTF-8"};

TEST(SocketUnitHandOverTest, GoesThroughTheUnitOnlyWhenItListensAndPassesOnTheDisplay) {
    // The names are expected in one order however a row lists them: the Wayland row gives
    // WAYLAND_DISPLAY first and still expects "import DISPLAY WAYLAND_DISPLAY". With no name to
    // pass, the import is left out rather than made empty.
    const std::vector<Case> cases = {
        {"someone else holds the address, or there is no systemd",
         Systemd(false),
         {kX11},
         true,
         Answer::Shown,
         Outcome::NotTheUnit,
         {"is-active"},
         false},
        {"an X11 desktop",
         Systemd(true),
         {kX11, kXauthority, kOther},
         true,
         Answer::Shown,
         Outcome::HandedOver,
         {"is-active", "import DISPLAY XAUTHORITY", "start"},
         true},
        {"a Wayland desktop",
         Systemd(true),
         {kWayland, kX11},
         true,
         Answer::Shown,
         Outcome::HandedOver,
         {"is-active", "import DISPLAY WAYLAND_DISPLAY", "start"},
         true},
        {"a start without a display passes none",
         Systemd(true),
         {kX11},
         false,
         Answer::Headless,
         Outcome::Headless,
         {"is-active", "start"},
         true},
        {"a display to pass, but none in the environment",
         Systemd(true),
         {kOther},
         true,
         Answer::Shown,
         Outcome::HandedOver,
         {"is-active", "start"},
         true},
        {"the display refused: the service starts all the same",
         Systemd(true, false),
         {kX11},
         true,
         Answer::Headless,
         Outcome::Headless,
         {"is-active", "import DISPLAY", "start"},
         true},
        {"systemd does not start the service",
         Systemd(true, true, false),
         {kX11},
         true,
         Answer::Shown,
         Outcome::StartFailed,
         {"is-active", "import DISPLAY", "start"},
         false},
        {"the service's manager never answers",
         Systemd(true),
         {kX11},
         true,
         Answer::None,
         Outcome::NotAnswered,
         {"is-active", "import DISPLAY", "start"},
         true},
    };
    // A copy, because the run adds to the row's `asked` list and the table is const.
    for (Case c : cases) {
        SCOPED_TRACE(c.name);
        QProcessEnvironment environment;
        for (const auto& [name, value] : c.environment) {
            environment.insert(name, value);
        }
        bool showAsked = false;
        // The callback takes the place of asking the unit's manager, and notes that it was
        // reached. The record of calls is read from c.systemd after the run.
        SocketUnitHandOver handOver(c.systemd, [&] {
            showAsked = true;
            return c.answer;
        });
        const SocketUnitHandOver::Result result = handOver.Run(environment, c.personSees);
        EXPECT_EQ(result.outcome, c.outcome);
        EXPECT_EQ(c.systemd.asked, c.asked);
        EXPECT_EQ(showAsked, c.showAsked);
        // Only these two outcomes carry a detail. Headless is an answer and not a failure, so its
        // detail stays empty even in the row where the import was refused on the way.
        const bool failed = c.outcome == Outcome::StartFailed || c.outcome == Outcome::NotAnswered;
        EXPECT_EQ(result.detail.isEmpty(), !failed) << result.detail.toStdString();
    }
}

// With nobody to see a window no import is made, so the only text there is to report is the one
// from StartService.
TEST(SocketUnitHandOverTest, AFailedStartTellsWhatSystemdSaid) {
    ScriptedSystemd systemd = Systemd(true, true, false);
    SocketUnitHandOver handOver(systemd, [] { return Answer::Shown; });
    EXPECT_EQ(handOver.Run(QProcessEnvironment(), false).detail,
              QStringLiteral("Job for kv5manager.service failed"));
}

}  // namespace
}  // namespace kv5
