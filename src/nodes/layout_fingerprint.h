#pragma once

#include <string>

// The SHA-256 of the layout file's bytes as 64 lower-case hex digits: what
// the first line of a vantrel-layout node table names. Empty when the
// layout is not a regular file (standard input, a pipe): its bytes are gone
// once read, and such a table is taken without the check. A file that
// cannot be read again ends the run with "LAYOUT: cannot read the file:
// REASON.".
std::string layoutFingerprint(const char* layoutPath);

// The same without ending the run, for another thread: false when the file
// cannot be read (`error` is then errno's value), else the digest (or
// empty, as above) in `digest`.
bool tryLayoutFingerprint(const char* layoutPath, std::string& digest, int& error);
