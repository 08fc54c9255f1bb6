#include "CommandLine.h"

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
        {QCommandLineOption(QStringLiteral("watch")),
         "      --watch    follow the file: load it again whenever it changes (as Ctrl+L)\n"},
        {QCommandLineOption(QStringLiteral("notify"), QString(), QStringLiteral("NAME")),
         "      --notify NAME\n"
         "                 while live, tell the desktop when the player NAME joins or leaves;\n"
         "                 give it once for each player\n"},
        {QCommandLineOption(QStringLiteral("version")), "      --version  print the version and exit\n"},
    };
    return lines;
}

QString usage()
{
    QString text = QStringLiteral("usage: vardello [OPTION]... [FILE]\n"
                                  "\n"
                                  "Opens the roster viewer. With FILE the file-name box starts with FILE and\n"
                                  "the window loads it as soon as it shows; without it the box holds\n"
                                  "vardello.xml and nothing loads until \"Načíst\" or F5 is pressed.\n"
                                  "\n");
    for (const OptionLine& line : optionLines())
        text += QString::fromUtf8(line.usage);
    text += QStringLiteral("\n"
                           "Keys: F5 loads the file named in the box, Ctrl+O chooses a file and loads it,\n"
                           "Ctrl+L switches the live view (--watch) on and off, Ctrl+H shows its history.\n"
                           "The toolkit's own options (-platform NAME, -style NAME, ...) work as well.\n"
                           "The viewer only reads: it writes no file.\n"
                           "\n"
                           "Exit status: 0 when the window is closed, 1 when there is no display to\n"
                           "open it on, 2 usage error.\n");
    return text;
}

CommandLine usageError(const QString& why)
{
    return {CommandLine::Action::Error, std::nullopt, 2, QStringLiteral("vardello: ") + why + u'\n' + usage()};
}

QString spelled(const QString& optionName)
{
    // The parser hands names back without their dashes.
    return (optionName.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + optionName;
}

} // namespace

CommandLine parseCommandLine(const QStringList& arguments)
{
    QCommandLineParser parser;
    for (const OptionLine& line : optionLines())
        parser.addOption(line.option);
    if (!parser.parse(arguments)) {
        const QStringList unknown = parser.unknownOptionNames();
        return usageError(unknown.isEmpty() ? parser.errorText()
                                            : QStringLiteral("unknown option '%1'").arg(spelled(unknown.front())));
    }
    if (parser.isSet(QStringLiteral("help")))
        return {CommandLine::Action::Help, std::nullopt, 0, usage()};
    if (parser.isSet(QStringLiteral("version")))
        return {CommandLine::Action::Version, std::nullopt, 0,
                QStringLiteral("vardello ") + QString::fromUtf8(kVardelloVersion) + u'\n'};

    const QStringList files = parser.positionalArguments();
    if (files.size() > 1)
        return usageError(QStringLiteral("more than one file given"));
    CommandLine command;
    if (!files.isEmpty())
        command.file = files.front();
    command.watch = parser.isSet(QStringLiteral("watch"));
    command.notify = parser.values(QStringLiteral("notify"));
    return command;
}

int finish(const CommandLine& command)
{
    std::FILE* out = command.action == CommandLine::Action::Error ? stderr : stdout;
    std::fputs(command.text.toLocal8Bit().constData(), out);
    std::fflush(out);
    return command.exitCode;
}

std::optional<QString> missingDisplay(const QStringList& arguments, const QProcessEnvironment& environment)
{
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        if (!environment.value(QString::fromLatin1(name)).isEmpty())
            return std::nullopt;
    // The toolkit takes -platform NAME with one dash or two.
    for (qsizetype i = 1; i + 1 < arguments.size(); ++i)
        if (arguments[i] == QLatin1String("-platform") || arguments[i] == QLatin1String("--platform"))
            return std::nullopt;
    return QStringLiteral("vardello: no display to open the window on (neither DISPLAY nor WAYLAND_DISPLAY is "
                          "set); start it from a desktop session, or on a virtual screen with "
                          "\"xvfb-run vardello FILE\"\n");
}
