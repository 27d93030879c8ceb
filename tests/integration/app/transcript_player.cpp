/*
 * Plays a transcript file against the manager over one WebSocket client, line by line, and stops
 * at the first line that fails. Play reads the lines and Line picks the step for each: sending,
 * expecting an answer, or commanding the simulator. Steps return nothing on success and a text on
 * failure, to which Play adds the file name and line number. The steps share match_, so values
 * bound by an expected answer can be used in later requests. With a record path set, the answers
 * received replace the expected ones and the transcript is written out anew.
 */
#include "transcript_player.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <array>
#include <exception>
#include <filesystem>
#include <fstream>
#include <utility>

#include "control_client.h"

namespace kv5::manager_test {
namespace {

// Ties the one key of a transcript line to the method that carries it out. The method gets the
// value under that key.
struct StepKind {
    const char* key;
    std::optional<QString> (TranscriptPlayer::*step)(const QJsonValue& argument);
};

// A document that is neither array nor object becomes Undefined, which Expect reports in words
// instead of as JSON.
QJsonValue ValueOf(const QJsonDocument& document) {
    if (document.isArray()) {
        return document.array();
    }
    if (document.isObject()) {
        return document.object();
    }
    return QJsonValue(QJsonValue::Undefined);
}

// Keeps fractions: 1500 ms reads as "1.5 s".
QString Seconds(std::chrono::milliseconds bound) {
    return QString::number(static_cast<double>(bound.count()) / 1000.0) + " s";
}

}  // namespace

TranscriptPlayer::TranscriptPlayer(test::WsTestClient& client, std::string controlPath,
                                   std::chrono::milliseconds answerBound)
    : client_(client), controlPath_(std::move(controlPath)), answerBound_(answerBound) {}

std::optional<std::string> TranscriptPlayer::Play(const std::string& path) {
    const std::string where = std::filesystem::path(path).filename().string() + ":";
    std::ifstream in(path);
    if (!in) {
        return where + " cannot be read";
    }
    std::string text;
    // Blank lines and remarks are counted too, so the number in a failure is the line's number in
    // the file.
    for (int number = 1; std::getline(in, text); ++number) {
        // Added before the line is played, because Expect overwrites the last entry when
        // recording. Remarks, blank lines and other steps are thus kept as they were.
        recorded_.append(QString::fromStdString(text));
        if (const std::optional<QString> failure = Line(QString::fromStdString(text))) {
            return where + std::to_string(number) + ": " + failure->toStdString();
        }
    }
    // An answer nobody expected (a batch answered twice, say) would otherwise go unseen.
    if (const std::optional<QString> failure = ExpectNothing()) {
        return where + " after the last line: " + failure->toStdString();
    }
    // Reached only when the whole transcript has played, so a failure on the way leaves the file
    // at the record path untouched.
    if (!recordPath_.empty()) {
        std::ofstream(recordPath_, std::ios::binary) << recorded_.join('\n').toStdString() << '\n';
    }
    return std::nullopt;
}

std::optional<QString> TranscriptPlayer::Line(const QString& text) {
    const QString line = text.trimmed();
    if (line.isEmpty() || line.startsWith('#')) {
        return std::nullopt;
    }
    static constexpr std::array<StepKind, 4> kSteps{{
        {"send", &TranscriptPlayer::Send},
        {"sendText", &TranscriptPlayer::SendText},
        {"expect", &TranscriptPlayer::Expect},
        {"sim", &TranscriptPlayer::Sim},
    }};
    // Text that is not a JSON object gives an empty object here, which fails the size check and is
    // reported with the line itself.
    const QJsonObject object = QJsonDocument::fromJson(line.toUtf8()).object();
    if (object.size() == 1) {
        for (const StepKind& kind : kSteps) {
            if (object.contains(kind.key)) {
                return (this->*kind.step)(object.value(kind.key));
            }
        }
    }
    return QStringLiteral("not a line of a transcript (send, sendText, expect, sim or #): ") + line;
}

// Nothing is sent when a placeholder has no value yet; the failure names it.
std::optional<QString> TranscriptPlayer::Send(const QJsonValue& request) {
    QString unbound;
    const std::optional<QJsonValue> filled = match_.Substitute(request, unbound);
    if (!filled) {
        return unbound + QStringLiteral(" is used before an answer gave it its value");
    }
    client_.Send(TranscriptMatch::Compact(*filled).toUtf8());
    return std::nullopt;
}

// The string goes out as it stands, with no placeholders filled in and no check that it is JSON,
// so a transcript can send malformed messages.
std::optional<QString> TranscriptPlayer::SendText(const QJsonValue& text) {
    if (!text.isString()) {
        return QStringLiteral("sendText takes the message as a JSON string");
    }
    client_.Send(text.toString().toUtf8());
    return std::nullopt;
}

std::optional<QString> TranscriptPlayer::Expect(const QJsonValue& answer) {
    // A null does not stand for an answer of null: it says that nothing may have come back for
    // what was sent before.
    if (answer.isNull()) {
        return ExpectNothing();
    }
    const std::optional<QJsonDocument> got = client_.NextDocument(answerBound_);
    if (!got) {
        // A closed connection is told apart from a slow answer, since both leave `got` empty.
        return (client_.Closed() ? QStringLiteral("the manager closed the connection")
                                 : QStringLiteral("no answer within ") + Seconds(answerBound_)) +
               QStringLiteral("\n  expected: ") + TranscriptMatch::Compact(answer);
    }
    const QJsonValue actual = ValueOf(*got);
    // Needed when recording too: the comparison binds the names that later send lines use.
    const std::optional<QString> difference = match_.Compare(answer, actual);
    // When recording, a difference is no failure. The line is replaced by the answer itself, so
    // placeholders such as "*" or "$obj" in it give way to the actual values.
    if (!recordPath_.empty()) {
        recorded_.back() = QStringLiteral("{\"expect\": ") + TranscriptMatch::Compact(actual) + '}';
        return std::nullopt;
    }
    if (!difference) {
        return std::nullopt;
    }
    return *difference + QStringLiteral("\n  expected: ") + TranscriptMatch::Compact(answer) +
           QStringLiteral("\n  actual:   ") +
           (actual.isUndefined() ? QStringLiteral("(not a JSON object or array)")
                                 : TranscriptMatch::Compact(actual));
}

// Shows that nothing came back without waiting out a silence: it sends one more request and looks
// at the next message. A stray answer already on its way arrives ahead of the probe's and is
// reported. This rests on the manager answering in order, and answering the probe's method at all,
// if only with an error.
std::optional<QString> TranscriptPlayer::ExpectNothing() {
    // The counter gives each probe its own id, so the answer to an earlier probe cannot pass for
    // this one's.
    const QString id = QStringLiteral("transcript probe %1").arg(++probes_);
    const QJsonObject probe{{"jsonrpc", "2.0"}, {"id", id}, {"method", "transcript.probe"}};
    client_.Send(QJsonDocument(probe).toJson(QJsonDocument::Compact));
    const std::optional<QJsonDocument> got = client_.NextDocument(answerBound_);
    if (!got) {
        return QStringLiteral(
                   "the probe sent to see that nothing came back got no answer within ") +
               Seconds(answerBound_);
    }
    // Only the id matters; whether the answer holds a result or an error is not looked at.
    if (got->isObject() && got->object().value("id") == QJsonValue(id)) {
        return std::nullopt;
    }
    return QStringLiteral("expected nothing back, got: ") +
           QString::fromUtf8(got->toJson(QJsonDocument::Compact));
}

std::optional<QString> TranscriptPlayer::Sim(const QJsonValue& command) {
    if (!command.isString()) {
        return QStringLiteral("sim takes the simulator's command as a JSON string");
    }
    // Each command opens its own control connection. Exceptions become a failure text, so that
    // Play can put the file and line in front of it.
    try {
        kv5sim::test::ControlClient control(controlPath_);
        const std::string answer = control.ask(command.toString().toStdString());
        // Tests the beginning only, so an answer with more text after "OK" also counts as success.
        if (answer.rfind("OK", 0) != 0) {
            return QStringLiteral("the simulator answered: ") + QString::fromStdString(answer);
        }
    } catch (const std::exception& error) {
        return QString::fromStdString(error.what());
    }
    return std::nullopt;
}

}  // namespace kv5::manager_test
