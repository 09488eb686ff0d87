#pragma once

#include <QString>

// Text from the proxy's log and the staff list made safe for the program's
// outputs. The log is written by whoever uses the network: a site or a name
// may hold control bytes, markup or a spreadsheet formula.
namespace OutputText {

// Text for one tab-separated cell: backslash, tab, line feed and carriage
// return as \\, \t, \n and \r; every other control character (below U+0020,
// U+007F and U+0080 to U+009F) as \xHH with its code point, so that a cell
// is one line and nothing reaches a terminal as a control sequence.
QString tsvEscaped(const QString& text);

// Text that XML 1.0 can hold: control characters other than tab, line feed
// and carriage return, lone surrogates and U+FFFE/U+FFFF are replaced by
// U+FFFD. (Markup characters are the caller's to escape.)
QString xmlSafe(const QString& text);

// Whether a spreadsheet would read the text as a formula when it opens the
// file: it begins with '=', '+', '-', '@', a tab or a carriage return.
bool looksLikeFormula(const QString& text);

// The text a spreadsheet reads as the same text: a formula-like text gets a
// leading apostrophe, which spreadsheets take as "this cell is text".
QString spreadsheetText(const QString& text);

} // namespace OutputText
