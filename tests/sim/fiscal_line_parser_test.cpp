// Fiscal lines as a host sends them, written out field by field, and what the register
// makes of each: the line it takes, or the refusal it answers.
#include "fiscal_line_parser.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "fields.h"
#include "model_catalog.h"
#include "tax_table.h"

namespace kv5sim {

// Found by the test framework next to FiscalLine, to show a line that differs.
void PrintTo(const FiscalLine& l, std::ostream* os) {
    *os << (l.isReturn ? "return " : "sale ") << "'" << l.name << "' + '" << l.nameRest << "' sum "
        << l.sum << " price " << l.price << " qty " << l.quantity
        << (l.divisible ? " divisible" : " pieces") << " rates";
    // Rate numbers count from 1 and are printed as often as they are charged, so a line with the
    // same letter twice shows "4 4".
    for (const int rate : l.rates) {
        *os << " " << rate;
    }
    *os << " article " << l.article;
    // The adjustment is optional, so it is read only when present. The quotes around its name make
    // leftover padding blanks visible in a failure message.
    if (l.adjustment) {
        *os << " " << l.adjustment->sign << "'" << l.adjustment->name << "' "
            << l.adjustment->amount;
    }
}

namespace {

// The host's own example has rate 1 added on top at 20%; the rest as on the KV-620.
DeviceModel rateOneOnTop() {
    // This is a copy, so the change below does not reach the catalog or the cases that use the
    // plain KV-620.
    DeviceModel model = ModelCatalog::find("KV-620");
    // Index 0 holds rate 1. Type '1' and "2000" are what the block А12000 in the short lines has
    // to repeat; with the KV-620's own type the block would be А02000, which the case
    // RateTypeNotAsProgrammed expects to be refused here.
    model.taxRates[0] = {"20190101", '1', "2000"};
    return model;
}

// Long article numbers outside the classes that have their own mnemonics: the long form
// under FISC, with four-character articles.
DeviceModel longFormUnderFisc() {
    DeviceModel model = ModelCatalog::find("KV-510");
    // This setting moves the model to the long line while the mnemonic stays FISC and the article
    // keeps four characters, a mix that the other forms do not cover.
    model.documents.articleMode = '2';
    return model;
}

// Each value stands for one line layout. Short has a 12-character name, a five-digit quantity,
// eight rate blocks of six characters and a four-character article. The two long forms have a
// 24-character name, a six-digit quantity and two rate letters; LongDigits adds its own mnemonics
// and a nine-digit article. FirstFamily is the short line on a model that takes no continuation of
// the name.
enum class Form { Short, LongFisc, LongDigits, FirstFamily };

// Cases store a Form instead of a whole model, and the fixture turns it into one here, so the
// layout and the tax rates come from the same model.
DeviceModel modelFor(Form form) {
    // Without a default label, a compiler that checks enum switches can point out a Form added
    // later but not handled.
    switch (form) {
        case Form::Short:
            return rateOneOnTop();
        case Form::LongFisc:
            return longFormUnderFisc();
        case Form::LongDigits:
            return ModelCatalog::find("KV-610");
        case Form::FirstFamily:
            return ModelCatalog::find("KV-041");
    }
    // Reached only by a value outside the enum; it gives the function a result on every path.
    return {};
}

// One command and its expected outcome. A case fills in either line or refusal, and the test
// decides by refusal which of them counts.
struct ParseCase {
    // Becomes part of the test's name, so it must be unique within its list and hold letters and
    // digits only.
    std::string label;
    Form form;
    // Field widths count characters, not bytes: "Хліб" is four characters and needs eight blanks
    // to fill a 12-character name, although each Cyrillic letter takes two bytes in UTF-8.
    std::string command;
    // Refused cases leave it as {} and it is not compared for them.
    FiscalLine line;           // what is taken, when refusal is empty
    // Three answers occur in the cases. SOFTPARAM is for a field with the wrong width, characters
    // or rate, SOFTCHECK for a sum that does not match price times quantity, and SOFTBADDISC for a
    // discount larger than the line sum.
    std::string refusal = "";  // else the register's answer

