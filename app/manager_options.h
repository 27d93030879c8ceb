#pragma once

#include <QString>
#include <QStringList>

namespace kv5 {

// The manager's command line.
//
//   --config FILE   the configuration file instead of the user's own (tests, a second
//                   manager beside the first)
//   --help, --version
//
// "Embedding" and "Automation", written with a leading '-' or '/' in any case, are what
// the activation of an automation server passes; they are accepted and have no effect yet.
// Anything else is ignored with a warning, so that a manager started by an older client
// with switches it does not know still comes up.
struct ManagerOptions {
    QString configPath;  // empty: the user's configuration
    bool help = false;
    bool version = false;
    QStringList ignored;  // unknown arguments, for the warning
    QString error;        // a switch that lacks its value

    static ManagerOptions Parse(const QStringList& arguments);
    static QString Usage();
};

}  // namespace kv5
