#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

#include "device_model.h"
#include "paper_lines.h"
#include "print_settings.h"

namespace kv5sim {

// A document the register prints outside a check (a report, a cash movement, a text
// document, a copy), framed the way every such document is: the head line, owner and
// numbers and the document's title above, its number and the time below.
class DocumentPage {
public:
    // Starts the page with its heading; keeps references to what it is given.
    DocumentPage(const DeviceModel& model, const PrintSettings& settings, std::time_t when,
                 std::string_view title);

    PaperLines& paper() { return paper_; }
    // The currency checks are printed in.
    std::string currency() const;
    // "ДОКУМЕНТ № N", how a document that is not a check is numbered.
    static std::string documentNumber(std::uint32_t number);
    // Ends the page with the document number and the time, and gives its text.
    std::string finish(std::string_view number);

private:
    const DeviceModel& model_;
    const PrintSettings& settings_;
    std::time_t when_;
    PaperLines paper_{};
};

}  // namespace kv5sim
