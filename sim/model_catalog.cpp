#include "model_catalog.h"

#include <array>
#include <stdexcept>

namespace kv5sim {
namespace {

constexpr std::array kModels{
    DeviceModel{
        .name = "KV5",
        .description = "Korvel KV5 cash register",
        .serialNumber = "KV50012345",
        .fiscalNumber = "3000123456",
        .owner = "ТОВ \"КОРВЕЛ-ТЕСТ\"",
        .softwareCode = "0501",
        .softwareDate = "20190612",
        .currencyDate = "20190101",
        .currency = "ГРН",
    },
    DeviceModel{
        .name = "KV5M",
        .description = "Korvel KV5M, the KV5 with a modem for the tax office",
        .serialNumber = "KM50000042",
        .fiscalNumber = "3000765432",
        .owner = "ФОП Коваленко О. П.",
        .softwareCode = "0512",
        .softwareDate = "20210305",
        .currencyDate = "20190101",
        .currency = "ГРН",
    },
};

}  // namespace

std::span<const DeviceModel> ModelCatalog::all() {
    return kModels;
}

const DeviceModel& ModelCatalog::find(std::string_view name) {
    for (const DeviceModel& model : kModels) {
        if (model.name == name) {
            return model;
        }
    }
    throw std::invalid_argument("unknown model '" + std::string(name) + "' (known: " + names() +
                                ")");
}

std::string ModelCatalog::names() {
    std::string text;
    for (const DeviceModel& model : kModels) {
        text += text.empty() ? "" : ", ";
        text += model.name;
    }
    return text;
}

}  // namespace kv5sim
