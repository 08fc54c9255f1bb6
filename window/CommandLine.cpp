#include "CommandLine.h"

#include "RosterAddress.h"
#include "Version.h"

#include <QCommandLineParser>
#include <QProcessEnvironment>

#include <cstdio>
#include <vector>

namespace {

// Each option the program takes, with the line the usage shows for it.
struct OptionLine {
    QCommandLineOption option;
    const char* usage;
};

const std::vector<OptionLine>& optionLines()
{
    static const std::vector<OptionLine> lines{
        {QCommandLineOption(QStringList{QStringLiteral("h"), QStringLiteral("help")}),
         "  -h, --help     print this help and exit\n"},
        {QCommandLineOption(QStringLiteral("interval"), {}, QStringLiteral("SECONDS")),
         "      --interval SECONDS\n"
         "                 how often the live view asks again for a roster on the web\n"
         "                 (default 5, at least 1)\n"},
        {QCommandLineOption(QStringLiteral("notify"), QString(), QStringLiteral("NAME")),
         "      --notify NAME\n"
         "                 while live, tell the desktop when the player NAME joins or leaves;\n"
         "                 give it once for each player\n"},
        {QCommandLineOption(QStringLiteral("version")), "      --version  print the version and exit\n"},
        {QCommandLineOption(QStringLiteral("watch")),
         "      --watch    follow FILE: load it again whenever it changes (as Ctrl+L does)\n"},
    };
    return lines;
}

QString usage()
{
    QString text = QStringLiteral("usage: vardello [OPTION]... [FILE]\n"
                                  "Shows the roster FILE in the viewer's window: the server's details and one\n"
                                  "row per player. With FILE the file-name box starts with FILE and the window\n"
                                  "loads it as soon as it shows; without it the box holds vardello.xml and\n"
                                  "nothing loads until \"Načíst\" or F5 is pressed. FILE may also be the\n"
                                  "http:// or https:// address of a roster on the web.\n"
                                  "\n");
    for (const OptionLine& line : optionLines())
        text += QString::fromUtf8(line.usage);
    text += QStringLiteral("\n"
                           "Keys: F5 loads the file named in the box, Ctrl+O chooses a file and loads it,\n"
                           "Ctrl+L switches the live view (--watch) on and off, Ctrl+H shows its history.\n"
                           "The toolkit's own options (-platform NAME, -style NAME, ...) work as well.\n"
                           "The viewer only reads: it writes no file.\n"
                           "\n"
                           "Exit status: 0 the window was closed, 1 no display to open it on,\n"
                           "2 usage error.\n");
    return text;
}

CommandLine usageError(const QString& why)
{
    return {CommandLine::Action::Error, std::nullopt, 2,
            QStringLiteral("vardello: %1\nTry 'vardello --help'.\n").arg(why)};
}

QString spelled(const QString& optionName)
{
    // The parser hands names back without their dashes.
    return (optionName.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + optionName;
}

// The parser's other complaints are a value given to an option that takes none
// and an option without the value it takes; they are said here in the words of
// the unknown option's line.
QString whatIsWrong(const QCommandLineParser& parser, const QStringList& arguments)
{
    if (const QStringList unknown = parser.unknownOptionNames(); !unknown.isEmpty())
        return QStringLiteral("unknown option '%1'").arg(spelled(unknown.front()));
    for (const QString& argument : arguments.mid(1)) {
        if (argument == QLatin1String("--"))
            break;
        if (argument.startsWith(QLatin1String("--")) && argument.contains(u'=') &&
            !argument.startsWith(QLatin1String("--interval=")))
            return QStringLiteral("option '%1' takes no value").arg(argument.left(argument.indexOf(u'=')));
    }
    // "Missing value after '--interval'."
    if (const QString text = parser.errorText(); text.startsWith(QLatin1String("Missing value after"))) {
        const qsizetype open = text.indexOf(u'\'');
        return QStringLiteral("option '%1' needs a value").arg(text.mid(open + 1, text.lastIndexOf(u'\'') - open - 1));
    }
    return parser.errorText();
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
    if (argument.size() < 2 || !argument.startsWith(u'-'))
        return 0;
    const QString name = argument.mid(argument.startsWith(QLatin1String("--")) ? 2 : 1);
    if (withValue.contains(name))
        return valueFollows ? 2 : 0;
    if (alone.contains(name))
        return 1;
    const qsizetype equals = name.indexOf(u'=');
    return equals > 0 && withJoinedValue.contains(name.left(equals)) ? 1 : 0;
}

} // namespace

CommandLine parseCommandLine(const QStringList& arguments)
{
    QCommandLineParser parser;
    for (const OptionLine& line : optionLines())
        parser.addOption(line.option);
    if (!parser.parse(arguments))
        return usageError(whatIsWrong(parser, arguments));
    if (parser.isSet(QStringLiteral("help")))
        return {CommandLine::Action::Help, std::nullopt, 0, usage()};
    if (parser.isSet(QStringLiteral("version")))
        return {CommandLine::Action::Version, std::nullopt, 0,
                QStringLiteral("vardello ") + QString::fromUtf8(kVardelloVersion) + u'\n'};

    const QStringList files = parser.positionalArguments();
    if (files.size() > 1)
        return usageError(QStringLiteral("extra argument '%1'").arg(files[1]));
    CommandLine command;
    if (!files.isEmpty()) {
        const fetch::RosterAddress address = fetch::RosterAddress::parse(files.front());
        if (address.kind == fetch::RosterAddress::Kind::Refused)
            return usageError(address.reason);
        command.file = files.front();
    }
    command.watch = parser.isSet(QStringLiteral("watch"));
    if (parser.isSet(QStringLiteral("interval"))) {
        bool number = false;
        command.interval = parser.value(QStringLiteral("interval")).toInt(&number);
        if (!number || command.interval < 1)
            return usageError(QStringLiteral("--interval takes a whole number of seconds, at least 1"));
    }
    command.notify = parser.values(QStringLiteral("notify"));
    return command;
}

QStringList withoutToolkitOptions(const QStringList& arguments)
{
    QStringList left = arguments.mid(0, 1);
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        if (arguments[i] == QLatin1String("--")) {
            left.append(arguments.mid(i));
            break;
        }
        const int taken = toolkitTakes(arguments[i], i + 1 < arguments.size());
        if (taken == 0)
            left.push_back(arguments[i]);
        else if (taken == 2)
            ++i; // the option's value
    }
    return left;
}

