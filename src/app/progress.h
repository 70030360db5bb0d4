#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// A progress line on standard error while a long run writes its output:
// the bytes written, of the size known or estimated beforehand, the rate and
// the time left, redrawn in place at most four times a second:
//
//   vantrel: g.stl: 4.2 GB of ~16.2 GB (26%), 850 MB/s, 14 s left
//
// Only when standard error is a terminal and the writing has taken over
// about two seconds: short runs, pipes and log files never see it. The
// output file reports its bytes through setWriteObserver
// (output/output_file.h); nothing here knows a format's layout.
//
// The line is cleared when the writing ends, and also before a failure's
// message, so that the message stands on a line of its own.

// The output's size is estimated beforehand by its format's row
// (WorldFormat::estimatedBytes, scene/world_format.h).

// Starts watching the writing of `outputName`, of about `expectedBytes`.
// Does nothing when `quiet` or when standard error is not a terminal.
void startProgress(std::string_view outputName, uint64_t expectedBytes, bool quiet);

// Clears the line, if one is shown, and stops watching.
void endProgress();

// The text of the line (without "\r" and the clearing), for tests. The name
// is shown as messages show it: control characters escaped, "-" as
// "standard output".
std::string progressLine(std::string_view outputName, uint64_t written, uint64_t expected,
                         double seconds);
