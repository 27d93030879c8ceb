#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document_proof.h"
#include "engine_on_line.h"
#include "kv5_core.h"

namespace kv5 {
namespace {

// Each kind of document is judged by its own counter alone: one that moved with another
// document must not make this one pass for made.
TEST(DocumentProofTest, OnlyTheKindsOwnCounterCounts) {
    struct Case {
        const char* what;
        std::int32_t DocumentsCounters::*moved;  // null: nothing moved
        bool check;
        bool service;
        bool zReport;
    };
    const Case cases[] = {
        {"nothing moved", nullptr, false, false, false},
        {"check number", &DocumentsCounters::last_check_num, true, false, false},
        {"document number only", &DocumentsCounters::last_doc_num, false, false, false},
        {"service document number", &DocumentsCounters::last_serv_doc_num, false, true, false},
        {"Z number", &DocumentsCounters::fiscal_report_num, false, false, true},
        {"Z report flag only", &DocumentsCounters::fiscal_report_made, false, false, false},
    };
    const DocumentsCounters before{.last_check_num = 9999,
                                   .last_doc_num = 20,
                                   .last_serv_doc_num = 7,
                                   .article_mode = 0,
                                   .fiscal_report_made = 0,
                                   .fiscal_report_num = 9999};
    for (const Case& c : cases) {
        DocumentsCounters after = before;
        if (c.moved != nullptr) {
            // Moving on from the largest number the field holds starts it again.
            after.*c.moved = before.*c.moved == 9999 ? 1 : before.*c.moved + 1;
        }
        EXPECT_EQ(DocumentProof::Made(DocumentKind::Check, before, after), c.check) << c.what;
        EXPECT_EQ(DocumentProof::Made(DocumentKind::Service, before, after), c.service) << c.what;
        EXPECT_EQ(DocumentProof::Made(DocumentKind::ZReport, before, after), c.zReport) << c.what;
    }
}

class DocumentOutcomeTest : public test::EngineOnLineTest {};

// Counters the device would not give before the command leave nothing to judge a time-out
// by: the command still goes out, and without its READY it has failed.
TEST_F(DocumentOutcomeTest, WithoutCountersBeforeATimeOutIsAFailure) {
    struct Case {
        const char* what;
        std::vector<std::string> counters;  // the answer to "GLCN"
    };
    const Case cases[] = {
        {"refused", {"SOFTPARAM"}},
        {"too short to hold the counters", {"GLCN0000000313", "READY"}},
    };
    ASSERT_NO_FATAL_FAILURE(Become(test::kClass4));
    Answer("CAIO", {});
    for (const Case& c : cases) {
        Answer("GLCN", c.counters);
        const std::size_t mark = log.Mark();
        EXPECT_EQ(engine.MoveCash(1, 100), 0) << c.what;
        EXPECT_EQ(log.SentSince(mark), (std::vector<std::string>{"GLCN", "CAIOI0000000100"}))
            << c.what << ": no counters to compare, so none are read after";
        EXPECT_EQ(engine.GetLastErrorCode(), "CONNTIMEOUT") << c.what;
    }
}

}  // namespace
}  // namespace kv5
