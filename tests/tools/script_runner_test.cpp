#include "script_runner.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <sstream>
#include <string>
#include <vector>

#include "engine_target.h"
#include "kv5_core.h"
#include "test_settings.h"

namespace kv5::ctl {
namespace {

using namespace std::string_literals;
using Next = ScriptSource::Next;
using Outcome = ScriptRunner::Outcome;

// A script's text read a line at a time; once its lines are out it ends, or tells of a
// stop or a failure.
class TextScript : public ScriptSource {
public:
    explicit TextScript(const std::string& text, Next last = Next::End) : in_(text), last_(last) {}

    Next Read(std::string& line) override {
        if (std::getline(in_, line)) {
            return Next::Line;
        }
        line = "cannot read the script: Input/output error";
        return last_;
    }

private:
    std::istringstream in_;
    Next last_;
};

// The engine is never connected: the operations run here answer without the line, which is
// enough to see what the runner makes of a script.
class ScriptRunnerTest : public ::testing::Test {
protected:
    bool Run(const std::string& script, ScriptRunner::Output output = ScriptRunner::Output::Plain) {
        return RunTo(script, Next::End, output) == Outcome::Finished;
    }
    Outcome RunTo(const std::string& script, Next last,
                  ScriptRunner::Output output = ScriptRunner::Output::Plain) {
        TextScript text(script, last);
        return ScriptRunner(target, output, out, err).Run(text);
    }

    CKV5Core engine{kv5::test::QuietSettings()};
    EngineTarget target{engine};
    std::ostringstream out;
    std::ostringstream err;
};

TEST_F(ScriptRunnerTest, RunsEachOperationLineAndPrintsItsResult) {
    EXPECT_TRUE(
        Run("# switch the boxes off\n"
            "\n"
            "setshowerrormessages 0\r\n"
            "  GetLastErrorCode\t\n"
            "SetShowPrinterStatus '1'"));
    // Nothing was recorded, so reading the error code fails, as through a manager.
    EXPECT_EQ(out.str(),
              "SetShowErrorMessages = ok\n"
              "GetLastErrorCode = E_FAIL (NOERRORRECORDED: Помилок не зареєстровано.)\n"
              "SetShowPrinterStatus = ok\n");
    EXPECT_EQ(err.str(), "");
    EXPECT_FALSE(engine.ShowErrorMessages());
    EXPECT_TRUE(engine.ShowStatusDialogs());
}

TEST_F(ScriptRunnerTest, EngineTextsComeOutAsUtf8JsonStrings) {
    engine.SetLastError(1003, "CONNTIMEOUT");
    EXPECT_TRUE(Run("GetLastErrorMessage\nGetLastErrorCode\n"));
    EXPECT_TRUE(out.str().starts_with("GetLastErrorMessage = \"Немає зв'язку або ЕККР"))
        << out.str();
    EXPECT_NE(out.str().find("\"\nGetLastErrorCode = \"CONNTIMEOUT\"\n"), std::string::npos)
        << out.str();
}

TEST_F(ScriptRunnerTest, JsonOutputIsOneObjectPerLine) {
    EXPECT_TRUE(
        Run("GetLastErrorCode\n"
            "LowSendMessageToPrinter \"Касир \\\"1\\\"\"\n"
            "SetShowPrinterStatus +1\n",
            ScriptRunner::Output::Json));
    std::istringstream lines(out.str());
    std::vector<QJsonObject> objects;
    for (std::string line; std::getline(lines, line);) {
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(line), &error);
        ASSERT_EQ(error.error, QJsonParseError::NoError) << line;
        objects.push_back(doc.object());
    }
    ASSERT_EQ(objects.size(), 3u) << out.str();

    // A member that did not succeed gives its status and its reason, which no success
    // looks like.
    EXPECT_EQ(objects[0]["args"].toArray(), QJsonArray());
    EXPECT_EQ(objects[0]["result"].toObject(),
              QJsonObject({{"hr", 2147500037.0},
                           {"hrName", "E_FAIL"},
                           {"reason", QJsonObject({{"code", "NOERRORRECORDED"},
                                                   {"message", "Помилок не зареєстровано."},
                                                   {"source", "manager"}})}}));

    EXPECT_EQ(objects[1]["op"].toString(), "LowSendMessageToPrinter");
    EXPECT_EQ(objects[1]["args"].toArray(), QJsonArray({"Касир \"1\""}));
    // Without a line nothing goes out, and a raw send says so.
    EXPECT_EQ(objects[1]["result"].toObject()["hrName"], "E_FAIL");
    EXPECT_FALSE(objects[1]["result"].toObject()["reason"].toObject()["code"].toString().isEmpty())
        << "a refused send says why";

