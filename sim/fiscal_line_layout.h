#pragma once

#include <cstddef>
#include <string_view>

#include "device_model.h"

namespace kv5sim {

// How a model reads a fiscal line. Three forms exist: the short one, with a block per tax
// rate; the long one, with a longer name and quantity and two tax letters, for registers
// set to long article numbers; and the long one with nine-digit articles under its own
// mnemonics, for the classes that carry such articles (5, 6, 8 and 9). After the fixed
// fields come an optional discount block and, on family 1, an optional long-name block.
class FiscalLineLayout {
public:
    enum class Taxes { Blocks, Letters };
    enum class Article { Code, Digits };

    struct Form {
        std::string_view sale;
        std::string_view refund;
        std::size_t nameWidth;
        std::size_t quantityWidth;
        Taxes taxes;
        Article article;
    };

    // For the model in the article mode it was made with, or in the one given.
    static FiscalLineLayout forModel(const DeviceModel& model);
    static FiscalLineLayout forModel(const DeviceModel& model, char articleMode);

    const Form& form() const { return *form_; }
    // The most a line's long-name block may hold; 0 where there is none.
    std::size_t longNameWidth() const { return longNameWidth_; }
    bool accepts(std::string_view mnemonic) const;
    bool isReturn(std::string_view mnemonic) const { return mnemonic == form_->refund; }

    static constexpr std::size_t kMnemonicWidth = 4;
    static constexpr std::size_t kMoneyWidth = 9;
    static constexpr std::size_t kTaxBlockWidth = 6;
    static constexpr std::size_t kCodedArticleWidth = 4;
    static constexpr std::size_t kArticleDigits = 9;
    // Sign, name and amount of a discount or markup.
    static constexpr std::size_t kAdjustmentNameWidth = 13;
    static constexpr std::size_t kAdjustmentWidth = 1 + kAdjustmentNameWidth + kMoneyWidth;

private:
    FiscalLineLayout(const Form& form, std::size_t longNameWidth)
        : form_(&form), longNameWidth_(longNameWidth) {}

    static bool carriesDigitArticles(const DeviceModel& model);
    static std::size_t longNameWidth(const DeviceModel& model, bool longArticles);

    const Form* form_;
    std::size_t longNameWidth_;
};

}  // namespace kv5sim
