#pragma once

#include <string>
#include <string_view>

// Every way a run can end early goes through here: a refused command line or
// input, a file that cannot be opened or written, a failed allocation, and
// the informational exits of --help and --version.
//
// The program ends the process where the problem is met: the message is
// printed on standard output and the process exits with the given status.
// Tests and fuzz targets install another handler (one that throws, say), so
// that every one of these paths can be exercised inside one process.

using RunEndHandler = void (*)(int status, std::string_view message);

// Prints `message` (which carries its own line break) and exits with `status`.
// A message with status 0 (the text of --help or --version) must reach
// standard output: a failed write or close of it prints
// "vantrel: write error: REASON" on standard error and exits with status 1.
void exitProcessHandler(int status, std::string_view message);

// Replaces the handler; returns the previous one. The default is
// exitProcessHandler.
RunEndHandler setRunEndHandler(RunEndHandler handler);

// Ends the run. The handler must not return; if it does, the process aborts.
[[noreturn]] void endRun(int status, std::string_view message);

// A failure: `message` on standard output (see setFailuresToStandardError)
// and exit status 1.
[[noreturn]] inline void failRun(std::string_view message) { endRun(1, message); }

// A line (with its line break) that a failure prints on standard error after
// its message on standard output, such as where to find help; empty, the
// default, for none; the text must outlive the run (a literal, say). The
// message itself stays as it is, alone on standard
// output. Handlers other than exitProcessHandler may read it.
void setFailureHint(std::string_view hint);
std::string_view failureHint();

// The reason of the failure about to be reported, a line of its own (with
// its line break) such as "vantrel: x.html: No such file or directory\n",
// that exitProcessHandler prints on standard error after the message, with
// or without -quiet: the message stays word for word what scripts match,
// and the reason tells the user what went wrong. Set just before the
// failure; empty for none.
void setFailureReason(std::string reason);
const std::string& failureReason();
// The line for `error` (an errno value) about `name` as messages show it:
// "vantrel: NAME: STRERROR\n", or empty for no error (0).
std::string failureReasonFor(std::string_view name, int error);

// Where failure messages go: standard output by default; standard error
// when the run's output is standard output itself (-out -), so that no
// message lands among the output's bytes.
void setFailuresToStandardError(bool toStandardError);

// A failed allocation: exit status 1 and nothing printed.
[[noreturn]] inline void failOutOfMemory() { endRun(1, {}); }
