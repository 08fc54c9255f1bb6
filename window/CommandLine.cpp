/*
 * Turns the program's arguments into a CommandLine and settles what can be answered before the
 * toolkit starts. The toolkit's own options are taken out first, because the option parser works
 * on what is left; parseCommandLine then checks how the remaining options go together.
 * answerBeforeToolkit returns a command to print and exit with, or nothing when the window may
 * open, and finish() prints such a command and gives its exit status. Arguments travel as bytes
 * beside their decoded text, so that a name that doesn't decode cleanly isn't lost.
 */
#include "CommandLine.h"

#include "AlertOptions.h"
#include "CheckedOptions.h"
#include "OptionTable.h"
#include "RosterAddress.h"
#include "Version.h"

#include <QFile>
#include <QProcessEnvironment>

#include <algorithm>
#include <cstdio>
#include <span>

namespace {

// One argument at most, which is why parseCommandLine looks at the front of the argument list and
// no further.
constexpr commandline::ProgramSpec kProgram{.name = "vardello", .program = commandline::Window, .maxArguments = 1};

// The option list in the middle comes from the shared option table, so the help for an option is
// changed there and not in the text around it.
QString usage()
{
    QString text = QStringLiteral("usage: vardello [OPTION]... [FILE]\n"
                                  "Shows the roster FILE in the viewer's window: the server's details and one\n"
                                  "row per player. With FILE the file-name box starts with FILE and the window\n"
                                  "loads it as soon as it shows; without it the box holds vardello.xml and\n"
                                  "nothing loads until \"Načíst\" or F5 is pressed. FILE may also be the\n"
                                  "http:// or https:// address of a roster on the web.\n"
                                  "\n");
    text += QString::fromStdString(commandline::optionsHelp(commandline::Window));
    text += QStringLiteral("\n"
                           "Keys: F5 loads the file named in the box, Ctrl+O chooses a file and loads it,\n"
                           "Ctrl+L switches the live view (--watch) on and off, Ctrl+H shows its history.\n"
                           "The toolkit's own options (-platform NAME, -style NAME, ...) work as well.\n"
                           "With --history the main window stays hidden: the history window shows the\n"
                           "recording, a roster at a time, and closing it ends the program. Its\n"
                           "\"Exportovat…\" writes the range shown as CSV into a file chosen there.\n"
                           "The viewer only reads: it writes no file, unless --record names one: then\n"
                           "every load of the live view goes into that recording (see vardello-dump);\n"
                           "or unless an export is asked for.\n"
                           "\n"
                           "Exit status: 0 the window was closed, 1 no display to open it on, or the\n"
                           "recording can't be opened or read, 2 usage error, or another recorder is\n"
                           "writing the recording.\n");
    return text;
}

CommandLine usageError(const std::string& why)
{
    // The message may quote an argument that isn't valid text. On a UTF-8 system a lone byte 0xFF
    // decodes to U+FFFD, which encodes back as three other bytes; the comparison below notices
    // this and keeps the original bytes for finish() to write.
    const QByteArray bytes = QByteArray::fromStdString(commandline::usageErrorText(kProgram.name, why));
    CommandLine error{CommandLine::Action::Error, std::nullopt, commandline::kUsageErrorStatus,
                      QFile::decodeName(bytes)};
    // The dump prints an argument it quotes as it was given; so does the window.
    if (QFile::encodeName(error.text) != bytes)
        error.textBytes = bytes;
    return error;
}

// How many arguments, from `argument` on, the toolkit takes for one of its
// own options: none, the option alone, or the option and the value after it.
// These are the options QGuiApplication, QApplication and the X11 platform
// take as Qt 6 documents them; the toolkit reads each with one dash or two.
int toolkitTakes(const QString& argument, bool valueFollows)
{
    static const QStringList withValue{
        QStringLiteral("platform"),        QStringLiteral("platformpluginpath"),
        QStringLiteral("platformtheme"),   QStringLiteral("plugin"),
        QStringLiteral("qwindowgeometry"), QStringLiteral("qwindowicon"),
        QStringLiteral("qwindowtitle"),    QStringLiteral("session"),
        QStringLiteral("display"),         QStringLiteral("geometry"),
        QStringLiteral("style"),           QStringLiteral("stylesheet"),
    };
    static const QStringList alone{QStringLiteral("reverse"), QStringLiteral("widgetcount")};
    static const QStringList withJoinedValue{QStringLiteral("style"), QStringLiteral("stylesheet"),
                                             QStringLiteral("qmljsdebugger")};
    // A lone "-" and anything without a dash can't be a toolkit option, so it stays with the
    // program.
    if (argument.size() < 2 || !argument.startsWith(u'-'))
        return 0;
    const QString name = argument.mid(argument.startsWith(QLatin1String("--")) ? 2 : 1);
    // As the last argument such an option has no value to take, so it is left for the program's
    // own parser to deal with.
    if (withValue.contains(name))
        return valueFollows ? 2 : 0;
    if (alone.contains(name))
        return 1;
    // "-style=fusion" has its "=" at 5 in the name, and "style" is on the list, so it counts as
    // one argument. "-platform=xcb" gives "platform", which isn't on the list, and stays with the
    // program; so does "-=x", where nothing stands before the sign.
    const qsizetype equals = name.indexOf(u'=');
    return equals > 0 && withJoinedValue.contains(name.left(equals)) ? 1 : 0;
}

// Where the arguments that are the program's own stand: all but the toolkit's options and their values.
std::vector<qsizetype> programsOwn(const QStringList& arguments)
{
    // Positions are collected instead of strings, so that one caller can pick decoded arguments
    // and another the raw argv entries. For vardello -style fusion a.xml the result is 0 and 3.
    std::vector<qsizetype> own;
    // The program's name is kept, because parseCommandLine skips the first entry without looking
    // at it.
    if (!arguments.isEmpty())
        own.push_back(0);
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        // From "--" on, everything belongs to the program, the "--" included, so a roster file
        // called "-style" can still be named after it.
        if (arguments[i] == QLatin1String("--")) {
            for (; i < arguments.size(); ++i)
                own.push_back(i);
            break;
        }
        const int taken = toolkitTakes(arguments[i], i + 1 < arguments.size());
        if (taken == 0)
            own.push_back(i);
        else if (taken == 2)
            ++i; // the option's value
    }
    return own;
}

} // namespace

