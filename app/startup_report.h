#pragma once

#include <QString>

#include <cstdio>

namespace kv5 {

// What a start of the manager has to tell the person who started it.
//
// Everything goes to standard error, the manager's log (the journal, for a manager that
// systemd started). When somebody can see the windows it also goes into a box that waits for
// OK: a manager started from the desktop has no terminal, and without the box a start that
// failed would look as if nothing happened. With nobody at the screen there is no box, since
// nobody could close it.
class StartupReport {
public:
    // What could not be started, each with the heading of its box: the sockets layer (the
    // automation transport's listening socket) and the object layer (how local clients find
    // and activate the manager: its runtime folder, lock, files and show socket), whose
    // headings are texts of the string table, and the settings file the manager would read.
    enum class Layer { Objects, Sockets, Settings };

    explicit StartupReport(bool personSees, FILE* log = stderr);

    // "cannot start: REASON" in the log; the layer's text and the reason in the box.
    void Failure(Layer layer, const QString& reason) const;
    // Something the person must know that is no failure of this start: `boxText` in the box,
    // `logLine` in the log.
    void Notice(const QString& boxText, const QString& logLine) const;

    static QString FailureText(Layer layer, const QString& reason);

private:
    void Log(const QString& line) const;
    // A plain box with OK, captioned with the program's name, until the person closes it.
    static void ShowBox(const QString& text);

    bool personSees_;
    FILE* log_;
};

}  // namespace kv5
