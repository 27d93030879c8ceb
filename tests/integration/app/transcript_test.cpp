// Every transcript of the folder transcripts/ played against the real manager, with the
// simulated register on COM3: what a client sends and what comes back, written down for
// the authors of clients in any language, and held to.

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>

#include "manager_fixture.h"
#include "transcript_player.h"

namespace kv5 {
namespace {

using namespace manager_test;

// The files CMake found in the folder, named in KV5_TRANSCRIPTS and separated by ':'.
std::vector<std::string> TranscriptFiles() {
    std::vector<std::string> files;
    std::stringstream list(KV5_TRANSCRIPTS);
    for (std::string name; std::getline(list, name, ':');) {
        if (!name.empty()) {
            files.push_back(name);
        }
    }
    return files;
}

std::string TranscriptCaseName(const ::testing::TestParamInfo<std::string>& info) {
    std::string name = std::filesystem::path(info.param).stem().string();
    for (char& c : name) {
        if (std::isalnum(static_cast<unsigned char>(c)) == 0) {
            c = '_';
        }
    }
    return name;
}

class TranscriptTest : public ManagerTest, public ::testing::WithParamInterface<std::string> {
protected:
    void SetUp() override {
        ManagerTest::SetUp();
        StartManager();
    }
};

TEST_P(TranscriptTest, AnswersAsWritten) {
    std::unique_ptr<WsTestClient> client = Connect();
    ASSERT_TRUE(client->Connected());
    TranscriptPlayer player(*client, sim3_.ControlPath(), kDeviceBound);
    // For the author of a transcript: the answers that came, written into a copy of it.
    if (const char* folder = std::getenv("KV5_TRANSCRIPT_RECORD")) {
        player.RecordTo(std::string(folder) + "/" + GetParam());
    }
    const std::optional<std::string> failure =
        player.Play(std::string(KV5_TRANSCRIPT_DIR) + "/" + GetParam());
    if (failure) {
        ADD_FAILURE() << *failure;
    }
}

INSTANTIATE_TEST_SUITE_P(Files, TranscriptTest, ::testing::ValuesIn(TranscriptFiles()),
                         TranscriptCaseName);

}  // namespace
}  // namespace kv5
