#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "documents_counters.h"
#include "engine_on_line.h"
#include "kv5_core.h"

namespace kv5 {
namespace {

// The register stays silent in some cases: a short reply wait ends them.
class ConfigTest : public test::EngineOnLineTest {
protected:
    ConfigTest() : EngineOnLineTest(ShortReplySettings()) {}
};

// On a KV-610 in article mode 2 the fiscal lines need the long form; a warning or a failure
// of "GLCN" must not make the engine forget the mode and send lines the device refuses.
TEST_F(ConfigTest, TheArticleModeSurvivesAWarningAndAFailedCountersRead) {
    ASSERT_NO_FATAL_FAILURE(Become(test::kClass8, 2));
    const long maxArticles = engine.PrinterInfo().MaxArticles;
    const std::string counters = "GLCN" + std::string(30, '0') + "2 00000";
    const std::vector<std::vector<std::string>> answers = {
        {"SOFTPAPER", counters},  // a warning first: the data still comes
        {"HARDPAPER"},            // a failure: nothing is known
        {},                       // silence
    };
    for (const auto& answer : answers) {
        Answer("GLCN", answer);
        DocumentsCounters read;
        engine.GetDocumentsInfo(read);
        EXPECT_EQ(engine.ArticleMode(), 2) << ::testing::PrintToString(answer);
        EXPECT_EQ(engine.PrinterInfo().MaxArticles, maxArticles);
    }
    Answer("FICD", {"FISC0", "READY"});
    ASSERT_EQ(engine.OpenCheck("1"), 1);
    const std::size_t mark = ReceivedCount();
    EXPECT_GT(engine.FiscalLine("Bread", 1, 100, 0, 0, 0, 5), 0);
    ASSERT_FALSE(Received(mark).empty());
    EXPECT_EQ(Received(mark)[0].substr(0, 4), "FICD");
}

}  // namespace
}  // namespace kv5
