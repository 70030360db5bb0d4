#pragma once

#include <string_view>

// Warnings: a run goes on, but the user should know that a word was not
// taken as typed. They go to standard error, one line each after
// "vantrel: warning: ", never to standard output, which carries the
// failure messages alone. -quiet turns them off (the command line holds
// its warnings back until the scan has seen every word).
//
// Tests install another handler that records the lines.

using WarningHandler = void (*)(std::string_view text);  // text without prefix or line break

// Prints "vantrel: warning: TEXT\n" on standard error.
void standardErrorWarningHandler(std::string_view text);

// Replaces the handler; returns the previous one. The default is
// standardErrorWarningHandler.
WarningHandler setWarningHandler(WarningHandler handler);

void warn(std::string_view text);
