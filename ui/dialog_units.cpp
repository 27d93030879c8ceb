#include "dialog_units.h"

#include <QFontMetrics>
#include <QString>

namespace kv5 {
namespace {

// The average over the Latin letters, the way the units were first defined; a font's own
// average width varies too much between families to keep the proportions.
int AverageLetterWidth(const QFontMetrics& metrics) {
    static const QString kLetters =
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    const int width = (metrics.horizontalAdvance(kLetters) / 26 + 1) / 2;
    return width > 0 ? width : 6;
}

}  // namespace

DialogUnits::DialogUnits(const QFont& font) {
    const QFontMetrics metrics(font);
    baseX_ = AverageLetterWidth(metrics);
    baseY_ = metrics.height() > 0 ? metrics.height() : 13;
}

int DialogUnits::X(int units) const {
    return (units * baseX_ + 2) / 4;
}

int DialogUnits::Y(int units) const {
    return (units * baseY_ + 4) / 8;
}

}  // namespace kv5
