#pragma once

#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>
#include <string>

#include "transcript_match.h"
#include "ws_test_client.h"

namespace kv5::manager_test {

// Plays a transcript (transcripts/README.md) on one connection to the manager: sends its
// requests, compares what comes back with its expected answers and gives the simulator its
// commands, line by line, stopping at the first line that does not go as written.
class TranscriptPlayer {
public:
    // `answerBound`: how long an answer may take; a device call waits for the register.
    TranscriptPlayer(test::WsTestClient& client, std::string controlPath,
                     std::chrono::milliseconds answerBound);

    // Nothing when the whole file went as written; otherwise "FILE:LINE: what happened",
    // with the expected and the actual answer for a mismatch.
    std::optional<std::string> Play(const std::string& path);

    // From now on an expected answer that differs is no failure: the file is written again
    // to `path` with the answers that came, for the author of a transcript to read and to
    // put placeholders in.
    void RecordTo(const std::string& path) { recordPath_ = path; }

private:
    std::optional<QString> Line(const QString& text);
    std::optional<QString> Send(const QJsonValue& request);
    std::optional<QString> SendText(const QJsonValue& text);
    std::optional<QString> Expect(const QJsonValue& answer);
    std::optional<QString> Sim(const QJsonValue& command);
    // Nothing came back, as far as a request sent now can tell: answers keep the order of
    // requests, so nothing may arrive before the probe's own answer.
    std::optional<QString> ExpectNothing();

    test::WsTestClient& client_;
    std::string controlPath_;
    std::chrono::milliseconds answerBound_;
    TranscriptMatch match_;
    int probes_ = 0;
    std::string recordPath_;
    QStringList recorded_;
};

}  // namespace kv5::manager_test