int finish(const CommandLine& command)
{
    std::FILE* out = command.action == CommandLine::Action::Error ? stderr : stdout;
    std::fputs(command.text.toLocal8Bit().constData(), out);
    std::fflush(out);
    return command.exitCode;
}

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
    for (qsizetype i = 1; i + 1 < arguments.size(); ++i) {
        if (isOption(arguments[i], QLatin1String("platform")))
            platform = arguments[i + 1];
        else if (isOption(arguments[i], QLatin1String("display")))
            x11 = arguments[i + 1];
    }
    // A platform may carry options after ':' and fall back to others after ';'.
    const QString firstPlatform = platform.section(u';', 0, 0).section(u':', 0, 0);
    if (!platform.isEmpty() && firstPlatform != QLatin1String("xcb"))
        return std::nullopt;
    if (platform.isEmpty() && !environment.value(QStringLiteral("WAYLAND_DISPLAY")).isEmpty())
        return std::nullopt;
    if (!x11.isEmpty() && xAnswers(x11))
        return std::nullopt;
    return QStringLiteral("vardello: no display to open the window on (no WAYLAND_DISPLAY, and no X server "
                          "answers on DISPLAY); start it from a desktop session, or on a virtual screen with "
                          "\"xvfb-run vardello FILE\"\n");
}

std::optional<CommandLine> answerBeforeToolkit(const QStringList& arguments, const QProcessEnvironment& environment,
                                               const XDisplayAnswers& xAnswers)
{
    const CommandLine early = parseCommandLine(withoutToolkitOptions(arguments));
    if (early.action == CommandLine::Action::Help || early.action == CommandLine::Action::Version)
        return early;
    const std::optional<QString> missing = missingDisplay(arguments, environment, xAnswers);
    if (!missing)
        return std::nullopt;
    if (early.action == CommandLine::Action::Error)
        return early;
    return CommandLine{CommandLine::Action::Error, std::nullopt, 1, *missing};
}
