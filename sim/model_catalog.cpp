/*
 * Holds the built-in models in one constant table and looks them up by name or class alias. Each
 * entry takes one of four tax tables, and fields it leaves out, such as the layout or the command
 * flags, keep the defaults of DeviceModel. A lookup walks the table in order, comparing the name
 * and then the alias made from the class number; when nothing matches, the error text lists the
 * names from the same table. Nothing is modified at run time, so calls may come in any order.
 */
#include "model_catalog.h"

#include <array>
#include <stdexcept>

namespace kv5sim {
namespace {

// Tax tables as registers are usually programmed: A is the standard rate, B the reduced
// one, C zero-rated; newer shops add a rate charged on top and a tax on winnings. Family 0
// registers were sold before the reduced rate existed.
constexpr std::array<TaxRate, kTaxRates> kFirstFamilyTaxes{{
    {"20030601", '0', "2000"},
    {"20030601", '0', "0000"},
}};

// Position matters, since the tax letters follow the order of the entries. The zero rate is third
// here but second in the first-family table, which has no reduced rate. Slots after the listed
// entries are still part of the array and hold an empty TaxRate.
constexpr std::array<TaxRate, kTaxRates> kStandardTaxes{{
    {"20190101", '0', "2000"},
    {"20190101", '0', "0700"},
    {"20190101", '0', "0000"},
}};

// The first three entries repeat the standard table, so A, B and C mean the same in both. The
// fourth is the rate charged on top: "0500" in hundredths of a percent is 5.00%.
constexpr std::array<TaxRate, kTaxRates> kTaxesWithSurcharge{{
    {"20190101", '0', "2000"},
    {"20190101", '0', "0700"},
    {"20190101", '0', "0000"},
    {"20210301", '1', "0500"},
}};

// Extends the surcharge table by a fifth entry, the tax on winnings at 18.00%. These five
// initialisers need kTaxRates to be at least 5, or the array does not compile.
constexpr std::array<TaxRate, kTaxRates> kTaxesWithWinnings{{
    {"20190101", '0', "2000"},
    {"20190101", '0', "0700"},
    {"20190101", '0', "0000"},
    {"20210301", '1', "0500"},
    {"20220915", '2', "1800"},
}};

// Serial series, software code and software date are what a host detects the model
// class from; each line lands on the class it names.
constexpr std::array kModels{
    DeviceModel{
        .name = "KV-041",
        .description = "series 041",
        .family = 0,
        .modelClass = 0,
        .serialNumber = "0410000001",
        .fiscalNumber = "3000041001",
        .owner = "ТОВ \"Оріон-Трейд\"",
        .softwareCode = "ABCD",
        .softwareDate = "20030601",
        .layout = SoftwareLayout::Older,
        .currencyDate = "20030601",
        .currency = "ГРН",
        .taxRates = kFirstFamilyTaxes,
        .documents = {123, 45, 7, '0', true, 12},
    },
    DeviceModel{
        .name = "KV-441",
        .description = "series 441, wide paper",
        .family = 0,
        .modelClass = 1,
        .serialNumber = "4410000001",
        .fiscalNumber = "3000441002",
        .owner = "ФОП Коваленко О. П.",
        .softwareCode = "ABCD",
        .softwareDate = "20030601",
        .layout = SoftwareLayout::Older,
        .currencyDate = "20030601",
        .currency = "ГРН",
        .taxRates = kFirstFamilyTaxes,
        .documents = {5310, 5402, 88, '0', true, 3},
    },
    DeviceModel{
        .name = "KV-450",
        .description = "software gXFd",
        .family = 1,
        .modelClass = 2,
        .serialNumber = "4500000001",
        .fiscalNumber = "3000450003",
        .owner = "ПП \"Вітрила\"",
        .softwareCode = "gXFd",
        .softwareDate = "20030315",
        .layout = SoftwareLayout::Older,
        .currencyDate = "20030315",
        .currency = "ГРН",
        .taxRates = kStandardTaxes,
        .documents = {811, 840, 12, '0', false, 0},
    },
    DeviceModel{
        .name = "KV-500",
        .description = "QRBX, series 500, older layout",
        .family = 1,
        .modelClass = 3,
        .serialNumber = "5000000001",
        .fiscalNumber = "3000500004",
        .owner = "ТОВ \"Київхліб-Сервіс\"",
        .softwareCode = "QRBX",
        .softwareDate = "20050601",
        .layout = SoftwareLayout::Older,
        .currencyDate = "20050601",
        .currency = "ГРН",
        .taxRates = kStandardTaxes,
        .documents = {20417, 20533, 96, '1', false, 0},
        .commands = {.tabl = true},
    },
    DeviceModel{
        .name = "KV-510",
        .description = "QRBX, series 510",
        .family = 1,
        .modelClass = 4,
        .serialNumber = "5100000001",
        .fiscalNumber = "3000510005",
        .owner = "ФОП Шевчук Марія Іванівна",
        .softwareCode = "QRBX",
        .softwareDate = "20050601",
        .currencyDate = "20050601",
        .currency = "ГРН",
        .taxRates = kStandardTaxes,
        .documents = {1502, 1530, 25, '1', false, 0},
        .commands = {.tabl = true},
    },
    DeviceModel{
        .name = "KV-540",
        .description = "QRBX, series 540",
        .family = 1,
        .modelClass = 6,
        .serialNumber = "5400000001",
        .fiscalNumber = "3000540006",
        .owner = "ТОВ \"Аптека Здоров'я\"",
        .softwareCode = "QRBX",
        .softwareDate = "20050601",
        .currencyDate = "20050601",
        .currency = "ГРН",
        .taxRates = kStandardTaxes,
        .documents = {99, 120, 3, '0', false, 0},
        .commands = {.tabl = true},
    },
    DeviceModel{
        .name = "KV-600",
        .description = "Korvel-7: modes set by SVSL",
        .family = 1,
        .modelClass = 7,
        .serialNumber = "6000000001",
        .fiscalNumber = "3000600007",
        .owner = "КП \"Міські ринки\"",
        .softwareCode = "KSZW",
        .softwareDate = "20041122",
        .currencyDate = "20041122",
        .currency = "ГРН",
        .taxRates = kStandardTaxes,
        .documents = {4410, 4480, 61, '1', false, 0},
        .commands = {.tabl = true, .svsl = true},
    },
    DeviceModel{
        .name = "KV-610",
        .description = "JOWT, dset, long article numbers",
        .family = 1,
        .modelClass = 8,
        .serialNumber = "6100000001",
        .fiscalNumber = "3000610008",
        .owner = "ТОВ \"АЗС Дніпро-Ойл\"",
        .softwareCode = "JOWT",
        .softwareDate = "20071104",
        .currencyDate = "20071104",
        .currency = "ГРН",
        .taxRates = kTaxesWithSurcharge,
        .documents = {70215, 70400, 180, '2', true, 1},
        .displaySettings = "110",
        .commands = {.tabl = true, .dset = true, .extendedCheck = true},
    },
    DeviceModel{
        .name = "KV-620",
        .description = "DVHN, dset, text display (default)",
        .family = 1,
        .modelClass = 9,
        .serialNumber = "6200000001",
        .fiscalNumber = "3000620009",
        .owner = "ТОВ \"КОРВЕЛ-ТЕСТ\"",
        .softwareCode = "DVHN",
        .softwareDate = "20090520",
        .currencyDate = "20190101",
        .currency = "ГРН",
        .taxRates = kTaxesWithWinnings,
        .documents = {312, 330, 14, '1', false, 0},
        .displaySettings = "200",
        .commands = {.tabl = true, .dset = true, .extendedCheck = true},
    },
};

}  // namespace

// The span views the constant table itself, in table order, so it and the references taken from it
// stay valid for the whole run.
std::span<const DeviceModel> ModelCatalog::all() {
    return kModels;
}

// The match is exact, including case, and the first hit in table order wins. "KV-620" and "class9"
// return the same entry, while "class5" throws because no entry has that class. The result refers
// into the table and is not a copy.
const DeviceModel& ModelCatalog::find(std::string_view name) {
    for (const DeviceModel& model : kModels) {
        // The name is compared first, so the alias string is built only when the name differs.
        // Class numbers are unique in the table; if two entries shared one, the alias would reach
        // just the earlier of them.
        if (model.name == name || className(model) == name) {
            return model;
        }
    }
    // An empty name ends up here too, since no entry has an empty name or alias. The list of
    // models comes from the table, so a new entry shows up in the message by itself.
    throw std::invalid_argument("unknown model '" + std::string(name) + "' (known: " + names() +
                                ", or classN)");
}

std::string ModelCatalog::names() {
    std::string text;
    for (const DeviceModel& model : kModels) {
        // The separator goes in front of each name except the first, which is recognised by the
        // text still being empty. The result is "KV-041, KV-441" and so on, with no trailing
        // comma.
        text += text.empty() ? "" : ", ";
        text += model.name;
    }
    return text;
}

// Uses the class number alone, without the family or any padding: family 0's KV-441 gives
// "class1". Class numbers must therefore differ across families for find() to tell the models
// apart.
std::string ModelCatalog::className(const DeviceModel& model) {
    return "class" + std::to_string(model.modelClass);
}

}  // namespace kv5sim
