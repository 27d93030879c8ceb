#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "script_source.h"

namespace kv5::ctl {

class OpResult;
class ScriptArgs;
class ScriptTarget;
struct Operation;

// Runs a script against a connected engine, or an object on a manager, one operation per
// line, printing each result as soon as it is known so that a person or a program driving
// kv5ctl through a pipe sees it before writing the next line.
class ScriptRunner {
public:
    enum class Output { Plain, Json };
    enum class Outcome {
        Finished,       // every line was understood and ran
        NotUnderstood,  // a line was not understood, or the script could not be read
        Stopped,        // a stop was asked for between two lines
    };

    ScriptRunner(ScriptTarget& target, Output output, std::ostream& out, std::ostream& err);

    // Stops at the first line that is not understood, before running it: a register must not
    // go on with the rest of a job whose middle was lost. The line number and the reason go
    // to `err` then. What the target throws (a manager gone, say) goes to the caller, after
    // the lines before have been printed.
    Outcome Run(ScriptSource& script);

private:
    bool RunLine(std::string_view line, int number);
    void Print(const Operation& op, const ScriptArgs& args, const OpResult& result);
    void PrintJson(const Operation& op, const ScriptArgs& args, const OpResult& result);
    bool ScriptError(int number, const std::string& message);

    ScriptTarget& target_;
    Output output_;
    std::ostream& out_;
    std::ostream& err_;
};

}  // namespace kv5::ctl
