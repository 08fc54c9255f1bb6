#pragma once

#include "OptionTable.h"

#include <limits>

// How vardello-dump reads its command line: its own options, and rosters to load or follow (a
// single dump takes one; DumpCommandLine names a second one too many). The front reads the line
// with this as the full program does, so that both see the same options and arguments.
inline constexpr commandline::ProgramSpec kDumpProgram{.name = "vardello-dump",
                                                       .program = commandline::Dump,
                                                       .minArguments = 1,
                                                       .maxArguments = std::numeric_limits<int>::max()};