CommandLine parseCommandLine(const std::vector<std::string>& arguments)
{
    // The first entry is the program's name. The minimum keeps an empty vector legal: subspan(1)
    // on an empty span is undefined behaviour.
    const commandline::ParsedArguments parsed =
        commandline::parseArguments(kProgram, std::span(arguments).subspan(std::min<std::size_t>(1, arguments.size())),
                                    follow::checkedOptions());
    using Action = commandline::ParsedArguments::Action;
    switch (parsed.action) {
    case Action::UsageError:
        return usageError(parsed.error);
    case Action::Help:
        return {CommandLine::Action::Help, std::nullopt, 0, usage()};
    case Action::Version:
        return {CommandLine::Action::Version, std::nullopt, 0,
                QString::fromStdString(commandline::versionText(kProgram.name, kVardelloVersion))};
    case Action::Run:
        break;
    }
    CommandLine command;
    // A history command is complete on its own and returns here, before the roster options are
    // looked at. Options that make sense only for a roster are refused, not silently dropped.
    if (const auto history = parsed.last("history")) {
        // The recording's window has no roster to load, nor a live view to follow or notify from.
        if (!parsed.arguments.empty())
            return usageError("--history reads a recording, not the roster '" + parsed.arguments.front() + "'");
        for (const char* live : {"watch", "notify", "interval", "record"})
            if (parsed.isSet(live))
                return usageError("--" + std::string(live) + " is for a roster, not --history");
        command.history = history->front();
        return command;
    }
    if (!parsed.arguments.empty()) {
        // The name is kept twice: decoded in file, and in fileBytes exactly as it was given, since
        // decoding can't always be undone.
        const QByteArray given = QByteArray::fromStdString(parsed.arguments.front());
        const fetch::RosterAddress address = fetch::RosterAddress::ofName(given);
        if (address.kind == fetch::RosterAddress::Kind::Refused)
            return usageError(address.reason.toStdString());
        command.file = QFile::decodeName(given);
        command.fileBytes = given;
    }
    // Has to be set before the check of --record below, which depends on it.
    command.watch = parsed.isSet("watch");
    if (const auto record = parsed.last("record")) {
        if (!command.watch)
            return usageError("--record needs --watch: only a watch has loads to record");
        command.record = QByteArray::fromStdString(record->front());
    }
    if (const auto interval = parsed.last("interval"))
        command.interval = std::stoi(interval->front()); // checked by the table
    // Must run before the loop below, which reads ignoreCase from its result. The names it may
    // have filled in are cleared, and the loop sorts the --notify values afresh.
    command.alerts = follow::alertRules(parsed);
    // A plain name is a watched player, as the list's menu watches one, bell and all; a glob,
    // or a name whose case doesn't count, is a rule over the names.
    command.alerts.names.clear();
    for (const std::string& name : parsed.values("notify")) {
        const QString decoded = QFile::decodeName(QByteArray::fromStdString(name));
        const bool glob = decoded.contains(u'*') || decoded.contains(u'?') || decoded.contains(u'[') ||
                          decoded.contains(u'\\');
        if (glob || command.alerts.ignoreCase)
            command.alerts.names.push_back(decoded);
        else
            command.notify.push_back(decoded);
    }
    return command;
}

