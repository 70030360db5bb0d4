#pragma once

// One conversion, from the argument words to the written world: scan the
// command line, load the layout, fit it, write the scene.
// Returns the exit status of a completed run, 0; every failure ends the run
// where it is met.
int runVantrel(int wordCount, const char* const* words);
