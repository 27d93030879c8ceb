/*
 * Prints the frame around a document: the constructor writes what stands above the content, the
 * caller adds its lines through paper(), and finish() writes the closing lines and returns the
 * text. Lines added after finish() would land below the closing rule.
 */
#include "document_page.h"

namespace kv5sim {

DocumentPage::DocumentPage(const DeviceModel& model, const PrintSettings& settings,
                           std::time_t when, std::string_view title)
    : model_(model), settings_(settings), when_(when) {
    paper_.rule('=');
    if (!settings_.headLine.empty()) {
        paper_.centred(settings_.headLine);
    }
    paper_.centred(model_.owner);
    paper_.columns("ЗН " + std::string(model_.serialNumber),
                   "ФН " + std::string(model_.fiscalNumber));
    paper_.centred(title);
}

std::string DocumentPage::currency() const {
    // An empty currency in the settings falls back to the model's own.
    return settings_.currency.empty() ? std::string(model_.currency) : settings_.currency;
}

std::string DocumentPage::documentNumber(std::uint32_t number) {
    return "ДОКУМЕНТ № " + std::to_string(number);
}

std::string DocumentPage::finish(std::string_view number) {
    paper_.columns(number, PaperLines::timestamp(when_));
    paper_.rule('=');
    paper_.blank();
    return paper_.text();
}

}  // namespace kv5sim
