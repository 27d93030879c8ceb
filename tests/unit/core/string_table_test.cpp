/*
 * Checks a table of numbered texts: its order and lookup, the conversion from UTF-8 to
 * Windows-1251, the exact wording of chosen texts, and the printf conversions inside the
 * templates. Utf8 gives a text as stored, Text its Windows-1251 form, and Has tells whether a
 * number is known. Tests that walk Entries cover the whole table, the ones with a list of cases
 * only the numbers named there.
 */
#include "string_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <string>
#include <string_view>

#include "code_page.h"

namespace kv5 {
namespace {

TEST(StringTableTest, EntriesAreInAscendingOrderWithoutRepeats) {
    const auto entries = StringTable::Entries();
    // An empty table would pass the loop below without a single comparison.
    ASSERT_FALSE(entries.empty());
    for (std::size_t i = 1; i < entries.size(); ++i) {
        // Strictly less, so that a repeated id fails as well as one out of order.
        EXPECT_LT(entries[i - 1].id, entries[i].id) << "at index " << i;
    }
}

TEST(StringTableTest, EveryEntryIsFoundByItsId) {
    for (const auto& e : StringTable::Entries()) {
        EXPECT_TRUE(StringTable::Has(e.id)) << e.id;
        EXPECT_FALSE(e.utf8.empty()) << e.id;
        // Compares addresses, not characters: the lookup has to return the entry's own storage and
        // not a copy or an equal text of another entry.
        EXPECT_EQ(StringTable::Utf8(e.id).data(), e.utf8.data()) << e.id;
    }
}

// The manager works in Windows-1251 only, so a text that loses a character on the way in
// would reach users and logs damaged; the XML templates carry their own '?'.
TEST(StringTableTest, EveryTextHasAnExactWindows1251Form) {
    for (const auto& e : StringTable::Entries()) {
        const std::string& text = StringTable::Text(e.id);
        // A character without a Windows-1251 form is expected to show up as an extra '?'. Equal
        // counts rule that out, and the way back to UTF-8 then compares the text as a whole.
        EXPECT_EQ(std::count(text.begin(), text.end(), '?'),
                  std::count(e.utf8.begin(), e.utf8.end(), '?'))
            << e.id;
        EXPECT_EQ(CodePage::Win1251ToUtf8(text), e.utf8) << e.id;
    }
}

TEST(StringTableTest, Windows1251TextsAreSingleByteCyrillic) {
    // Thirteen letters and a space: 14 bytes here, where UTF-8 takes 27.
    EXPECT_EQ(StringTable::Text(1000), "\xD1\xF2\xE0\xF0\xF2 \xEF\xF0\xEE\xE3\xF0\xE0\xEC\xE8");
    EXPECT_EQ(StringTable::Text(1008), "\xD0\xC5\xAA\xD1\xD2\xD0\xC0\xD6\xB2\xDF");
    EXPECT_EQ(StringTable::Text(5004), StringTable::Utf8(5004));
}

TEST(StringTableTest, TextIsConvertedOnceAndKept) {
    const std::string& first = StringTable::Text(2020);
    // The same address means the same string object, so a reference taken earlier stays good when
    // the text is asked for again.
    EXPECT_EQ(&StringTable::Text(2020), &first);
}

// Texts as users have always seen them, typos, inner quotes and odd spacing included.
TEST(StringTableTest, KeepsTextsExactly) {
    struct Case {
        unsigned id;
        std::string_view utf8;
    };
    const Case cases[] = {
        {101, "&Про Центр керуваня ЕККР Корвел-5..."},
        {1000, "Старт програми"},
        {1001, "Стоп програми"},
        {1003,
         "Немає зв'язку або ЕККР не відповідає. Будь ласка, перевірте чи підключений ЕККР та чи "
         "під'єднаний він до кабеля. Також перевірте, чи правильно вибраний комунікаційний порт, "
         "до якого підключений ЕККР."},
        {2002,
         "Ключ находится в положении \"Отключено\". Для продолжения работы переведите ключ в "
         "рабочее положение."},
        {2011,
         "Принтер неработоспособен ввиду отсутствия заводского номера. Обратитесь на "
         "завод-изготовитель."},
        {2020,
         "Нет бумаги. Для продолжения работы вставьте бумагу в принтер и проверьте ее "
         "прохождение через щели датчиков наличия бумаги."},
        {2027, "Применение команд регистрации движения ГСМ к неактивным ТРК или резервуарам "},
        {2035, "Превышено максимальное количество команд 'SETR'  (больше 5)."},
        {3012, "Помилка при відкриванні комунікаціного порта."},
        {3026,
         "Можливо, інша програма вже використовує ції порт. Закрийте іншу програму та спробуйте "
         "ще раз."},
        {5010,
         "<?xml version=\"1.0\"?><kv5_check_info><check_info check_number=\"%s\" total=\"%s\" "
         "onsale_taxes=\"%s\" included_taxes=\"%s\" saleincluded_taxes=\"%s\" return=\"%s\" "
         "return_onsale_taxes=\"%s\" return_included_taxes=\"%s\" "
         "return_saleincluded_taxes=\"%s\"/></kv5_check_info>"},
        {57344, "Керування ЕККР Корвел-5"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(StringTable::Utf8(c.id), c.utf8) << c.id;
    }
}

// The printf-style conversions of a text, in order: "%ld" stays one conversion.
std::string Conversions(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A '%' as the last character begins no conversion and is left out.
        if (text[i] != '%' || i + 1 >= text.size()) {
            continue;
        }
        std::size_t end = i + 1;
        if (text[end] == 'l' && end + 1 < text.size()) {
            ++end;
        }
        // In "a%ld%s" i is 1 and end is 3, which gives "%ld"; the scan then goes on at 4.
        out.append(text.substr(i, end - i + 1));
        i = end;
    }
    return out;
}

// Callers fill these with a fixed argument list; a conversion lost or changed in a
// template would make the formatting read the wrong argument.
TEST(StringTableTest, TemplatesTakeTheArgumentsTheirCallersPass) {
    struct Case {
        unsigned id;
        std::string_view conversions;
    };
    const Case cases[] = {
        {4023, "%s"},
        {5003, "%s%s%s%s%s%c%ld%s%d%s"},
        {5004, "%d%s%c%s"},
        {5005, ""},
        {5006, "%s%s%s%s%s%s%s"},
        {5007, "%s%s%s%s%s%s%s%s"},
        {5008, "%s%s%s%s%s%s%s%s%s%s%s%s%s%s%s%s%s%s%s%s"},
        {5009, "%s"},
        {5010, "%s%s%s%s%s%s%s%s%s"},
        {5011, "%ld%ld%ld%d%d%ld"},
    };
    for (const auto& c : cases) {
        // An absent text has no conversions either, so 5005, which expects none, would pass
        // without this check.
        ASSERT_TRUE(StringTable::Has(c.id)) << c.id;
        EXPECT_EQ(Conversions(StringTable::Utf8(c.id)), c.conversions) << c.id;
    }
}

// Numbers in the table's ranges that carry no text, and numbers just past its ends.
TEST(StringTableTest, UnknownIdsGiveEmptyTexts) {
    // 1002 lies between 1001 and 1003, which have texts; 57343 and 57345 stand on either side of
    // 57344.
    const unsigned ids[] = {0,    99,   102,  113,  999,   1002,  2038,  3008,
                            4011, 4013, 5002, 5012, 32771, 57343, 57345, UINT_MAX};
    for (unsigned id : ids) {
        EXPECT_FALSE(StringTable::Has(id)) << id;
        EXPECT_TRUE(StringTable::Utf8(id).empty()) << id;
        EXPECT_TRUE(StringTable::Text(id).empty()) << id;
    }
}

}  // namespace
}  // namespace kv5
