#pragma once

#include <cstdio>
#include <string>

// The two options every program of the package answers before anything
// else, so before a window or a display is needed: "--help" prints the
// program's usage, "--version" its name, the package version and the
// licence, both on standard output.
enum class StandardOption { None, Help, Version };

// The first "--help" or "--version" among the arguments after the program
// name; arguments after a "--" are operands and are not looked at.
StandardOption standardOption(int argc, const char* const* argv);

// The package version the build was made for, such as "0.1.0".
const char* packageVersion();

// The package's licence as its SPDX identifier: "GPL-3.0-or-later".
const char* packageLicence();

// The licence as the programs state it, in Russian, each line ended: its
// name with the identifier and where its text is, then that the program is
// free and comes without warranty.
std::string licenceText();

// "PROGRAM VERSION" and a line end, then licenceText().
std::string versionText(const char* program);

// Writes the answer to a standard option among the arguments on out and
// returns true; the program then ends with status 0. Returns false and
// writes nothing when there is none.
bool answerStandardOption(int argc, const char* const* argv, const char* program, const char* usage,
                          std::FILE* out);
