/*
 * Writes one table of a history to a file, piece by piece. exportToFile() gives an exporter a sink
 * that writes to a QSaveFile, and the target is replaced only when the exporter reports no error
 * and the commit succeeds. recordingExporter() makes such an exporter from a recording's source.
 */
#include "HistoryExport.h"

#include "RecordingHistorySource.h"

#include <QDir>
#include <QSaveFile>

std::optional<QString> exportToFile(const HistoryExporter& exporter, follow::HistoryTable table, qint64 from,
                                    qint64 to, const QString& path)
{
    const QString shown = QDir::toNativeSeparators(path);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QStringLiteral("Soubor %1 nelze zapsat: %2").arg(shown, file.errorString());
    const std::optional<QString> unread = exporter(table, from, to, [&](std::string_view piece) {
        return file.write(piece.data(), static_cast<qint64>(piece.size())) == static_cast<qint64>(piece.size());
    });
    if (unread) {
        file.cancelWriting();
        return unread;
    }
    // QSaveFile remembers a failed write, so the commit fails here even if the exporter paid no
    // heed to the sink's false.
    if (!file.commit())
        return QStringLiteral("Soubor %1 nelze zapsat: %2").arg(shown, file.errorString());
    return std::nullopt;
}

QString suggestedExportName(follow::HistoryTable table)
{
    switch (table) {
    case follow::HistoryTable::Counts: return QStringLiteral("historie-pocty.csv");
    case follow::HistoryTable::Sessions: return QStringLiteral("historie-relace.csv");
    case follow::HistoryTable::Events: return QStringLiteral("historie-udalosti.csv");
    }
    return QStringLiteral("historie.csv");
}

// The source is held by reference and has to outlive the exporter. Its roster is asked for at each
// export, not when the exporter is made.
HistoryExporter recordingExporter(follow::RecordingHistorySource& source)
{
    return [&source](follow::HistoryTable table, qint64 from, qint64 to,
                     const HistorySink& sink) -> std::optional<QString> {
        // A range ending at 5000 is asked for until 5001, so an event at 5000 is still included.
        const auto timeOf = [](qint64 msecs) { return follow::RecordTime(std::chrono::milliseconds(msecs)); };
        // The plot's range holds its end; a filter's doesn't.
        const follow::RecordFilter filter{.roster = source.roster(), .since = timeOf(from), .until = timeOf(to + 1)};
        if (const auto error = follow::HistoryOutput(follow::HistoryFormat::Csv).write(source.reader(), filter, table, sink))
            return QString::fromStdString(error->message);
        return std::nullopt;
    };
}
