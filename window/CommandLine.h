#pragma once

#include "Alerts.h"

#include <QString>
#include <QStringList>

#include <QByteArray>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QProcessEnvironment;

// What the program's arguments ask for.
struct CommandLine {
    enum class Action { Run, Help, Version, Error };
    Action action = Action::Run;
    // The roster to show at start, a file name or an address, as typed; without it the box keeps its
    // preset name and nothing loads.
    std::optional<QString> file;
    // How the program ends for every action but Run, and what it prints first:
    // on standard output for Help and Version, on standard error for Error.
    int exitCode = 0;
    QString text;
    // --watch: the window follows the file from the start, as Ctrl+L does.
    bool watch = false;
    // --interval: how often the live view asks again for a roster on the web, in seconds.
    int interval = 5;
    // --notify NAME, each time given: players the live view tells the desktop about, as the
    // list's "Upozornit, až se připojí" does. Nothing is stored, so the command line is the way
    // to start with them.
    QStringList notify = {};
    // The other alerts: counts, a server down, quiet hours, and the --notify names that are
    // globs or to be matched without regard to case (those have no bell in the list).
    follow::AlertRules alerts = {};
    // --history FILE: the history window on that recording instead of the main window, as bytes.
    std::optional<std::string> history = {};
    // --record FILE: the recording the live session's loads go into, the name's bytes as given.
    std::optional<QByteArray> record = {};
    // The file as the bytes it was given in, which a name that isn't valid UTF-8 needs to open.
    QByteArray fileBytes = {};
    // The text as printed, where it quotes an argument in bytes that aren't valid UTF-8 and so
    // would not come back out of `text` as given; empty where `text` says it all.
    QByteArray textBytes = {};
};

// Reads the arguments, the program's own name first. The toolkit's options
// (-platform, -style, ...) must be gone already: they read as unknown here.
[[nodiscard]] CommandLine parseCommandLine(const std::vector<std::string>& arguments);
// The same, for arguments as text.
[[nodiscard]] CommandLine parseCommandLine(const QStringList& arguments);

// The arguments without the toolkit's own options and their values, for
// reading the command line before the toolkit has started and taken them.
[[nodiscard]] QStringList withoutToolkitOptions(const QStringList& arguments);
// The same, from main's arguments, each kept as the bytes it was given in.
[[nodiscard]] std::vector<std::string> argumentsWithoutToolkitOptions(int argc, char** argv);

// Prints the text where it belongs and returns the exit status.
[[nodiscard]] int finish(const CommandLine& command);

// Whether an X server answers on a display named as DISPLAY names it.
using XDisplayAnswers = std::function<bool(const QString& display)>;

// The line that says why the window can't open: nothing names a display
// (no X or Wayland display in the environment, no platform chosen by
// QT_QPA_PLATFORM or -platform), or the X display that would be used does not
// answer. The toolkit would abort with a message of its own on either.
[[nodiscard]] std::optional<QString>
missingDisplay(const QStringList& arguments, const QProcessEnvironment& environment, const XDisplayAnswers& xAnswers);

// What the program answers before its toolkit starts, from its command line
// (read without the toolkit's options) and all its arguments: the help, the
// version, a usage error (exit 2), with a display or without one, and where
// there is no display to open the window on, the missing display (exit 1).
// Nothing when the toolkit may start.
[[nodiscard]] std::optional<CommandLine> answerBeforeToolkit(const CommandLine& command,
                                                             const QStringList& arguments,
                                                             const QProcessEnvironment& environment,
                                                             const XDisplayAnswers& xAnswers);
// The same, reading the command line from `arguments` first.
[[nodiscard]] std::optional<CommandLine> answerBeforeToolkit(const QStringList& arguments,
                                                             const QProcessEnvironment& environment,
                                                             const XDisplayAnswers& xAnswers);
