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
