#include "script_runner.h"

#include <span>

#include "json_writer.h"
#include "operation_table.h"
#include "script_args.h"
#include "script_tokenizer.h"

namespace kv5::ctl {

ScriptRunner::ScriptRunner(CKV5Core& engine, Output output, std::ostream& out, std::ostream& err)
    : engine_(engine), output_(output), out_(out), err_(err) {}

ScriptRunner::Outcome ScriptRunner::Run(ScriptSource& script) {
    std::string line;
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
    const Operation* op = OperationTable::Find(words[0]);
    if (op == nullptr) {
        return ScriptError(number, "unknown operation '" + words[0] + "'");
    }
    ScriptArgs args;
    if (!ScriptArgs::Bind(op->name, op->params, std::span(words).subspan(1), args, error)) {
        return ScriptError(number, error);
    }
    Print(*op, args, op->call(engine_, args));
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
    JsonWriter json;
    json.BeginObject().Key("op").String(op.name).Key("args").BeginArray();
    for (std::size_t i = 0; i < args.Size(); ++i) {
        if (args.IsText(i)) {
            json.String(args.Word(i));
        } else {
            json.Integer(args.Int(i));
        }
    }
    json.EndArray().Key("result");
    result.Write(json);
    json.EndObject();
    out_ << json.Text() << std::endl;
}

bool ScriptRunner::ScriptError(int number, const std::string& message) {
    err_ << "kv5ctl: script line " << number << ": " << message << std::endl;
    return false;
}

}  // namespace kv5::ctl
