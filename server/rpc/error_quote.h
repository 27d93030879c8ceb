#pragma once

#include <QString>
#include <QStringView>

namespace kv5 {

// A client's own text (a program id, a method, member or parameter name) as a transport
// error quotes it. An error names what was wrong so that the programmer can find it, and a
// prefix does that as well as the whole; echoing the whole would let one request of a
// megabyte make an answer of a megabyte, or fill a log with it.
//
// Up to kMaxCharacters characters the text is quoted whole: "Excel.Sheet". A longer one
// keeps its first kMaxCharacters, then "…" and its length: "AAAA…" (1048576 characters).
// Characters are counted as Unicode characters, and a cut never splits a surrogate pair,
// so the quote is always valid text.
class ErrorQuote {
public:
    static constexpr qsizetype kMaxCharacters = 64;

    static QString Of(QStringView text);
};

}  // namespace kv5
