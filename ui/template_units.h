#pragma once

#include <QSize>

class QWidget;

namespace kv5 {

// The windows were first laid out in dialog units of an 8-point font. Minimum sizes taken
// from those layouts are turned into pixels of the font the widget really has, so that the
// proportions hold under any font, scale or screen density.
class TemplateUnits {
public:
    explicit TemplateUnits(const QWidget* widget);

    int X(int units) const;
    int Y(int units) const;
    QSize Size(int width, int height) const { return {X(width), Y(height)}; }

private:
    double unitX_;
    double unitY_;
};

}  // namespace kv5