    EXPECT_EQ(objects[2]["args"].toArray(), QJsonArray({1}));
    EXPECT_TRUE(objects[2]["result"].isNull());
    EXPECT_TRUE(objects[2].contains("result"));
}

// A date is echoed as the day number it was read as, whichever way it was written.
TEST_F(ScriptRunnerTest, JsonOutputEchoesDatesAsDayNumbers) {
    EXPECT_TRUE(Run("PeriodicalFiscalReportDate 2010-03-01 40238.5\n", ScriptRunner::Output::Json));
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(out.str()), &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError) << out.str();
    EXPECT_EQ(doc.object()["args"].toArray(), QJsonArray({40238.0, 40238.5}));
}

struct ErrorCase {
    std::string script;
    std::string error;
    std::string out;  // what ran before the line that was not understood
};

TEST_F(ScriptRunnerTest, StopsAtTheFirstLineNotUnderstoodAndNamesIt) {
    const ErrorCase cases[] = {
        {"GetLastErrorCode\nFoo 1\nSetShowErrorMessages 0\n",
         "kv5ctl: script line 2: unknown operation 'Foo'\n",
         "GetLastErrorCode = E_FAIL (NOERRORRECORDED: Помилок не зареєстровано.)\n"},
        {"\n# two lines in\nSetTableMode\nSetShowErrorMessages 0\n",
         "kv5ctl: script line 3: SetTableMode takes 1 argument (On), 0 given\n", ""},
        {"SetShowErrorMessages 0 1\n",
         "kv5ctl: script line 1: SetShowErrorMessages takes 1 argument (ShowErrorMessages), "
         "2 given\n",
         ""},
        // A manager would pass on only the low 16 bits; a script line is refused instead.
        {"SetTableMode 32768",
         "kv5ctl: script line 1: SetTableMode: On 32768 is out of range -32768..32767\n", ""},
        {"SetShowErrorMessages 2147483648",
         "kv5ctl: script line 1: SetShowErrorMessages: ShowErrorMessages 2147483648 is out of "
         "range -2147483648..2147483647\n",
         ""},
        {"SetTableMode x\n",
         "kv5ctl: script line 1: SetTableMode: On must be a decimal integer, "
         "not 'x'\n",
         ""},
        {"GetLastErrorCode\r\nLowSendMessageToPrinter \"READY\nSetShowErrorMessages 0\n",
         "kv5ctl: script line 2: unterminated double quote\n",
         "GetLastErrorCode = E_FAIL (NOERRORRECORDED: Помилок не зареєстровано.)\n"},
    };
    for (const ErrorCase& c : cases) {
        out.str("");
        err.str("");
        EXPECT_FALSE(Run(c.script)) << c.script;
        EXPECT_EQ(err.str(), c.error);
        EXPECT_EQ(out.str(), c.out) << c.script;
        // Nothing after the bad line ran, and the bad line itself did not.
        EXPECT_TRUE(engine.ShowErrorMessages()) << c.script;
    }
}

// A stop comes between lines: what ran is printed, and the script ends without a word of
// error, since nothing in it was wrong.
TEST_F(ScriptRunnerTest, AStopEndsTheScriptBetweenLines) {
    EXPECT_EQ(RunTo("GetLastErrorCode\n", Next::Stopped), Outcome::Stopped);
    EXPECT_EQ(out.str(),
              "GetLastErrorCode = E_FAIL (NOERRORRECORDED: Помилок не зареєстровано.)\n");
    EXPECT_EQ(err.str(), "");
}

TEST_F(ScriptRunnerTest, AScriptThatCannotBeReadEndsAsNotUnderstood) {
    EXPECT_EQ(RunTo("GetLastErrorCode\n", Next::Failed), Outcome::NotUnderstood);
    EXPECT_EQ(err.str(), "kv5ctl: script line 2: cannot read the script: Input/output error\n");
}

// Raw or behind a backslash, a NUL never reaches the engine: the line is refused whole.
TEST_F(ScriptRunnerTest, ANulCharacterStopsTheScriptAtItsLine) {
    const std::string cases[] = {
        "LowSendMessageToPrinter \"AB\0CD\"\nSetShowErrorMessages 0\n"s,
        "LowSendMessageToPrinter AB\\\0CD\nSetShowErrorMessages 0\n"s,
    };
    for (const std::string& script : cases) {
        out.str("");
        err.str("");
        EXPECT_EQ(RunTo(script, Next::End), Outcome::NotUnderstood);
        EXPECT_EQ(out.str(), "");
        EXPECT_EQ(err.str().rfind("kv5ctl: script line 1: a NUL character at column ", 0), 0u)
            << err.str();
        EXPECT_TRUE(engine.ShowErrorMessages());
    }
}

}  // namespace
}  // namespace kv5::ctl