// Encodes the decoded arguments back to bytes for the overload above. Bytes already lost in
// decoding can't be recovered here; argumentsWithoutToolkitOptions keeps them.
CommandLine parseCommandLine(const QStringList& arguments)
{
    std::vector<std::string> bytes;
    for (const QString& argument : arguments)
        bytes.push_back(QFile::encodeName(argument).toStdString());
    return parseCommandLine(bytes);
}

QStringList withoutToolkitOptions(const QStringList& arguments)
{
    QStringList left;
    for (const qsizetype i : programsOwn(arguments))
        left.push_back(arguments[i]);
    return left;
}

// The decoded copies serve only to recognise the toolkit's options. The result is taken from argv
// at the same positions, so each argument kept has its original bytes.
std::vector<std::string> argumentsWithoutToolkitOptions(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.push_back(QFile::decodeName(argv[i]));
    std::vector<std::string> left;
    for (const qsizetype i : programsOwn(arguments))
        left.emplace_back(argv[i]);
    return left;
}

// Errors go to stderr, and help and version to stdout. textBytes wins over text when it is set, so
// a quoted argument comes out as it was typed. The status is returned, not acted on: ending the
// program is up to the caller.
int finish(const CommandLine& command)
{
    std::FILE* out = command.action == CommandLine::Action::Error ? stderr : stdout;
    const QByteArray text = command.textBytes.isEmpty() ? QFile::encodeName(command.text) : command.textBytes;
    std::fwrite(text.constData(), 1, static_cast<std::size_t>(text.size()), out);
    std::fflush(out);
    return command.exitCode;
}

// Gives the message to show when the window would need an X server and none answers, and nothing
// when the toolkit may go ahead. It needs the full argument list, toolkit options included.
std::optional<QString> missingDisplay(const QStringList& arguments, const QProcessEnvironment& environment,
                                      const XDisplayAnswers& xAnswers)
{
    // The toolkit takes -platform NAME and -display NAME, with one dash or two,
    // before QT_QPA_PLATFORM and DISPLAY.
    QString platform = environment.value(QStringLiteral("QT_QPA_PLATFORM"));
    QString x11 = environment.value(QStringLiteral("DISPLAY"));
    const auto isOption = [](const QString& argument, QLatin1String name) {
        return argument.startsWith(u'-') &&
               QStringView(argument).mid(argument.startsWith(QLatin1String("--")) ? 2 : 1) == name;
    };
    // The loop stops one short of the end, so an option always has a value after it. A later
    // option overwrites an earlier one.
    for (qsizetype i = 1; i + 1 < arguments.size(); ++i) {
        if (isOption(arguments[i], QLatin1String("platform")))
            platform = arguments[i + 1];
        else if (isOption(arguments[i], QLatin1String("display")))
            x11 = arguments[i + 1];
    }
    // A platform may carry options after ':' and fall back to others after ';'.
    const QString firstPlatform = platform.section(u';', 0, 0).section(u':', 0, 0);
    // Only xcb is checked further. "wayland;xcb" starts with "wayland" and passes here, as does
    // "offscreen"; "xcb;wayland" goes on to the X check, even though it names a fallback.
    if (!platform.isEmpty() && firstPlatform != QLatin1String("xcb"))
        return std::nullopt;
    // A Wayland session counts only when no platform was asked for; with xcb chosen it doesn't
    // help.
    if (platform.isEmpty() && !environment.value(QStringLiteral("WAYLAND_DISPLAY")).isEmpty())
        return std::nullopt;
    // xAnswers is asked last, and only with a display name that isn't empty.
    if (!x11.isEmpty() && xAnswers(x11))
        return std::nullopt;
    return QStringLiteral("vardello: no display to open the window on (no WAYLAND_DISPLAY, and no X server "
                          "answers on DISPLAY); start it from a desktop session, or on a virtual screen with "
                          "\"xvfb-run vardello FILE\"\n");
}

// An empty result means that the toolkit can start; otherwise the command returned is ready for
// finish().
std::optional<CommandLine> answerBeforeToolkit(const CommandLine& command, const QStringList& arguments,
                                               const QProcessEnvironment& environment,
                                               const XDisplayAnswers& xAnswers)
{
    // A usage error is said before the toolkit starts, display or not, so that no line of the
    // toolkit's comes before it.
    if (command.action != CommandLine::Action::Run)
        return command;
    const std::optional<QString> missing = missingDisplay(arguments, environment, xAnswers);
    if (!missing)
        return std::nullopt;
    // Status 1, to keep a missing display apart from a usage error.
    return CommandLine{CommandLine::Action::Error, std::nullopt, 1, *missing};
}

std::optional<CommandLine> answerBeforeToolkit(const QStringList& arguments, const QProcessEnvironment& environment,
                                               const XDisplayAnswers& xAnswers)
{
    // The stripped list is for parsing only. The full one is passed on as well, because
    // missingDisplay looks in it for -platform and -display.
    return answerBeforeToolkit(parseCommandLine(withoutToolkitOptions(arguments)), arguments, environment, xAnswers);
}
