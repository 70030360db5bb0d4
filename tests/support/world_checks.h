#pragma once

// Checks of a written VRML world from its text alone, for the end-to-end
// tests and the whole-run fuzz target.

#include <string>
#include <string_view>

// "" when `world` has the shape of every world, else the first fault: it
// starts with the VRML 2.0 header line and ends with a blank line and the
// end-of-file comment; braces and brackets nest and balance; every word of a
// line outside comments and quoted texts that starts like a number is a
// plain fixed-point number; and no word anywhere is a not-a-number or an
// infinity ("nan", "inf", "-inf", ...).
std::string vrmlWorldFault(std::string_view world);
