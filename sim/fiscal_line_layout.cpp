/*
 * Picks the form and the long-name width by which a model's fiscal lines are read. The article
 * mode decides first, and the model class only chooses between the two long forms; the family
 * matters for the long-name width alone. The forms are constants that live as long as the program,
 * so a layout can keep a pointer to one and still be copied.
 */
#include "fiscal_line_layout.h"

#include <array>

namespace kv5sim {
namespace {

using Form = FiscalLineLayout::Form;
using Taxes = FiscalLineLayout::Taxes;
using Article = FiscalLineLayout::Article;

constexpr Form kShort{"FISC", "BFIS", 12, 5, Taxes::Blocks, Article::Code};
constexpr Form kLong{"FISC", "BFIS", 24, 6, Taxes::Letters, Article::Code};
constexpr Form kDigitArticles{"FICD", "BFCD", 24, 6, Taxes::Letters, Article::Digits};

constexpr std::array kDigitArticleClasses{5, 6, 8, 9};
constexpr char kLongArticleMode = '2';

// Long-name block widths of family 1.
constexpr std::size_t kOlderLongName = 24;  // classes below 3
constexpr std::size_t kLongName = 29;
constexpr std::size_t kDigitArticleLongName = 104;

}  // namespace

FiscalLineLayout FiscalLineLayout::forModel(const DeviceModel& model) {
    return forModel(model, model.documents.articleMode);
}

FiscalLineLayout FiscalLineLayout::forModel(const DeviceModel& model, char articleMode) {
    const bool longArticles = articleMode == kLongArticleMode;
    // In mode '2' a class 5 model gets kDigitArticles and a class 4 one kLong; in other modes both
    // get kShort.
    const Form& form = !longArticles                 ? kShort
                       : carriesDigitArticles(model) ? kDigitArticles
                                                     : kLong;
    return {form, longNameWidth(model, longArticles)};
}

bool FiscalLineLayout::accepts(std::string_view mnemonic) const {
    return mnemonic == form_->sale || mnemonic == form_->refund;
}

bool FiscalLineLayout::carriesDigitArticles(const DeviceModel& model) {
    for (const int modelClass : kDigitArticleClasses) {
        if (model.modelClass == modelClass) {
            return true;
        }
    }
    return false;
}

std::size_t FiscalLineLayout::longNameWidth(const DeviceModel& model, bool longArticles) {
    if (model.family != 1) {
        return 0;
    }
    // Classes above 9 share the width of those below 3.
    if (model.modelClass < 3 || model.modelClass > 9) {
        return kOlderLongName;
    }
    // Class 8 gets 104 with long articles and 29 without; class 4 gets 29 either way.
    return carriesDigitArticles(model) && longArticles ? kDigitArticleLongName : kLongName;
}

}  // namespace kv5sim
