#include "error_quote.h"

namespace kv5 {

namespace {

// UTF-16 units of the character that starts at `at`: 2 for a whole surrogate pair.
qsizetype UnitsAt(QStringView text, qsizetype at) {
    const bool pair =
        text[at].isHighSurrogate() && at + 1 < text.size() && text[at + 1].isLowSurrogate();
    return pair ? 2 : 1;
}

}  // namespace

QString ErrorQuote::Of(QStringView text) {
    qsizetype characters = 0;
    qsizetype cut = 0;  // UTF-16 units of the first kMaxCharacters characters
    for (qsizetype at = 0; at < text.size(); at += UnitsAt(text, at)) {
        if (characters == kMaxCharacters) {
            cut = at;
        }
        ++characters;
    }
    QString quoted = QStringLiteral("\"");
    if (characters <= kMaxCharacters) {
        quoted += text;
        quoted += u'"';
        return quoted;
    }
    quoted += text.first(cut);
    quoted += QStringLiteral("…\" (%1 characters)").arg(characters);
    return quoted;
}

}  // namespace kv5
