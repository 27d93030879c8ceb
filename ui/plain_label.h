#pragma once

#include <QLabel>
#include <QString>

namespace kv5 {

// A label that shows its text as it is (a name from a client or a device is never read as
// markup), wrapped to its width when asked.
inline QLabel* PlainLabel(const QString& text, QWidget* parent, bool wrap) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(wrap);
    return label;
}

}  // namespace kv5
