/*
 * Builds the one line that tells of a failed load. The kind of failure is turned into a few lead
 * words, these are joined with the cause unless one already says the other, and the result is
 * spelled out between the program's name and a line break.
 */
#include "FailureLine.h"

#include "Escaping.h"

namespace {

// The words that a cause of this kind leaves unsaid; empty where the cause says it all.
std::string_view leadOf(roster::LoadFailure kind)
{
    using roster::LoadFailure;
    // No default label, so a compiler that warns of unhandled enumerators can point at a kind
    // added later.
    switch (kind) {
    case LoadFailure::NoRoot:
    case LoadFailure::NoPlayers:
        return "not a roster";
    case LoadFailure::TooLarge:
        return "too large to load";
    case LoadFailure::NoFileName:
        return "no file name";
    case LoadFailure::NotFound:
        return "no such file";
    case LoadFailure::PermissionDenied:
        return "permission denied";
    case LoadFailure::NotARegularFile:
        return "not a regular file";
    case LoadFailure::NotWellFormed:
        return "not well-formed XML";
    case LoadFailure::Other:
    case LoadFailure::CannotOpen:
    case LoadFailure::ReadFailed:
    case LoadFailure::ChangedWhileRead:
    case LoadFailure::NoPlayer:
    case LoadFailure::NotText:
    case LoadFailure::NotAnInteger:
    case LoadFailure::NotAPlayer:
    case LoadFailure::KeepsChanging:
    case LoadFailure::NoSuchHost:
    case LoadFailure::Refused:
    case LoadFailure::Tls:
    case LoadFailure::HttpStatus:
    case LoadFailure::Redirect:
    case LoadFailure::TimedOut:
    case LoadFailure::FetchFailed:
        break;
    }
    return {};
}

} // namespace

std::string failureWhy(std::optional<roster::LoadFailure> kind, std::string_view cause)
{
    const std::string_view lead = kind ? leadOf(*kind) : std::string_view();
    // NotFound with "no such file or directory" keeps the cause, with "no such" it takes the lead,
    // and with "disk gone" it becomes "no such file: disk gone".
    std::string why;
    // A cause that begins with its kind's words, or is a shorter form of them, is not told them twice.
    if (lead.empty() || cause.starts_with(lead))
        why = cause;
    else if (cause.empty() || lead.starts_with(cause))
        why = lead;
    else
        why.append(lead).append(": ").append(cause);
    // Reached with an empty cause and a kind that has no lead words, or no kind at all.
    if (why.empty())
        why = "the load failed";
    return why;
}

std::string failureLine(std::string_view name, std::optional<roster::LoadFailure> kind, std::string_view cause,
                        std::string_view program)
{
    // The program's name goes in as it is; only the name and the reason are spelled out.
    std::string line(program);
    line.append(": ");
    output::appendSpelledOut(line, name);
    line.append(": ");
    output::appendSpelledOut(line, failureWhy(kind, cause));
    line += '\n';
    return line;
}
