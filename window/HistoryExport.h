#pragma once

#include "HistoryOutput.h"

#include <QString>
#include <QtGlobal>

#include <functional>
#include <optional>
#include <string_view>

// What the history window's "Exportovat…" writes: one table of the history shown over [from, to]
// (milliseconds since the epoch, the range of the plot) as CSV, handed to a sink in pieces; why
// not, in one line, when the history can't be read.
using HistorySink = std::function<bool(std::string_view)>;
using HistoryExporter =
    std::function<std::optional<QString>(follow::HistoryTable table, qint64 from, qint64 to, const HistorySink& sink)>;

namespace follow {
class RecordingHistorySource;
}

// The roster a recording's source shows, [from, to] of it, as `vardello-dump --history` prints it.
[[nodiscard]] HistoryExporter recordingExporter(follow::RecordingHistorySource& source);

// Writes what `exporter` gives into `path`, which then holds the whole of it or stays as it was
// (a file written beside it is renamed over it). Why not, in one line naming the file.
[[nodiscard]] std::optional<QString> exportToFile(const HistoryExporter& exporter, follow::HistoryTable table,
                                                  qint64 from, qint64 to, const QString& path);

// The name the save dialog suggests for a table: "historie-pocty.csv" and the like.
[[nodiscard]] QString suggestedExportName(follow::HistoryTable table);
