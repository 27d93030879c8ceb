// The register's records read back the way a host reads them: by character position on
// the line, after a day of sales, a return and cash movements.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cp866.h"
#include "device.h"
#include "fields.h"
#include "fixed_clock.h"
#include "model_catalog.h"

namespace kv5sim {
namespace {

using Replies = std::vector<std::string>;

// The KV-620's rates: А 20% included, Д 18% profit tax.
const std::string kBread =  // 3 × 10.50 at А, article 12
    test::fields({"FISC", "Хліб        ", "000003150", "000001050", "00003", "1", "0", "А02000",
                  "000000", "000000", "000000", "000000", "000000", "000000", "000000", "0012"});
const std::string kService =  // 10.00 charged no tax at all
    test::fields({"FISC", "Послуга     ", "000001000", "000001000", "00001", "1", "0", "000000",
                  "000000", "000000", "000000", "000000", "000000", "000000", "000000", "0000"});
const std::string kTicket =  // 50.00 at Д: 9.00 kept back as profit tax
    test::fields({"FISC", "Лото        ", "000005000", "000005000", "00001", "1", "0", "000000",
                  "000000", "000000", "000000", "Д21800", "000000", "000000", "000000", "0000"});
const std::string kOneBreadBack =
    test::fields({"BFIS", "Хліб        ", "000001050", "000001050", "00001", "1", "0", "А02000",
                  "000000", "000000", "000000", "000000", "000000", "000000", "000000", "0012"});

struct Field {
    std::size_t at;
    std::string text;
};

class SimRecords : public ::testing::Test {
protected:
    SimRecords() : device(ModelCatalog::find("KV-620"), test::fixedTime) {
        // 91.50 of goods, 82.50 due, paid with 100.00; then one bread back, 10.50 paid out.
        for (const std::string& command :
             {std::string("PREP01"), kBread, kService, kTicket,
              test::fields({"COMP", "0000009150"}) + std::string(40, '0') + "0000010000",
              std::string("PREP01"), kOneBreadBack,
              test::fields({"COMP", "0000000000", "0000001050"}) + std::string(30, '0') +
                  "0000001050",
              std::string("CAIOI0000020000"), std::string("CAIOO0000005000")}) {
            EXPECT_EQ(device.answer(command).back(), "READY") << command;
        }
    }

    // The data of a query's reply as it goes on the line, after checking its mnemonic,
    // its length and the READY that follows it.
    std::string data(const std::string& command, std::size_t length) {
        const Replies replies = device.answer(command);
        EXPECT_EQ(replies.size(), 2u) << command;
        if (replies.size() != 2) {
            return {};
        }
        EXPECT_EQ(replies[1], "READY");
        const std::string wire = codePage.encode(replies[0]).value_or("");
        EXPECT_EQ(wire.substr(0, 4), command.substr(0, 4));
        EXPECT_EQ(wire.size(), 4 + length) << command;
        return wire.substr(4);
    }

    static void expectFields(const std::string& data, std::size_t width,
                             const std::vector<Field>& fields) {
        for (const Field& field : fields) {
            EXPECT_EQ(data.substr(field.at, width), field.text) << "at " << field.at;
        }
    }

    Cp866 codePage;
    Device device;
};

TEST_F(SimRecords, CashRegistersAreEightFieldsOfEleven) {
    const std::string cash = data("CCAS", 8 * 11);
    expectFields(cash, 11,
                 {{0, "00000022200"},  // in the drawer: 82.50 - 10.50 + 200.00 - 50.00
                  {11, "00000020000"},
                  {22, "00000005000"},
                  {33, "00000009150"},
                  {44, "00000001050"},
                  {55, "00000008100"},
                  {66, "00000008250"},  // taken in cash by checks
                  {77, "00000001050"}});
}

TEST_F(SimRecords, FiscalRegistersAreASalesHalfAndAReturnHalf) {
    const std::string fiscal = data("CFIS", 22 * 12);
    expectFields(fiscal, 12,
                 {{0, "000000009150"},
                  {12, "000000003150"},  // rate 1, А
                  {24, "000000000000"},
                  {60, "000000005000"},  // rate 5, Д
                  {96, "000000000000"},
                  {108, "000000001425"},  // not read by hosts: the taxes, 5.25 and 9.00
                  {120, "000000001000"},  // untaxed
                  {132, "000000001050"},
                  {144, "000000001050"},
                  {192, "000000000000"},
                  {240, "000000000175"},
                  {252, "000000000000"}});
}

TEST_F(SimRecords, ArticleDataIsSixtySixCharacters) {
    const std::string article = data("ARTD0012", 66);
    EXPECT_EQ(article.substr(0, 4), "0012");
    EXPECT_EQ(article.substr(4, 24), codePage.encode("Хліб" + std::string(20, ' ')).value());
    EXPECT_EQ(article.substr(28, 1), "1") << "piece goods";
    EXPECT_EQ(article.substr(29, 8), "10000000") << "rate 1 only";
    EXPECT_EQ(article.substr(37, 10), "0000000002") << "three sold, one back";
    EXPECT_EQ(article.substr(47, 10), "0000002100");
    EXPECT_EQ(article.substr(57, 9), "000000012");
}

// Codes from 10000 on carry a letter for the thousands.
TEST(SimArticleCode, LetteredCodesNameTheirArticles) {
    Device device(ModelCatalog::find("KV-620"), test::fixedTime);
    const std::string divisible =  // 0.250 × 80.00 at Б, article 12345
        test::fields({"FISC", "Сир         ", "000002000", "000008000", "00250", "0", "0", "000000",
                      "Б00700", "000000", "000000", "000000", "000000", "000000", "000000",
                      "C345"});
    for (const std::string& command :
         {std::string("PREP01"), divisible, "COMP" + std::string(60, '0')}) {
        ASSERT_EQ(device.answer(command).back(), "READY") << command;
    }
    const Replies replies = device.answer("ARTDC345");
    ASSERT_EQ(replies.size(), 2u);
    Cp866 codePage;
    const std::string data = codePage.encode(replies[0]).value().substr(4);
    EXPECT_EQ(data.substr(0, 4), "C345");
    EXPECT_EQ(data.substr(28, 9), "001000000") << "divisible, rate 2";
    EXPECT_EQ(data.substr(37, 20),
              "0000000250"
              "0000002000");
    EXPECT_EQ(data.substr(57, 9), "000012345");
    EXPECT_EQ(device.answer("ARTD2345"), Replies{"SOFTBADART"});
}

}  // namespace
}  // namespace kv5sim
