#pragma once

#include "ChildProcess.h"

#include <string>
#include <vector>

namespace dumptests {

using testsupport::ProgramRun;

// vardello-dump with `args`, run as a user runs it; with `stdoutFile`, its
// standard output goes to that file instead of being caught.
inline ProgramRun runDump(const std::vector<std::string>& args, const char* stdoutFile = nullptr)
{
    testsupport::ProgramOptions options;
    if (stdoutFile)
        options.stdoutFile = stdoutFile;
    return testsupport::runProgram(VARDELLO_DUMP, args, options);
}

// vardello-dump with `args` and its standard input read from `stdinFile`, as `< FILE` gives it.
inline ProgramRun runDumpOn(const std::string& stdinFile, const std::vector<std::string>& args)
{
    testsupport::ProgramOptions options;
    options.stdinFile = stdinFile;
    return testsupport::runProgram(VARDELLO_DUMP, args, options);
}

} // namespace dumptests
