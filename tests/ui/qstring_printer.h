#pragma once

#include <QString>

#include <ostream>

// A failed comparison of window texts shows the texts, not their bytes.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}
