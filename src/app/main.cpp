/*
 * Hands runVantrel all the words, program name included; its result is the exit status.
 */
#include "app/run.h"

int main(int argc, char** argv) { return runVantrel(argc, argv); }
