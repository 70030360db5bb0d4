#pragma once

#include <string>
#include <string_view>

// A file name as a message shows it. Every message is one line, and a name
// may hold any byte but '/' and the zero byte: a newline in it would break
// the line, an escape sequence would drive the terminal. So control
// characters are shown escaped, as C writes them: \n, \t and \r by name,
// the others (\x01, \x1b, \x7f...) in hexadecimal. Every other byte (a
// backslash, a space, UTF-8) is shown as it is.
std::string printableName(std::string_view name);

// The names of the standard streams: "-" as -in and -out take it, shown as
// "standard input" and "standard output"; any other name as printableName
// shows it. Only the command line gives "-" (a file of that name is "./-").
inline constexpr std::string_view kStandardStreamName = "-";
std::string printableInputName(std::string_view name);
std::string printableOutputName(std::string_view name);
