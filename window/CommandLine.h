#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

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
};

// Reads the arguments, the program's own name first. The toolkit's options
// (-platform, -style, ...) must be gone already: they read as unknown here.
[[nodiscard]] CommandLine parseCommandLine(const QStringList& arguments);

// The arguments without the toolkit's own options and their values, for
// reading the command line before the toolkit has started and taken them.
[[nodiscard]] QStringList withoutToolkitOptions(const QStringList& arguments);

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

// What the program answers before its toolkit starts, from all its arguments:
// the help, the version, and where there is no display to open the window on,
// a usage error (exit 2) or the missing display (exit 1). Nothing when the
// toolkit may start; the arguments are read again once it has taken its own.
[[nodiscard]] std::optional<CommandLine> answerBeforeToolkit(const QStringList& arguments,
                                                             const QProcessEnvironment& environment,
                                                             const XDisplayAnswers& xAnswers);
