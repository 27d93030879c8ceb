#pragma once

#include <QFont>
#include <QSize>

namespace kv5 {

// The windows were laid out in dialog units, which scale with the dialog's font: a quarter
// of the font's average character width across and an eighth of its height down. Measuring
// in them keeps the windows' proportions under any font and any screen scale.
class DialogUnits {
public:
    explicit DialogUnits(const QFont& font);

    int X(int units) const;
    int Y(int units) const;
    QSize Size(int width, int height) const { return {X(width), Y(height)}; }

private:
    int baseX_;
    int baseY_;
};

}  // namespace kv5
