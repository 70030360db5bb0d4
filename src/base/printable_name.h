#pragma once

#include <string>
#include <string_view>

// A name from outside (a file name, a word of a file) as a message shows
// it. Every message is one line, and a name may hold any byte but '/' and
// the zero byte: a newline in it would break the line, an escape sequence
// would drive the terminal, a right-to-left override would turn the rest of
// the line around. So: a backslash is doubled (the escapes stay
// unambiguous); \n, \t and \r are shown by name; the other control
// characters (C0, DEL and the C1 range U+0080..U+009F) and every byte that
// is not part of a well-formed UTF-8 character as \xNN; the invisible
// characters that reorder, hide or break text (bidirectional controls,
// line and paragraph separators, zero-width characters, the byte order
// mark) as \uNNNN; every other character as it is. vantrel-layout shows
// names by the same rule (tools/vantrel_layout/text.py); both are held to
// the one table of cases in tests/escaping/cases.tsv.
std::string printableName(std::string_view name);

// The names of the standard streams: "-" as -in and -out take it, shown as
// "standard input" and "standard output"; any other name as printableName
// shows it. Only the command line gives "-" (a file of that name is "./-").
inline constexpr std::string_view kStandardStreamName = "-";
std::string printableInputName(std::string_view name);
std::string printableOutputName(std::string_view name);
