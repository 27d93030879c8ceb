#include "template_units.h"

#include <QFontMetricsF>
#include <QWidget>

#include <cmath>

namespace kv5 {

namespace {

// The average letter width as the old dialog manager measured it: over the Latin alphabet,
// not the font's own average, which varies more between fonts.
constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr double kLetters = sizeof(kAlphabet) - 1;

}  // namespace

TemplateUnits::TemplateUnits(const QWidget* widget) {
    const QFontMetricsF metrics(widget->font());
    unitX_ = metrics.horizontalAdvance(QString::fromLatin1(kAlphabet)) / kLetters / 4.0;
    unitY_ = metrics.height() / 8.0;
}

int TemplateUnits::X(int units) const {
    return static_cast<int>(std::lround(units * unitX_));
}

int TemplateUnits::Y(int units) const {
    return static_cast<int>(std::lround(units * unitY_));
}

}  // namespace kv5