    // Prints the label alone, because the full command would bury the failure message in padding
    // and zeros.
    friend void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.label; }
};

// Builds the chain a fiscal line passes through: the form gives a model, the model gives the tax
// table and the layout, and the parser is made from both.
class SimFiscalLineParser : public ::testing::TestWithParam<ParseCase> {
protected:
    // The framework sets the parameter before it constructs the fixture, so GetParam() can already
    // be used in the initializer list.
    SimFiscalLineParser()
        : model(modelFor(GetParam().form)),
          taxes(model.taxRates),
          parser(FiscalLineLayout::forModel(model), taxes) {}

    // Members are initialised in the order they are declared, whatever the order of the
    // initializer list. The model has to stay first, since both the tax table and the layout are
    // built from it.
    DeviceModel model;
    TaxTable taxes;
    // Must stay after taxes, which its constructor receives.
    FiscalLineParser parser;
};

// One body serves both lists: accepted lines are compared as a whole, refused ones by their
// answer.
TEST_P(SimFiscalLineParser, ReadsEveryFieldAtItsPlace) {
    const FiscalLineParser::Result result = parser.parse(GetParam().command);
    // Checked for accepted lines too, where the expected refusal is the empty string. A line
    // refused by mistake thus shows its answer in the failure message.
    EXPECT_EQ(result.refusal, GetParam().refusal);
    // On a refusal the case expects nothing of result.line, so the comparison is skipped.
    if (GetParam().refusal.empty()) {
        EXPECT_EQ(result.line, GetParam().line);
    }
}

// Builds the expected line for a plain sale. Sum and price are in hundredths, so 3150 is 31.50;
// quantity is the raw field value, 3 for three pieces or 1500 for 1.500 of a divisible article.
// The name is given without the blanks that pad it in the command.
FiscalLine piece(std::string name, std::int64_t sum, std::int64_t price, std::int64_t qty,
                 std::vector<int> rates) {
    // Fields not named here keep the defaults of FiscalLine; a case that needs a return, an
    // article, an adjustment or a divisible quantity sets it through with(). Designated
    // initializers have to follow the order in which the struct declares its fields.
    return {.name = std::move(name),
            .sum = sum,
            .price = price,
            .quantity = qty,
            .rates = std::move(rates)};
}

// Takes the line by value and returns the changed copy, so a case can alter a few fields inside
// one expression in the Values list, where statements are not possible.
FiscalLine with(FiscalLine line, const std::function<void(FiscalLine&)>& change) {
    change(line);
    return line;
}

// In the short form a rate block's place is its rate number: Г10500 stands fourth and gives rate
// 4, while 000000 charges nothing there. The long form lists letters instead, so АГ gives rates 1
// and 4. A four-character article beyond 9999 starts with a letter that stands for its thousands,
// counted from A as 10: A000 is 10000, and C345 is 12 × 1000 + 345 = 12345. A zero quantity stays
// 0 in the parsed line although the sum is checked as for one piece.
INSTANTIATE_TEST_SUITE_P(
    Taken, SimFiscalLineParser,
    ::testing::Values(
        // 3 × 10.50 at rate 1, 20.00% on top: the line sum field is 000003150.
        ParseCase{"ShortPieces", Form::Short,
                  test::fields({"FISC", "Хліб        ", "000003150", "000001050", "00003", "1", "0",
                                "А12000", "000000", "000000", "000000", "000000", "000000",
                                "000000", "000000", "0000"}),
                  piece("Хліб", 3150, 1050, 3, {1})},
        // 1.500 at 19.99 is 29.985, which goes up to 29.99.
        ParseCase{
            "ShortDivisibleRoundsHalfUp", Form::Short,
            test::fields({"FISC", "Сир         ", "000002999", "000001999", "01500", "0", "0",
                          "А12000", "000000", "000000", "000000", "000000", "000000", "000000",
                          "000000", "0000"}),
            with(piece("Сир", 2999, 1999, 1500, {1}), [](FiscalLine& l) { l.divisible = true; })},
        ParseCase{
            "ShortReturnOnTwoRates", Form::Short,
            test::fields({"BFIS", "Вода        ", "000002000", "000001000", "00002", "1", "0",
                          "А12000", "000000", "000000", "Г10500", "000000", "000000", "000000",
                          "000000", "0000"}),
            with(piece("Вода", 2000, 1000, 2, {1, 4}), [](FiscalLine& l) { l.isReturn = true; })},
        ParseCase{"ShortUntaxedQuantityZeroCountsOne", Form::Short,
                  test::fields({"FISC", "Пакет       ", "000000050", "000000050", "00000", "1", "0",
                                "000000", "000000", "000000", "000000", "000000", "000000",
                                "000000", "000000", "0000"}),
                  piece("Пакет", 50, 50, 0, {})},
        // A 30-character name: its first 12 characters, then the empty discount block
        // of 23 zeros and the other 18.
        ParseCase{
            "ShortNameRestAfterEmptyDiscountBlock", Form::Short,
            test::fields({"FISC", "Молоко пасте", "000004200", "000004200", "00001", "1", "0",
                          "А12000", "000000", "000000", "000000", "000000", "000000", "000000",
                          "000000", "0000", "00000000000000000000000", "ризоване 2,5% 1 л."}),
            with(piece("Молоко пасте", 4200, 4200, 1, {1}),
                 [](FiscalLine& l) { l.nameRest = "ризоване 2,5% 1 л."; })},
        ParseCase{"ShortDiscount", Form::Short,
                  test::fields({"FISC", "Хліб        ", "000003150", "000001050", "00003", "1", "0",
                                "А12000", "000000", "000000", "000000", "000000", "000000",
                                "000000", "000000", "0000", "-", "Знижка 5%    ", "000000150"}),
                  with(piece("Хліб", 3150, 1050, 3, {1}),
                       [](FiscalLine& l) {
                           // The tail is a sign, a 13-character name and a nine-digit amount, 23
                           // characters in all. The name loses its padding, and the sum stays at
                           // 3150: the discount of 1.50 is kept beside it, not taken off.
                           l.adjustment = Adjustment{'-', "Знижка 5%", 150};
                       })},
        // A discount as large as the line takes it all.
        ParseCase{"ShortWholeLineDiscount", Form::Short,
                  test::fields({"FISC", "Хліб        ", "000003150", "000001050", "00003", "1", "0",
                                "000000", "000000", "000000", "000000", "000000", "000000",
                                "000000", "000000", "0000", "-", "Акція        ", "000003150"}),
                  with(piece("Хліб", 3150, 1050, 3, {}),
                       [](FiscalLine& l) {
                           // The limit is inclusive: 3150 off a line of 3150 is taken, while 3151
                           // in the case DiscountAboveLineSum is answered SOFTBADDISC.
                           l.adjustment = Adjustment{'-', "Акція", 3150};
                       })},
        ParseCase{"ShortMarkupThenNameRest", Form::Short,
                  test::fields({"FISC",      "Молоко пасте",
                                "000004200", "000004200",
                                "00001",     "1",
                                "0",         "А12000",
                                "000000",    "000000",
                                "000000",    "000000",
                                "000000",    "000000",
                                "000000",    "0000",
                                "+",         "Доставка     ",
                                "000000100", "ризоване 2,5% 1 л."}),
                  with(piece("Молоко пасте", 4200, 4200, 1, {1}),
                       [](FiscalLine& l) {
                           // The rest of the name starts right after the 23-character adjustment,
                           // the same place it has after 23 zeros. That fixed width lets the
                           // parser find it with or without an adjustment; text that follows the
                           // article directly is refused.
                           l.nameRest = "ризоване 2,5% 1 л.";
                           // A plus sign marks a markup in the same layout as a discount. The sum
                           // field still has to be price times quantity, 4200 × 1, without the
                           // extra 100.
                           l.adjustment = Adjustment{'+', "Доставка", 100};
                       })},
        ParseCase{"ShortArticle9999", Form::Short,
                  test::fields({"FISC", "Хліб        ", "000001050", "000001050", "00001", "1", "0",
                                "000000", "000000", "000000", "000000", "000000", "000000",
                                "000000", "000000", "9999"}),
                  with(piece("Хліб", 1050, 1050, 1, {}), [](FiscalLine& l) { l.article = 9999; })},
        ParseCase{"ShortArticle10000IsA000", Form::Short,
                  test::fields({"FISC", "Хліб        ", "000001050", "000001050", "00001", "1", "0",
                                "000000", "000000", "000000", "000000", "000000", "000000",
                                "000000", "000000", "A000"}),
                  with(piece("Хліб", 1050, 1050, 1, {}), [](FiscalLine& l) { l.article = 10000; })},
        ParseCase{"ShortArticle12345IsC345", Form::Short,
                  test::fields({"FISC", "Хліб        ", "000001050", "000001050", "00001", "1", "0",
                                "000000", "000000", "000000", "000000", "000000", "000000",
                                "000000", "000000", "C345"}),
                  with(piece("Хліб", 1050, 1050, 1, {}), [](FiscalLine& l) { l.article = 12345; })},
        ParseCase{"LongFiscFourCharacterArticle", Form::LongFisc,
                  test::fields({"FISC", "Кефір 2,5% 900 г        ", "000003780", "000001890",
                                "000002", "1", "0", "Б0", "C345"}),
                  with(piece("Кефір 2,5% 900 г", 3780, 1890, 2, {2}),
                       [](FiscalLine& l) { l.article = 12345; })},
        ParseCase{"LongDigitsNineDigitArticleTwoLetters", Form::LongDigits,
                  test::fields({"FICD", "Бензин А-95             ", "000027675", "000005535",
                                "005000", "0", "0", "АГ", "000012345"}),
                  with(piece("Бензин А-95", 27675, 5535, 5000, {1, 4}),
                       [](FiscalLine& l) {
                           // Kind 0 makes the quantity count in thousandths: 005000 is 5.000, and
                           // 5535 × 5000 / 1000 = 27675, the sum sent in the line.
                           l.divisible = true;
                           // The nine-digit field is a plain number, so 000012345 gives the same
                           // article that the four-character form writes as C345.
                           l.article = 12345;
                       })},
        // Charged once for each letter.
        ParseCase{"LongDigitsSameLetterTwice", Form::LongDigits,
                  test::fields({"FICD", "Бензин А-95             ", "000005535", "000005535",
                                "000001", "1", "0", "ГГ", "000012345"}),
                  with(piece("Бензин А-95", 5535, 5535, 1, {4, 4}),
                       [](FiscalLine& l) { l.article = 12345; })},
        ParseCase{
            "LongDigitsReturnUntaxedWithLongName", Form::LongDigits,
            test::fields({"BFCD", "Абонемент басейн на тижд", "000050000", "000050000", "000001",
                          "1", "0", "00", "000000000", "00000000000000000000000", "ень, вечори"}),
            with(piece("Абонемент басейн на тижд", 50000, 50000, 1, {}),
                 [](FiscalLine& l) {
                     // The mnemonic alone marks the return: BFCD has the same fields as FICD, and
                     // the amounts stay positive.
                     l.isReturn = true;
                     // The name is cut after 24 characters, here in the middle of a word, and the
                     // rest is kept in its own field without being joined. The 23 zeros before it
                     // are required even though the line has no discount.
                     l.nameRest = "ень, вечори";
                 })}),
    [](const auto& param) { return param.param.label; });

// Each case breaks one thing in a line the register would otherwise take.
INSTANTIATE_TEST_SUITE_P(
    Refused, SimFiscalLineParser,
    ::testing::Values(
        ParseCase{"ArticleCutOff",
                  Form::Short,
                  test::fields({"FISC", "Хліб        ", "000003150", "000001050", "00003", "1", "0",
                                "А12000", "000000", "000000", "000000", "000000", "000000",
                                "000000", "000000", "000"}),
                  {},
                  "SOFTPARAM"},
        ParseCase{"NameOneShort",
                  Form::Short,
                  test::fields({"FISC", "Хліб       ", "000003150", "000001050", "00003", "1", "0",
                                "А12000", "000000", "000000", "000000", "000000", "000000",
                                "000000", "000000", "0000"}),
                  {},
                  "SOFTPARAM"},
        ParseCase{"SumWithBlank",
                  Form::Short,
                  test::fields({"FISC", "Хліб        ", " 00003150", "000001050", "00003", "1", "0",
                                "А12000", "000000", "000000", "000000", "000000", "000000",
                                "000000", "000000", "0000"}),
                  {},
                  "SOFTPARAM"},
        ParseCase{"NegativePrice",
                  Form::Short,
                  test::fields({"FISC", "Хліб        ", "000003150", "-00001050", "00003", "1", "0",
                                "А12000", "000000", "000000", "000000", "000000", "000000",
                                "000000", "000000", "0000"}),
                  {},
                  "SOFTPARAM"},
        ParseCase{"KindTwo",
                  Form::Short,
                  test::fields({"FISC", "Хліб        ", "000003150", "000001050", "00003", "2", "0",
                                "А12000", "000000", "000000", "000000", "000000", "000000",
                                "000000", "000000", "0000"}),
                  {},
                  "SOFTPARAM"},
        ParseCase{"ReservedNotZero",
                  Form::Short,
                  test::fields({"FISC", "Хліб        ", "000003150", "000001050", "00003", "1", "1",
                                "А12000", "000000", "000000", "000000", "000000", "000000",
                                "000000", "000000", "0000"}),
                  {},
                  "SOFTPARAM"},
        ParseCase{"RateNotProgrammed",
                  Form::Short,
                  test::fields({"FISC", "Хліб        ", "000003150", "000001050", "00003", "1", "0",
                                "000000", "000000", "000000", "000000", "000000", "Е10500",
                                "000000", "000000", "0000"}),
                  {},
                  "SOFTPARAM"},
        ParseCase{"RateDigitsNotAsProgrammed",
                  Form::Short,
                  test::fields({"FISC", "Хліб        ", "000003150", "000001050", "00003", "1", "0",
                                "А12001", "000000", "000000", "000000", "000000", "000000",
                                "000000", "000000", "0000"}),
                  {},
                  "SOFTPARAM"},
        ParseCase{"RateTypeNotAsProgrammed",
                  Form::Short,
                  test::fields({"FISC", "Хліб        ", "000003150", "000001050", "00003", "1", "0",
                                "А02000", "000000", "000000", "000000", "000000", "000000",
                                "000000", "000000", "0000"}),
                  {},
                  "SOFTPARAM"},
        ParseCase{"BlockInAnotherRatesPlace",
                  Form::Short,
                  test::fields({"FISC", "Хліб        ", "000003150", "000001050", "00003", "1", "0",
                                "000000", "А12000", "000000", "000000", "000000", "000000",
                                "000000", "000000", "0000"}),
                  {},
                  "SOFTPARAM"},
        ParseCase{"ArticleLetterBeyondK",
                  Form::Short,
                  test::fields({"FISC", "Хліб        ", "000001050", "000001050", "00001", "1", "0",
                                "000000", "000000", "000000", "000000", "000000", "000000",
                                "000000", "000000", "L000"}),
                  {},
                  "SOFTPARAM"},
        ParseCase{"TailNeitherDiscountNorEmptyBlock",
                  Form::Short,
                  test::fields({"FISC", "Молоко пасте", "000004200", "000004200", "00001", "1", "0",
                                "А12000", "000000", "000000", "000000", "000000", "000000",
                                "000000", "000000", "0000", "ризоване 2,5% 1 л."}),
                  {},
                  "SOFTPARAM"},
        ParseCase{"DiscountAmountCutOff",
                  Form::Short,
                  test::fields({"FISC", "Хліб        ", "000003150", "000001050", "00003", "1", "0",
                                "А12000", "000000", "000000", "000000", "000000", "000000",
                                "000000", "000000", "0000", "-", "Знижка 5%    ", "00000015"}),
                  {},
                  "SOFTPARAM"},
        ParseCase{"LongNameOnFirstFamily",
                  Form::FirstFamily,
                  test::fields({"FISC", "Молоко пасте", "000004200", "000004200", "00001", "1", "0",
                                "А02000", "000000", "000000", "000000", "000000", "000000",
                                "000000", "000000", "0000", "00000000000000000000000", "ризоване"}),
                  {},
                  "SOFTPARAM"},
        // The long-name block of a class 4 line holds 29 characters.
        ParseCase{"LongNameBeyondItsWidth",
                  Form::LongFisc,
                  test::fields({"FISC", "Кефір 2,5% 900 г        ", "000001890", "000001890",
                                "000001", "1", "0", "Б0", "0000", "00000000000000000000000",
                                "123456789012345678901234567890"}),
                  {},
                  "SOFTPARAM"},
        ParseCase{"LetterNotProgrammed",
                  Form::LongDigits,
                  test::fields({"FICD", "Бензин А-95             ", "000005535", "000005535",
                                "000001", "1", "0", "Е0", "000012345"}),
                  {},
                  "SOFTPARAM"},
        ParseCase{"ShortQuantityInLongLine",
                  Form::LongDigits,
                  test::fields({"FICD", "Бензин А-95             ", "000005535", "000005535",
                                "00001", "1", "0", "А0", "000012345"}),
                  {},
                  "SOFTPARAM"},
        ParseCase{"FourCharacterArticleInFicd",
                  Form::LongDigits,
                  test::fields({"FICD", "Бензин А-95             ", "000005535", "000005535",
                                "000001", "1", "0", "А0", "C345"}),
                  {},
                  "SOFTPARAM"},
        ParseCase{"PieceSumOffByOne",
                  Form::Short,
                  test::fields({"FISC", "Хліб        ", "000003151", "000001050", "00003", "1", "0",
                                "А12000", "000000", "000000", "000000", "000000", "000000",
                                "000000", "000000", "0000"}),
                  {},
                  "SOFTCHECK"},
        // 29.985 cut down instead of rounded up.
        ParseCase{"DivisibleSumNotRoundedUp",
                  Form::Short,
                  test::fields({"FISC", "Сир         ", "000002998", "000001999", "01500", "0", "0",
                                "А12000", "000000", "000000", "000000", "000000", "000000",
                                "000000", "000000", "0000"}),
                  {},
                  "SOFTCHECK"},
        // Quantity 0 counts as one piece, not as none.
        ParseCase{"QuantityZeroSumZero",
                  Form::Short,
                  test::fields({"FISC", "Пакет       ", "000000000", "000000050", "00000", "1", "0",
                                "000000", "000000", "000000", "000000", "000000", "000000",
                                "000000", "000000", "0000"}),
                  {},
                  "SOFTCHECK"},
        ParseCase{"DiscountAboveLineSum",
                  Form::Short,
                  test::fields({"FISC", "Хліб        ", "000003150", "000001050", "00003", "1", "0",
                                "А12000", "000000", "000000", "000000", "000000", "000000",
                                "000000", "000000", "0000", "-", "Знижка       ", "000003151"}),
                  {},
                  "SOFTBADDISC"}),
    [](const auto& param) { return param.param.label; });

}  // namespace
}  // namespace kv5sim
