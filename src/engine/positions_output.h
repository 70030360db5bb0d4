#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Writes the positions file (engine_formats.h): the magic, the node count,
// then x, y, z for every node.
//
// `path` "-" is standard output, written as it goes. Any other name is
// written to a new temporary file beside it (".NAME.vantrel-engine-XXXXXX"),
// which takes the old file's permission bits (0666 less the umask for a new
// one) and is renamed over the name once complete and forced to the disk; an
// old file is untouched until then. A failure, or a signal that ends the
// process meanwhile, removes the temporary file. False with `error` set
// (one line) on failure.
bool writePositions(const std::string& path, const std::vector<double>& xyz, uint32_t nodeCount,
                    std::string& error);

// Writes the communities file the same way (little-endian): 8 bytes
// "VTCOMMS1", u32 node count, u32 community count, then each node's
// community (0 .. count - 1) as u32.
bool writeCommunities(const std::string& path, const std::vector<uint32_t>& membership,
                      uint32_t count, std::string& error);

// Catches the ending signals (SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGQUIT) so
// that a temporary file is removed before the process ends by them. Called
// once, early.
void removeTemporaryOnSignals();
