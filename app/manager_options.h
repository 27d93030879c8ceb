#pragma once

#include <QString>
#include <QStringList>

namespace kv5 {

// The manager's command line.
//
//   --config FILE   the configuration file instead of the user's own (tests, a second
//                   manager beside the first)
//   --headless      no windows: nobody at the screen answers
//   --help, --version
//
// Besides these, the switches an automation server has always understood, each written with
// a leading '-' or '/' in any case (the table in manager_options.cpp): "Embedding" and
// "Automation" say a client's activation started the manager, the "Regserver" family
// registers it and exits, the "Unregserver" family removes the registration and exits.
// Anything else is ignored with a warning, so that a manager started by an older client
// with switches it does not know still comes up.
struct ManagerOptions {
    enum class Action {
        Run,         // serve; a start by hand refreshes the registration first
        Register,    // write the registration and exit
        Unregister,  // remove the registration and exit
    };

    QString configPath;  // empty: the user's configuration
    bool help = false;
    bool version = false;
    // Nobody at the screen, whatever the display says.
    bool headless = false;
    // Started by a client's activation: the person is not in control, so the manager ends
    // when its last object goes, and nothing is registered.
    bool startedByAutomation = false;
    Action action = Action::Run;
    QStringList ignored;  // unknown arguments, for the warning
    QString error;        // a switch that lacks its value

    static ManagerOptions Parse(const QStringList& arguments);
    static QString Usage();
};

}  // namespace kv5
