"""The program's version; CMake checks that it is the project's."""
VERSION = "1.0.0"
