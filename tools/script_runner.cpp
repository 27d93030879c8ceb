/*
 * Runs a script line by line: each line is split into words, its operation looked up in the
 * target, its arguments bound, and the result printed before the next line is read. An error in
 * any of the steps before the run is reported with the line number and ends the script, so the
 * operation of a faulty line is not started.
 */
#include "script_runner.h"

#include <span>

#include "json_text.h"
#include "operation.h"
#include "script_args.h"
#include "script_target.h"
#include "script_tokenizer.h"

namespace kv5::ctl {

ScriptRunner::ScriptRunner(ScriptTarget& target, Output output, std::ostream& out,
                           std::ostream& err)
    : target_(target), output_(output), out_(out), err_(err) {}

ScriptRunner::Outcome ScriptRunner::Run(ScriptSource& script) {
    std::string line;
    // Blank and comment lines are counted too, so that the number in a message matches the script.
    for (int number = 1;; ++number) {
        switch (script.Read(line)) {
            case ScriptSource::Next::Line:
                break;
            case ScriptSource::Next::End:
                return Outcome::Finished;
            case ScriptSource::Next::Stopped:
                return Outcome::Stopped;
            case ScriptSource::Next::Failed:
                ScriptError(number, line);
                return Outcome::NotUnderstood;
        }
        // Scripts written on Windows end their lines with CR LF.
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (!RunLine(line, number)) {
            return Outcome::NotUnderstood;
        }
    }
}

bool ScriptRunner::RunLine(std::string_view line, int number) {
    std::vector<std::string> words;
    std::string error;
    if (!ScriptTokenizer::Split(line, words, error)) {
        return ScriptError(number, error);
    }
    if (words.empty()) {
        return true;
    }
    const Operation* op = target_.Find(words[0], error);
    if (op == nullptr) {
        return ScriptError(number, error);
    }
    ScriptArgs args;
    // The first word named the operation; the rest are its arguments. There is at least one word
    // here, as subspan(1) needs.
    if (!ScriptArgs::Bind(op->name, op->params, std::span(words).subspan(1), args, error)) {
        return ScriptError(number, error);
    }
    // The target runs before anything is printed, so if it throws, this line leaves no output.
    Print(*op, args, target_.Run(*op, args));
    return true;
}

void ScriptRunner::Print(const Operation& op, const ScriptArgs& args, const OpResult& result) {
    if (output_ == Output::Json) {
        PrintJson(op, args, result);
    } else {
        out_ << op.name << " = " << result.Plain() << std::endl;
    }
}

void ScriptRunner::PrintJson(const Operation& op, const ScriptArgs& args, const OpResult& result) {
    JsonValue words = JsonValue::array();
    for (std::size_t i = 0; i < args.Size(); ++i) {
        // Texts are echoed as written, in UTF-8, not as converted for the engine. A date is echoed
        // as its day number: 2010-03-01 comes out as 40238.
        if (args.IsText(i)) {
            words.push_back(args.Word(i));
        } else if (op.params[i].kind == Param::Kind::Date) {
            words.push_back(args.Date(i));
        } else {
            words.push_back(args.Int(i));
        }
    }
    out_ << JsonLine({{"op", op.name}, {"args", words}, {"result", result.ToJson()}}) << std::endl;
}

bool ScriptRunner::ScriptError(int number, const std::string& message) {
    // The false returned below lets RunLine report an error and fail in one statement.
    err_ << "kv5ctl: script line " << number << ": " << message << std::endl;
    return false;
}

}  // namespace kv5::ctl
