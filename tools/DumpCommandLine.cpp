#include "DumpCommandLine.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QStringList>

#include <cstring>

namespace {

// The given argument that the parser took for the file, byte for byte: a name
// that isn't valid in the local encoding must still open the same file.
std::string fileBytes(int argc, char** argv, const QString& file)
{
    bool optionsDone = false;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (!optionsDone && std::strcmp(arg, "--") == 0) {
            optionsDone = true;
            continue;
        }
        const bool couldBeAFile = optionsDone || arg[0] != '-' || std::strcmp(arg, "-") == 0;
        if (couldBeAFile && QString::fromLocal8Bit(arg) == file)
            return arg;
    }
    return file.toLocal8Bit().toStdString();
}

QString spelled(const QString& optionName)
{
    // The parser hands names back without their dashes.
    return (optionName.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + optionName;
}

// The parser's other complaints are a value given to an option that takes none
// and an option without the value it takes; they are said here in the words of
// the unknown option's line.
std::string whatIsWrong(const QCommandLineParser& parser, const QStringList& arguments)
{
    if (const QStringList unknown = parser.unknownOptionNames(); !unknown.isEmpty())
        return QStringLiteral("unknown option '%1'").arg(spelled(unknown.front())).toLocal8Bit().toStdString();
    for (const QString& argument : arguments.mid(1)) {
        if (argument == QLatin1String("--"))
            break;
        if (argument.startsWith(QLatin1String("--")) && argument.contains(u'=') &&
            !argument.startsWith(QLatin1String("--interval=")))
            return QStringLiteral("option '%1' takes no value")
                .arg(argument.left(argument.indexOf(u'=')))
                .toLocal8Bit()
                .toStdString();
    }
    // "Missing value after '--interval'."
    if (const QString text = parser.errorText(); text.startsWith(QLatin1String("Missing value after"))) {
        const qsizetype open = text.indexOf(u'\'');
        return QStringLiteral("option '%1' needs a value").arg(text.mid(open + 1, text.lastIndexOf(u'\'') - open - 1)).toLocal8Bit().toStdString();
    }
    return parser.errorText().toLocal8Bit().toStdString();
}

} // namespace

DumpCommandLine DumpCommandLine::parse(int argc, char** argv)
{
    QCommandLineParser parser;
    const QCommandLineOption json(QStringLiteral("json"));
    const QCommandLineOption watch(QStringLiteral("watch"));
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    const QCommandLineOption version(QStringLiteral("version"));
    const QCommandLineOption interval(QStringLiteral("interval"), {}, QStringLiteral("SECONDS"));
    parser.addOptions({json, watch, help, version, interval});

    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    if (arguments.isEmpty())
        arguments << QStringLiteral("vardello-dump");

    DumpCommandLine line;
    if (!parser.parse(arguments)) {
        line.error = whatIsWrong(parser, arguments);
        return line;
    }
    if (parser.isSet(help)) {
        line.action = Action::Help;
        return line;
    }
    if (parser.isSet(version)) {
        line.action = Action::Version;
        return line;
    }
    const QStringList files = parser.positionalArguments();
    if (files.isEmpty()) {
        line.error = "no file given";
        return line;
    }
    if (files.size() > 1) {
        line.error = "extra argument '" + fileBytes(argc, argv, files[1]) + "'";
        return line;
    }
    line.file = fileBytes(argc, argv, files.front());
    line.fromStdin = line.file == "-";
    line.watch = parser.isSet(watch);
    // Standard input is read once; there is no file to follow.
    if (line.fromStdin && line.watch) {
        line.error = "--watch cannot follow standard input ('-')";
        return line;
    }
    if (parser.isSet(interval)) {
        bool number = false;
        const int seconds = parser.value(interval).toInt(&number);
        if (!number || seconds < 1) {
            line.error = "--interval takes a whole number of seconds, at least 1";
            return line;
        }
        line.interval = seconds;
    }
    line.action = Action::Dump;
    line.json = parser.isSet(json);
    return line;
}
