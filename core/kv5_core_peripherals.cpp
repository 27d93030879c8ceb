// Everything around the check that is not a report: free-text documents, cash into and out
// of the drawer, the drawer itself, the cutter and beeper, paper feed, the device clock,
// copies and null checks, the customer display and an external display.

#include <array>
#include <limits>
#include <string>
#include <string_view>
#include <utility>

#include "code_page.h"
#include "kv5_core.h"
#include "number_format.h"

namespace kv5 {

namespace {

constexpr unsigned kInvalidTime = 3015;
constexpr int kCashSumWidth = 10;
constexpr int kTimeFieldWidth = 2;
constexpr int kMaxFeedLines = 255;
constexpr long kExternalDisplayTimeout = 5000;
constexpr std::size_t kExternalDisplayLimit = 200;
constexpr std::string_view kClearExternalDisplay = "\x1b@";
constexpr std::size_t kDisplayLineWidth = 16;
constexpr std::size_t kDisplayNumberWidth = 10;
constexpr std::int32_t kTextDisplayType = 2;

char Flag(std::int16_t value) {
    return value != 0 ? '1' : '0';
}

bool ValidTime(int hours, int minutes, int seconds) {
    return hours >= 0 && hours <= 23 && minutes >= 0 && minutes <= 59 && seconds >= 0 &&
           seconds <= 59;
}

// --- the customer display

// Windows-1251 lower-case letters outside a-z and а-я, with their capitals.
constexpr std::pair<unsigned char, unsigned char> kOtherCapitals[] = {
    {0x90, 0x80}, {0x83, 0x81}, {0x9A, 0x8A}, {0x9C, 0x8C}, {0x9D, 0x8D},
    {0x9E, 0x8E}, {0x9F, 0x8F}, {0xA2, 0xA1}, {0xBC, 0xA3}, {0xB4, 0xA5},
    {0xB8, 0xA8}, {0xBA, 0xAA}, {0xBF, 0xAF}, {0xB3, 0xB2}, {0xBE, 0xBD},
};

char Capital(char c) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte >= 'a' && byte <= 'z') || byte >= 0xE0) {
        return static_cast<char>(byte - 0x20);
    }
    for (const auto& [lower, upper] : kOtherCapitals) {
        if (byte == lower) {
            return static_cast<char>(upper);
        }
    }
    return c;
}

// The words that light one of the numeric display's indicators, in the order they are
// looked for. The Ukrainian words come twice: with the Cyrillic І a person types, and with
// the Latin I that programs written for the device's own alphabet send.
struct IndicatorWords {
    char indicator;
    std::array<std::string_view, 7> words;  // UTF-8; an empty word ends the list
};

constexpr IndicatorWords kIndicatorWords[] = {
    {'1', {"ВАРТІСТЬ", "ВАРТIСТЬ", "СТОИМОСТЬ", "PRICE", "ЦІНА", "ЦIНА", "ЦЕНА"}},
    {'2', {"СУМА", "СУММА", "SUM"}},
    {'3', {"ЗДАЧА", "СДАЧА", "CASH"}},
};
constexpr char kNoIndicator = '0';

char Indicator(const std::string& capitals) {
    for (const IndicatorWords& group : kIndicatorWords) {
        for (std::string_view word : group.words) {
            if (!word.empty() &&
                capitals.find(CodePage::Utf8ToWin1251(word)) != std::string::npos) {
                return group.indicator;
            }
        }
    }
    return kNoIndicator;
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// The first run of digits and points in the text, up to a second point, at most ten long.
std::string DisplayNumber(const std::string& text) {
    std::string number;
    bool point = false;
    std::size_t i = text.find_first_of("0123456789.");
    for (; i < text.size() && number.size() < kDisplayNumberWidth; ++i) {
        if (text[i] == '.') {
            if (point) {
                break;
            }
            point = true;
        } else if (!IsDigit(text[i])) {
            break;
        }
        number += text[i];
    }
    return number;
}

std::string PadLeft(const std::string& text, std::size_t width) {
    return text.size() < width ? std::string(width - text.size(), ' ') + text : text;
}

// The display has no point of its own: it is told how many places from the right the point
// stands, counting the point itself.
struct DisplayField {
    int points = 0;
    std::string digits;
};

DisplayField ShapeNumber(const std::string& number) {
    if (number.find('.') == std::string::npos) {
        return {0, PadLeft(number, kDisplayNumberWidth)};
    }
    std::string padded = PadLeft(number, kDisplayNumberWidth + 1);
    const std::size_t point = padded.find('.');
    const auto points = static_cast<int>(padded.size() - point);
    padded.erase(point, 1);
    return {points, padded};
}

std::int16_t PutToNumericDisplay(CKV5Core& engine, const std::string& line1,
                                 const std::string& line2) {
    if (line1.empty() && line2.empty()) {
        return engine.SendAndAwaitReady("DISp");
    }
    std::string text = line1 + line2;
    for (char& c : text) {
        c = c == ',' ? '.' : Capital(c);
    }
    const DisplayField field = ShapeNumber(DisplayNumber(text));
    return engine.SendAndAwaitReady("DISp" + std::string(1, Indicator(text)) +
                                    std::to_string(field.points) + field.digits);
}

std::string DisplayLine(const std::string& line) {
    if (line.empty()) {
        return {};
    }
    std::string shown = line.substr(0, kDisplayLineWidth);
    shown.resize(kDisplayLineWidth, ' ');
    return shown;
}

std::int16_t PutToTextDisplay(CKV5Core& engine, const std::string& line1,
                              const std::string& line2) {
    const std::string first = DisplayLine(line1);
    const std::string second = DisplayLine(line2);
    if (first.empty() && second.empty()) {
        return engine.SendAndAwaitReady("DISP");
    }
    std::int16_t result = 1;
    if (!first.empty()) {
        result = engine.SendAndAwaitReady("DISP1" + first);
    }
    if (result != 0 && !second.empty()) {
        result = engine.SendAndAwaitReady("DISP2" + second);
    }
    return result;
}

}  // namespace

