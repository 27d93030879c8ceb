/*
 * Tests the queries that read data from the register and the XML documents built from it. A test
 * scripts the register's answers, Become lets the engine learn a model and read its configuration,
 * and the query then sends its command, drops the mnemonic from the reply and returns the data or
 * a document. The tax and configuration documents can come from records the engine keeps, with
 * nothing sent. Answers read while the model is learned must therefore be set before Become; those
 * for a later query can change after it. Register text and documents are in Windows-1251.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "code_page.h"
#include "engine_on_line.h"
#include "kv5_core.h"
#include "string_table.h"

namespace kv5 {
namespace {

// Test sources hold UTF-8, while replies and documents use Windows-1251. There a Cyrillic letter
// is one byte, so fixed field widths and substr offsets count characters.
std::string W(std::string_view utf8) {
    return CodePage::Utf8ToWin1251(utf8);
}

// Article 5: a name of 14 characters padded to 24, sold in whole units ('1'), tax groups
// А and Б, 1.500 sold for 315.00, long code 5.
const std::string kArticleData = "0005" + W("Молоко 2,5% 1л          ") + "1" + "12000000" +
                                 "0000001500" + "0000031500" + "000000005";
// Eight fields of 11 digits, in the order the cash document shows them: rest, income, outcome,
// sales, return, total, check income, check outcome. The literal is split in the middle of the
// last field.
const std::string kCashData =
    "00000050000000000100000000000200000000123456000000007890000017066700000000300000000"
    "00100";
// Three counters of 10 digits (123, 45, 7), the article mode 0, a space, the mark 1 that the
// fiscal report was made, and its number 0012.
const std::string kCountersData = "0000000123000000004500000000070 10012";
// Slots 0 and 3 taxed ('0' included, '1' added); slot 5 of a type no document shows; the
// others never programmed.
const std::string kTaxTable = "CNAL20190101 02000" + std::string(28, '0') + "20190201 10700" +
                              std::string(14, '0') + "20190301 31000" + std::string(28, '0');
// What kTaxTable must yield. A slot is 14 characters: date, space, type, rate. Slot 3, '20190201
// 10700', gives date 02/01/19 with the month first, type 1 and value 07.00.
const std::string kTaxElements = R"(<tax index="0" date="01/01/19" type="0" value="20.00"/>)"
                                 R"(<tax index="3" date="02/01/19" type="1" value="07.00"/>)";

// A configuration record of the class 4 model with every field the document shows.
std::string ConfigurationReply(std::string_view fiscal, std::string_view owner) {
    // Starts from the class 4 reply of the shared helper and stretches it with spaces to 164
    // characters, so the added part is blank except where a field is written below.
    std::string reply = test::ConfigurationReply(test::kClass4);
    reply.resize(164, ' ');
    // Cuts or pads the text to the field's width before replacing the same number of characters,
    // so the reply keeps its length and later offsets stay right. A shorter text would otherwise
    // pull the following fields forward.
    auto put = [&reply](std::size_t at, std::size_t width, std::string_view text) {
        std::string field(text);
        field.resize(width, ' ');
        reply.replace(at, width, field);
    };
    put(14, 10, fiscal);
    put(24, 36, owner);
    put(60, 8, "20240315");
    put(68, 6, "093005");
    put(74, 1, "4");  // key Z
    put(140, 8, "20190101");
    put(148, 1, "2");
    put(149, 3, W("грн"));
    return reply;
}

// The register answers every query with a full reply, and its counters with their own figures
// once the engine knows its model.
class InfoQueryTest : public test::EngineOnLineTest {
protected:
    InfoQueryTest() : EngineOnLineTest(ShortReplySettings()) {}

    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(EngineOnLineTest::SetUp());
        device.SetTaxes(kTaxTable);
        Answer("ARTD", {"ARTD" + kArticleData});
        Answer("GETD", {"GETD03/15/24 09:30:05"});
        Answer("CCAS", {"CCAS" + kCashData});
        Answer("CFIS", {"CFIS000000100000"});
        Answer("GLCN", {"GLCN" + kCountersData, "READY"});
    }

    // While the engine learns the model, the counters carry the article mode it expects.
    // Call through ASSERT_NO_FATAL_FAILURE.
    void Become(const test::Model& model, int articleMode = 0) {
        // kCountersData says article mode 0, which would contradict a test asking for mode 1 or 2
        // while the model is learned, so it is withdrawn first and restored after. From then on
        // the counters report mode 0 again; the tests that ask for the counters document use mode
        // 0.
        Forget("GLCN");
        ASSERT_NO_FATAL_FAILURE(EngineOnLineTest::Become(model, articleMode));
        Answer("GLCN", {"GLCN" + kCountersData, "READY"});
    }

    bool Logged(const std::string& line) const {
        const std::vector<std::string> lines = log.Lines();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
};

using Call = std::function<std::string(CKV5Core&)>;

TEST_F(InfoQueryTest, EachQuerySendsItsCommandAndTracesIt) {
    struct Case {
        const char* name;
        const test::Model* model;
        int articleMode;
        Call call;
        std::vector<std::string> sent;
        std::string trace;  // a whole line of the log; empty: none checked
    };
    const std::string taxData = kTaxTable.substr(4);
    // Letter codes put the thousands above 9 into one letter, A for 10: 12345 becomes C345 and
    // 20688 becomes K688. An empty sent list means that the document comes from the kept record.
    const Case cases[] = {
        {"article",
         &test::kClass4,
         0,
         [](CKV5Core& e) { return e.GetArticleInfo(5); },
         {"ARTD0005"},
         "GetArticleInfo(Article = 5)"},
        {"article at MaxArticles",
         &test::kClass4,
         0,
         [](CKV5Core& e) { return e.GetArticleInfo(9999); },
         {"ARTD9999"},
         ""},
        {"letter code",
         &test::kClass8,
         1,
         [](CKV5Core& e) { return e.GetArticleInfo(12345); },
         {"ARTDC345"},
         ""},
        {"letter code at class 8's MaxArticles",
         &test::kClass8,
         1,
         [](CKV5Core& e) { return e.GetArticleInfo(20688); },
         {"ARTDK688"},
         ""},
        // The automation method cuts its argument to 16 bits: 70000 asks for 4464.
        {"70000 cut to 16 bits",
         &test::kClass4,
         0,
         [](CKV5Core& e) { return e.GetArticleInfo(static_cast<std::int16_t>(70000)); },
         {"ARTD4464"},
         "GetArticleInfo(Article = 4464)"},
        {"article document",
         &test::kClass4,
         0,
         [](CKV5Core& e) { return e.GetArticleInfoXML(5); },
         {"ARTD0005"},
         ""},
        {"clock",
         &test::kClass4,
         0,
         [](CKV5Core& e) { return e.GetPrinterTime(); },
         {"GETD"},
         "GetPrinterTime() = 03/15/24 09:30:05"},
        {"cash",
         &test::kClass4,
         0,
         [](CKV5Core& e) { return e.GetCashInfo(); },
         {"CCAS"},
         "GetCashInfo() = " + kCashData},
        {"cash document",
         &test::kClass4,
         0,
         [](CKV5Core& e) { return e.GetCashInfoXML(); },
         {"CCAS"},
         ""},
        {"fiscal",
         &test::kClass4,
         0,
         [](CKV5Core& e) { return e.GetFiscalInfo(); },
         {"CFIS"},
         "GetFiscalInfo() = 000000100000"},
        {"fiscal document",
         &test::kClass4,
         0,
         [](CKV5Core& e) { return e.GetFiscalInfoXML(); },
         {"CFIS"},
         ""},
        {"tax table",
         &test::kClass4,
         0,
         [](CKV5Core& e) { return e.GetTaxesInfo(); },
         {"CNAL"},
         "GetTaxesInfo() = " + taxData},
        {"tax document: the record as last read",
         &test::kClass4,
         0,
         [](CKV5Core& e) { return e.GetTaxesInfoXML(); },
         {},
         ""},
        {"counters document",
         &test::kClass4,
         0,
         [](CKV5Core& e) { return e.GetDocumentsInfoXML(); },
         {"GLCN"},
         ""},
        {"configuration document as last read",
         &test::kClass4,
         0,
         [](CKV5Core& e) { return e.GetPrinterConfigXML(false); },
         {},
         ""},
        {"configuration document read afresh",
         &test::kClass4,
         0,
         [](CKV5Core& e) { return e.GetPrinterConfigXML(true); },
         {"CONf", "CNAL"},
         ""},
    };
    for (const Case& c : cases) {
        ASSERT_NO_FATAL_FAILURE(Become(*c.model, c.articleMode));
        // Taken after Become, so the commands that learn the model are not counted; comparing the
        // exact list then also catches an extra command.
        const std::size_t mark = log.Mark();
        EXPECT_FALSE(c.call(engine).empty()) << c.name;
        EXPECT_EQ(log.SentSince(mark), c.sent) << c.name;
        if (!c.trace.empty()) {
            EXPECT_TRUE(Logged(c.trace)) << c.name << ": " << c.trace;
        }
    }
}

TEST_F(InfoQueryTest, AnArticleOutsideTheDevicesRangeSendsNothing) {
    struct Case {
        std::int16_t article;
        const char* trace;
    };
    const Case cases[] = {
        {0, "GetArticleInfo(Article = 0)"},
        {-1, "GetArticleInfo(Article = -1)"},
        {10000, "GetArticleInfo(Article = 10000)"},  // above the class 4 MaxArticles
        // 40000 cut to 16 bits by the automation method.
        {static_cast<std::int16_t>(40000), "GetArticleInfo(Article = -25536)"},
    };
    ASSERT_NO_FATAL_FAILURE(Become(test::kClass4));
    // Reading the code empties it, so the checks below see just what these calls record: an
    // article out of range leaves no error code, unlike one the four-character code cannot name.
    engine.GetLastErrorCode();
    for (const Case& c : cases) {
        const std::size_t mark = log.Mark();
        EXPECT_EQ(engine.GetArticleInfo(c.article), "") << c.trace;
        EXPECT_EQ(engine.GetArticleInfoXML(c.article), "") << c.trace;
        EXPECT_EQ(log.SentSince(mark), std::vector<std::string>{}) << c.trace;
        // GetArticleInfoXML leaves the same GetArticleInfo trace as the plain query, hence two;
        // the call is logged even though nothing is sent. The last case shows -25536, which is
        // 40000 - 65536.
        EXPECT_EQ(log.Count(c.trace), 2u) << c.trace;
        EXPECT_EQ(engine.GetLastErrorCode(), "") << c.trace;
    }
}

// With long article numbers the device holds articles past 20999, but the query's
// four-character code of such an article is that of one below 1000.
TEST_F(InfoQueryTest, AnArticleTheCodeCannotNameIsRefusedWithoutAsking) {
    ASSERT_NO_FATAL_FAILURE(Become(test::kClass8, 2));
    // Guards the premise of the test: were the limit lower, 21000 would be turned down as out of
    // range, with no error code, and the checks below would fail for another reason.
    ASSERT_GT(engine.PrinterInfo().MaxArticles, 21000);
    for (const std::int16_t article : {std::int16_t{21000}, std::int16_t{32767}}) {
        const std::size_t mark = log.Mark();
        EXPECT_EQ(engine.GetArticleInfo(article), "") << article;
        EXPECT_EQ(engine.GetLastErrorCode(), "INVALIDARTICLE") << article;
        EXPECT_EQ(engine.GetArticleInfoXML(article), "") << article;
        // The message is read after both refusals and must hold the text once, so the second
        // refusal must not add a copy. The code, read between them, was emptied by that read.
        EXPECT_EQ(engine.GetLastErrorMessage(), StringTable::Text(3019)) << article;
        EXPECT_EQ(log.SentSince(mark), std::vector<std::string>{}) << article;
    }
    EXPECT_NE(engine.GetArticleInfo(20999), "");  // 'K999' still names it alone
}

TEST_F(InfoQueryTest, DocumentsFromFullReplies) {
    struct Case {
        const char* name;
        Call call;
        std::string document;  // UTF-8
    };
    // The expected texts treat figures in two ways: article and cash fields are copied with their
    // leading zeros, while counters become plain numbers, 0000000045 giving 45. In the
    // configuration the date 20240315 turns into 03/15/24 and key 4 into Z.
    const Case cases[] = {
        {"article", [](CKV5Core& e) { return e.GetArticleInfoXML(5); },
         R"(<?xml version="1.0"?><kv5_article><article index="0005" name="Молоко 2,5% 1л          " )"
         R"(dividual="0" taxes="12000000" soldqty="0000001500" salesum="0000031500" )"
         R"(longcode="000000005"/></kv5_article>)"},
        {"cash", [](CKV5Core& e) { return e.GetCashInfoXML(); },
         R"(<?xml version="1.0"?><kv5_cash_info><cash_info rest="00000050000" )"
         R"(income="00000010000" outcome="00000002000" sales="00000123456" return="00000000789" )"
         R"(total="00000170667" check_income="00000000300" )"
         R"(check_outcome="00000000100"/></kv5_cash_info>)"},
        {"counters", [](CKV5Core& e) { return e.GetDocumentsInfoXML(); },
         R"(<?xml version="1.0"?><kv5_documents_info><documents_info last_check_num="123" )"
         R"(last_doc_num="45" last_serv_doc_num="7" article_mode="0" fiscal_report_made="1" )"
         R"(fiscal_report_num="12"/></kv5_documents_info>)"},
        {"tax table", [](CKV5Core& e) { return e.GetTaxesInfoXML(); },
         R"(<?xml version="1.0"?><kv5_taxes><taxes>)" + kTaxElements + R"(</taxes></kv5_taxes>)"},
        {"configuration", [](CKV5Core& e) { return e.GetPrinterConfigXML(false); },
         R"(<?xml version="1.0"?><kv5_printer_config><common SerialNumber="5100000001" )"
         R"(FiscalNumber="1234567890" Owner="ТОВ 'Ромашка', м. Одеса, вул. Садова" )"
         R"(date="03/15/24" time="09:30:05" KeyPosition="Z" MaxArticles="9999"/><money )"
         R"(date="01/01/19" DecPointPosition="2" name="грн"/><taxes>)" +
             kTaxElements + R"(</taxes></kv5_printer_config>)"},
    };
    // Set before Become, because the configuration document asked for with false is built from the
    // record read then. The owner text is 36 characters in Windows-1251 and fills its field
    // exactly; its double quotes come out as apostrophes.
    Answer("CON", {ConfigurationReply("1234567890", W(R"(ТОВ "Ромашка", м. Одеса, вул. Садова)"))});
    ASSERT_NO_FATAL_FAILURE(Become(test::kClass4));
    for (const Case& c : cases) {
        EXPECT_EQ(c.call(engine), W(c.document)) << c.name;
    }
}

// The full layout from the data directly; the same through the line is below.
TEST(InfoDocumentTest, FiscalRegistersSkipTheUnreportedFieldOfEachHalf) {
    // 22 fields of 12 digits in two halves of 11, totals then returns. The tenth field of each
    // half, the nines and the eights, must be missing from the document; a different value in each
    // field reveals a shift.
    std::string data;
    for (const char* field :
         {"000000100000", "000000000101", "000000000102", "000000000103", "000000000104",
          "000000000105", "000000000106", "000000000107", "000000000108", "999999999999",
          "000000000110", "000000002000", "000000000201", "000000000202", "000000000203",
          "000000000204", "000000000205", "000000000206", "000000000207", "000000000208",
          "888888888888", "000000000210"}) {
        data += field;
    }
    ASSERT_EQ(data.size(), 264u);
    EXPECT_EQ(CKV5Core::FiscalInfoDocument(data),
              R"(<?xml version="1.0"?><kv5_fiscal_info><fiscal_info total="000000100000" )"
              R"(tax1_total="000000000101" tax2_total="000000000102" tax3_total="000000000103" )"
              R"(tax4_total="000000000104" tax5_total="000000000105" tax6_total="000000000106" )"
              R"(tax7_total="000000000107" tax8_total="000000000108" )"
              R"(untaxed_total="000000000110" return="000000002000" tax1_return="000000000201" )"
              R"(tax2_return="000000000202" tax3_return="000000000203" )"
              R"(tax4_return="000000000204" tax5_return="000000000205" )"
              R"(tax6_return="000000000206" tax7_return="000000000207" )"
              R"(tax8_return="000000000208" untaxed_return="000000000210"/></kv5_fiscal_info>)");
}

TEST(InfoDocumentTest, DividualIsTheDevicesFlagInverted) {
    // The index (4) and the name (24) take 28 characters, so the flag is the next one. Just '1'
    // gives dividual 0; another character, or a reply that ends before the flag, gives 1.
    const std::string prefix = kArticleData.substr(0, 28);
    const std::pair<std::string, const char*> cases[] = {
        {prefix + "1", R"(dividual="0")"}, {prefix + "0", R"(dividual="1")"},
        {prefix + " ", R"(dividual="1")"}, {prefix + "X", R"(dividual="1")"},
        {prefix, R"(dividual="1")"},  // no flag at all
    };
    for (const auto& [data, dividual] : cases) {
        EXPECT_NE(CKV5Core::ArticleInfoDocument(data).find(dividual), std::string::npos) << data;
    }
}

TEST_F(InfoQueryTest, ShortRepliesGiveShortOrEmptyAttributesAndZeroCounters) {
    struct Case {
        const char* name;
        const char* mnemonic;
        std::string data;
        Call call;
        std::string document;  // UTF-8
    };
    // A whole "CFIS" reply: 268 characters, longer than a one-byte count could carry.
    std::string fiscal264;
    // Field i holds i + 10 in 12 digits: 11 for the first, 32 for the last. In the document 20 and
    // 31 must be absent, being the tenth field of each half.
    for (int i = 1; i <= 22; ++i) {
        fiscal264 += "0000000000" + std::to_string(i + 10);
    }
    // Apart from the whole fiscal one, the replies are cut at different places. A field cut short
    // is passed on as far as it goes, and later ones are empty: ten characters of article data
    // leave the index and six letters of the name, 15 of the cash data leave 11 for rest and 4 for
    // income. A missing flag reads as dividual 1. Counters are numbers, so missing ones are 0, not
    // empty.
    const Case cases[] = {
        {"article up to the name", "ARTD", kArticleData.substr(0, 28),
         [](CKV5Core& e) { return e.GetArticleInfoXML(5); },
         R"(<?xml version="1.0"?><kv5_article><article index="0005" name="Молоко 2,5% 1л          " )"
         R"(dividual="1" taxes="" soldqty="" salesum="" longcode=""/></kv5_article>)"},
        {"article cut in the name", "ARTD", kArticleData.substr(0, 10),
         [](CKV5Core& e) { return e.GetArticleInfoXML(5); },
         R"(<?xml version="1.0"?><kv5_article><article index="0005" name="Молоко" dividual="1" )"
         R"(taxes="" soldqty="" salesum="" longcode=""/></kv5_article>)"},
        {"article cut in the index", "ARTD", "00",
         [](CKV5Core& e) { return e.GetArticleInfoXML(5); },
         R"(<?xml version="1.0"?><kv5_article><article index="00" name="" dividual="1" )"
         R"(taxes="" soldqty="" salesum="" longcode=""/></kv5_article>)"},
        {"cash cut in the second field", "CCAS", kCashData.substr(0, 15),
         [](CKV5Core& e) { return e.GetCashInfoXML(); },
         R"(<?xml version="1.0"?><kv5_cash_info><cash_info rest="00000050000" income="0000" )"
         R"(outcome="" sales="" return="" total="" check_income="" )"
         R"(check_outcome=""/></kv5_cash_info>)"},
        {"fiscal cut in the first field", "CFIS", "00000",
         [](CKV5Core& e) { return e.GetFiscalInfoXML(); },
         R"(<?xml version="1.0"?><kv5_fiscal_info><fiscal_info total="00000" tax1_total="" )"
         R"(tax2_total="" tax3_total="" tax4_total="" tax5_total="" tax6_total="" tax7_total="" )"
         R"(tax8_total="" untaxed_total="" return="" tax1_return="" tax2_return="" )"
         R"(tax3_return="" tax4_return="" tax5_return="" tax6_return="" tax7_return="" )"
         R"(tax8_return="" untaxed_return=""/></kv5_fiscal_info>)"},
        {"fiscal registers whole, through the line", "CFIS", fiscal264,
         [](CKV5Core& e) { return e.GetFiscalInfoXML(); },
         R"(<?xml version="1.0"?><kv5_fiscal_info><fiscal_info total="000000000011" )"
         R"(tax1_total="000000000012" tax2_total="000000000013" tax3_total="000000000014" )"
         R"(tax4_total="000000000015" tax5_total="000000000016" tax6_total="000000000017" )"
         R"(tax7_total="000000000018" tax8_total="000000000019" )"
         R"(untaxed_total="000000000021" return="000000000022" tax1_return="000000000023" )"
         R"(tax2_return="000000000024" tax3_return="000000000025" )"
         R"(tax4_return="000000000026" tax5_return="000000000027" )"
         R"(tax6_return="000000000028" tax7_return="000000000029" )"
         R"(tax8_return="000000000030" untaxed_return="000000000032"/></kv5_fiscal_info>)"},
        {"counters: the first only", "GLCN", "0000000123",
         [](CKV5Core& e) { return e.GetDocumentsInfoXML(); },
         R"(<?xml version="1.0"?><kv5_documents_info><documents_info last_check_num="123" )"
         R"(last_doc_num="0" last_serv_doc_num="0" article_mode="0" fiscal_report_made="0" )"
         R"(fiscal_report_num="0"/></kv5_documents_info>)"},
    };
    ASSERT_NO_FATAL_FAILURE(Become(test::kClass4));
    for (const Case& c : cases) {
        // The scripted answer changes after Become, so the model is learned from complete replies
        // and just the query under test meets the short one.
        Answer(c.mnemonic, {c.mnemonic + c.data});
        EXPECT_EQ(c.call(engine), W(c.document)) << c.name;
    }
}

TEST_F(InfoQueryTest, NoDataMeansNoDocument) {
    struct Case {
        const char* name;
        const char* prefix;
        std::vector<std::string> replies;
        Call call;
        const char* errorCode;
    };
    auto article = [](CKV5Core& e) { return e.GetArticleInfo(5); };
    auto articleXml = [](CKV5Core& e) { return e.GetArticleInfoXML(5); };
    auto time = [](CKV5Core& e) { return e.GetPrinterTime(); };
    auto cash = [](CKV5Core& e) { return e.GetCashInfo(); };
    auto cashXml = [](CKV5Core& e) { return e.GetCashInfoXML(); };
    auto fiscal = [](CKV5Core& e) { return e.GetFiscalInfo(); };
    auto fiscalXml = [](CKV5Core& e) { return e.GetFiscalInfoXML(); };
    auto taxes = [](CKV5Core& e) { return e.GetTaxesInfo(); };
    auto counters = [](CKV5Core& e) { return e.GetDocumentsInfoXML(); };
    // Three ways to get no data: a bare mnemonic, a refusal and silence. The result is an empty
    // string in all of them, not a document with empty attributes; just silence leaves an error
    // code, CONNTIMEOUT.
    const Case cases[] = {
        {"article: the mnemonic alone", "ARTD", {"ARTD"}, article, ""},
        {"article document: the mnemonic alone", "ARTD", {"ARTD"}, articleXml, ""},
        {"article document: refused", "ARTD", {"SOFTBADART"}, articleXml, ""},
        {"clock: the mnemonic alone", "GETD", {"GETD"}, time, ""},
        {"cash: the mnemonic alone", "CCAS", {"CCAS"}, cash, ""},
        {"cash document: the mnemonic alone", "CCAS", {"CCAS"}, cashXml, ""},
        {"cash document: no answer", "CCAS", {}, cashXml, "CONNTIMEOUT"},
        {"fiscal: the mnemonic alone", "CFIS", {"CFIS"}, fiscal, ""},
        {"fiscal document: the mnemonic alone", "CFIS", {"CFIS"}, fiscalXml, ""},
        {"tax table: refused", "CNAL", {"SOFTCOMMAN"}, taxes, ""},
        {"counters document: the mnemonic alone", "GLCN", {"GLCN"}, counters, ""},
    };
    ASSERT_NO_FATAL_FAILURE(Become(test::kClass4));
    for (const Case& c : cases) {
        // Clears any code left from before the call, since codes add up until they are read.
        engine.GetLastErrorCode();
        Answer(c.prefix, c.replies);
        EXPECT_EQ(c.call(engine), "") << c.name;
        EXPECT_EQ(engine.GetLastErrorCode(), c.errorCode) << c.name;
    }
}

TEST_F(InfoQueryTest, ValuesCannotBreakOutOfTheirAttributes) {
    // The name fills its 24 characters exactly, so the last '0' lands on the flag and gives
    // dividual 1. The %s in it must come out unchanged, which would fail if the data were used as
    // a format string.
    Answer("ARTD", {"ARTD0005" + W(R"(<b>"Сир" & Масло 5%s</b>)") + "0"});
    Answer("CON", {ConfigurationReply("12<&>\"", W(R"(ТОВ "Сад & Город" <Опт> 100%s 5>3 Ок)"))});
    ASSERT_NO_FATAL_FAILURE(Become(test::kClass4));
    EXPECT_EQ(engine.GetArticleInfoXML(5),
              W(R"(<?xml version="1.0"?><kv5_article><article index="0005" )"
                R"(name="&lt;b&gt;&quot;Сир&quot; &amp; Масло 5%s&lt;/b&gt;" dividual="1" )"
                R"(taxes="" soldqty="" salesum="" longcode=""/></kv5_article>)"));
    // The owner's quotes become apostrophes, as clients have always received them.
    const std::string config = engine.GetPrinterConfigXML(false);
    // The quote in the fiscal number is escaped rather than turned into an apostrophe. Six of that
    // field's ten characters are used, so four padding spaces stay inside the attribute.
    EXPECT_NE(config.find(W(R"( FiscalNumber="12&lt;&amp;&gt;&quot;    " )"
                            R"(Owner="ТОВ 'Сад &amp; Город' &lt;Опт&gt; 100%s 5&gt;3 Ок" )")),
              std::string::npos)
        << config;
}

TEST_F(InfoQueryTest, BlankFiscalNumberAndOwnerAreEmpty) {
    struct Case {
        std::string fiscal;
        std::string owner;
        std::string attributes;  // UTF-8
    };
    // A field that is blank throughout becomes an empty attribute, but one with some text keeps
    // its spaces on both sides: ' A' is followed by 34 spaces to fill the 36 of the owner.
    const Case cases[] = {
        {"", "", R"( FiscalNumber="" Owner="" )"},
        {"  123     ", " A ",
         R"( FiscalNumber="  123     " Owner=" A)" + std::string(34, ' ') + R"(" )"},
    };
    for (const Case& c : cases) {
        Answer("CON", {ConfigurationReply(c.fiscal, c.owner)});
        // Calling Become again makes the engine read the new configuration answer; without it the
        // document would still show the record read before.
        ASSERT_NO_FATAL_FAILURE(Become(test::kClass4));
        const std::string config = engine.GetPrinterConfigXML(false);
        EXPECT_NE(config.find(W(c.attributes)), std::string::npos) << config;
    }
}

TEST_F(InfoQueryTest, TheConfigurationDocumentSurvivesAFailedRefresh) {
    Answer("CON", {ConfigurationReply("1234567890", "OWNER")});
    ASSERT_NO_FATAL_FAILURE(Become(test::kClass4));
    const std::string before = engine.GetPrinterConfigXML(false);
    Answer("CON", {"HARDPAPER"});
    const std::size_t mark = log.Mark();
    EXPECT_EQ(engine.GetPrinterConfigXML(true), before);
    // A good refresh sends CONf and then CNAL. After the refused CONf the tax table is not asked
    // for, and the document is built from the kept record instead of coming back empty.
    EXPECT_EQ(log.SentSince(mark), std::vector<std::string>{"CONf"});
}

// There is no Become here, so the engine has read no record. MaxArticles 1999 and DecPointPosition
// 2 are the values it starts with, not the register's, and neither call sends a command to fill
// the gaps.
TEST_F(InfoQueryTest, BeforeTheFirstReadTheDocumentsSayNothingIsKnown) {
    const std::size_t mark = log.Mark();
    EXPECT_EQ(
        engine.GetPrinterConfigXML(false),
        R"(<?xml version="1.0"?><kv5_printer_config><common SerialNumber="" )"
        R"(FiscalNumber="" Owner="" date="" time="" KeyPosition="" MaxArticles="1999"/>)"
        R"(<money date="" DecPointPosition="2" name=""/><taxes></taxes></kv5_printer_config>)");
    EXPECT_EQ(engine.GetTaxesInfoXML(),
              R"(<?xml version="1.0"?><kv5_taxes><taxes></taxes></kv5_taxes>)");
    EXPECT_EQ(log.SentSince(mark), std::vector<std::string>{});
}

}  // namespace
}  // namespace kv5
