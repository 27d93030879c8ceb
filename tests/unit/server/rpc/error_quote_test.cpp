/*
 * Checks how ErrorQuote::Of quotes a text: up to 64 characters stay whole, and a longer text is
 * cut there, with an ellipsis and its full length added. Characters are counted as code points,
 * not as UTF-16 units.
 */
#include <gtest/gtest.h>

#include <QString>

#include "error_quote.h"

namespace kv5 {
namespace {

QString As(int count, char c) {
    return QString(count, QChar::fromLatin1(c));
}

// U+1D11E, two UTF-16 units: where a cut by units would split it.
const QString kClef = QString::fromUtf8("\xF0\x9D\x84\x9E");

TEST(ErrorQuoteTest, ShortTextsWholeLongOnesAPrefixAndTheirLength) {
    struct Case {
        const char* name;
        QString text;
        QString quoted;
    };
    // 63 letters and one clef are 65 units but 64 characters, so nothing is cut. A second clef
    // makes 67 units and 65 characters, so the text ends after the first clef.
    const Case cases[] = {
        {"empty", QString(), QStringLiteral("\"\"")},
        {"a program id", QStringLiteral("Excel.Sheet"), QStringLiteral("\"Excel.Sheet\"")},
        {"exactly the bound", As(64, 'a'), '"' + As(64, 'a') + '"'},
        {"one over", As(65, 'a'), '"' + As(64, 'a') + QStringLiteral("…\" (65 characters)")},
        {"a pair counts as one character", As(63, 'a') + kClef, '"' + As(63, 'a') + kClef + '"'},
        {"a pair just past the bound", As(64, 'a') + kClef,
         '"' + As(64, 'a') + QStringLiteral("…\" (65 characters)")},
        {"a pair at the bound is kept whole", As(63, 'a') + kClef + kClef,
         '"' + As(63, 'a') + kClef + QStringLiteral("…\" (65 characters)")},
        {"a lone surrogate is one character", As(64, 'a') + kClef.front() + QStringLiteral("b"),
         '"' + As(64, 'a') + QStringLiteral("…\" (66 characters)")},
        {"a megabyte", As(1 << 20, 'x'),
         '"' + As(64, 'x') + QStringLiteral("…\" (1048576 characters)")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ErrorQuote::Of(c.text), c.quoted);
    }
}

}  // namespace
}  // namespace kv5
