/*
 * Loads the roster from standard input, prints a load or the version, and turns the way that ended
 * into the exit status. Both printers finish by closing standard output, and an error found by
 * then outranks the load's own status, so nothing more can be printed there after them.
 */
#include "SingleLoad.h"

#include "DumpView.h"
#include "ExitStatus.h"
#include "FailureLine.h"
#include "InputBytes.h"
#include "LoadError.h"
#include "OptionTable.h"
#include "RosterReader.h"
#include "Version.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

roster::LoadResult loadStandardInput()
{
    const InputBytes input = InputBytes::readAll(STDIN_FILENO);
    // Only bytes read to the end are parsed; a part could otherwise pass for a whole roster.
    if (input.error == 0 && !input.tooLarge)
        return roster::RosterReader().loadBytes(input.bytes);
    if (input.tooLarge)
        return roster::RosterReader::failed(roster::LoadError(
            "more than " + std::to_string(InputBytes::kLimit >> 20) + " MiB", roster::LoadFailure::TooLarge));
    return roster::RosterReader::failed(
        roster::LoadError(std::string("cannot read: ") + std::strerror(input.error), roster::LoadFailure::ReadFailed));
}

int printLoad(const roster::LoadResult& load, std::string_view name, bool json)
{
    if (load.failed())
        std::fputs(failureLine(name, load.failureKind(), load.failureCause()).c_str(), stderr);
    DumpView view(json ? DumpView::Format::Json : DumpView::Format::Text, stdout);
    view.print(load);
    view.finish();
    if (const int error = closeStandardOutput(view.writeError()); error != 0)
        return outputLost(error);
    return exitWith(view.failureShown() ? ExitStatus::FailureShown : ExitStatus::Loaded);
}

int printVersion()
{
    if (const int error = printAll(commandline::versionText("vardello-dump", kVardelloVersion)); error != 0)
        return outputLost(error);
    return exitWith(ExitStatus::Loaded);
}

int closeStandardOutput(int earlier)
{
    // Cleared so that a failure that sets no errno is told as EIO, not as some older error.
    errno = 0;
    const bool flushed = std::fflush(stdout) == 0 && !std::ferror(stdout);
    int error = earlier != 0 ? earlier : flushed ? 0 : errno != 0 ? errno : EIO;
    errno = 0;
    // Closed even after an error, but the first error is the one told: closing adds its own only
    // when there was none.
    if (std::fclose(stdout) != 0 && error == 0)
        error = errno != 0 ? errno : EIO;
    return error;
}

int printAll(const std::string& text)
{
    errno = 0;
    // A short text may get no further than the stream's buffer here; closing then finds the
    // failure.
    if (std::fputs(text.c_str(), stdout) == EOF)
        return closeStandardOutput(errno != 0 ? errno : EIO);
    return closeStandardOutput(0);
}

int outputLost(int error)
{
    // A dump that didn't reach its reader must not look like a good load.
    std::string line = "vardello-dump: cannot write the output";
    if (error != 0)
        line.append(": ").append(std::strerror(error));
    line += '\n';
    std::fputs(line.c_str(), stderr);
    return exitWith(ExitStatus::OutputLost);
}