// --- free-text documents

std::int16_t CKV5Core::OpenTextDocument() {
    log_.LogTrace("OpenTextDocument()");
    if (checkOpen_) {
        AbortCheck();
    }
    return ClearFreeTextLines();
}

std::int16_t CKV5Core::CloseTextDocument(std::int16_t printOnJornal) {
    log_.LogTrace("CloseTextDocument(PrintOnJornal = %d)", printOnJornal);
    if (checkOpen_) {
        AbortCheck();
    }
    if (SendAndAwaitReady(printOnJornal != 0 ? "DBEG1" : "DBEG0") == 0) {
        return 0;
    }
    CloseStatusWindow();
    return SendAndAwaitDocument("PRTX", DocumentKind::Service);
}

// --- simple commands

std::int16_t CKV5Core::MoveCash(std::int16_t cashIncome, long summ) {
    log_.LogTrace("MoveCash(CashIncome = %d, Summ = %ld)", cashIncome, summ);
    return SendAndAwaitDocument(std::string("CAIO") + (cashIncome > 0 ? 'I' : 'O') +
                                    NumberFormat::PadNumber(summ, kCashSumWidth),
                                DocumentKind::Service);
}

std::int16_t CKV5Core::OpenCashBox() {
    log_.LogTrace("OpenCashBox()");
    return SendAndAwaitReady("KASS");
}

std::int16_t CKV5Core::CutAndBeep(std::int16_t cutterOn, std::int16_t beepOn,
                                  std::int16_t partialCut) {
    log_.LogTrace("CutAndBeep(CutterOn = %d, BeepOn = %d, PartialCut = %d)", cutterOn, beepOn,
                  partialCut);
    if (!caps_.cutter) {
        return 0;
    }
    std::string command = std::string("CUTR") + Flag(cutterOn) + Flag(beepOn);
    if (caps_.partialCut) {
        command += NumberFormat::PadNumber(partialCut, 1);
    }
    return SendAndAwaitReady(command);
}

std::int16_t CKV5Core::Feed(std::int16_t linesToFeed) {
    log_.LogTrace("Feed(LinesToFeed = %d)", linesToFeed);
    // A count the device cannot take becomes one that feeds nothing.
    const int lines = linesToFeed < 0 || linesToFeed > kMaxFeedLines ? 0 : linesToFeed;
    return SendAndAwaitReady("FEED" + std::to_string(lines));
}

std::int16_t CKV5Core::SetInternalTime(std::int16_t hours, std::int16_t minutes,
                                       std::int16_t seconds) {
    log_.LogTrace("SetInternalTime(Hours = %d, Minutes = %d, Seconds = %d)", hours, minutes,
                  seconds);
    if (!ValidTime(hours, minutes, seconds)) {
        SetLastError(kInvalidTime, "INVALIDTIME");
        if (showErrorMessages_) {
            ui_->MessageBox(lastErrorMessage_, UiIcon::Exclamation, UiButtons::Ok, true);
        }
        return 0;
    }
    if (checkOpen_) {
        AbortCheck();
    }
    return SendAndAwaitReady("CTIM" + NumberFormat::PadNumber(hours, kTimeFieldWidth) +
                             NumberFormat::PadNumber(minutes, kTimeFieldWidth) +
                             NumberFormat::PadNumber(seconds, kTimeFieldWidth));
}

std::int16_t CKV5Core::CheckCopy() {
    log_.LogTrace("CheckCopy()");
    // The copy would land inside the open check.
    if (checkOpen_) {
        return 0;
    }
    return SendAndAwaitDocument("COPY", DocumentKind::Service);
}

std::int16_t CKV5Core::NullCheck() {
    log_.LogTrace("NullCheck()");
    return SendAndAwaitDocument("NULL", DocumentKind::Check);
}

// --- displays

std::int16_t CKV5Core::PutToDisplay(const std::string& line1, const std::string& line2) {
    log_.LogTrace("PutToDisplay(Line1 = %s, Line2 = %s)", line1.c_str(), line2.c_str());
    const bool textMode = caps_.textDisplay || printerInfo_.DisplayType == kTextDisplayType;
    return textMode ? PutToTextDisplay(*this, line1, line2)
                    : PutToNumericDisplay(*this, line1, line2);
}

std::int16_t CKV5Core::PutToExternalDisplay(const std::string& line, long clearBeforePut) {
    log_.LogTrace("PutToExternalDisplay(Line = %s, ClearBeforePut = %ld)", line.c_str(),
                  clearBeforePut);
    const std::string_view clear = clearBeforePut != 0 ? kClearExternalDisplay : "";
    return SendAndAwaitReady(
        "DIsp" + std::string(clear) + line.substr(0, kExternalDisplayLimit - clear.size()),
        kExternalDisplayTimeout);
}

}  // namespace kv5
