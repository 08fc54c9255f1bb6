#pragma once

#include "HistoryOutput.h"
#include "OptionTable.h"

#include <cstdio>
#include <optional>
#include <string>
#include <variant>

// What `vardello-dump --history FILE` prints: one table of a recording, through a filter.
struct HistoryCommand {
    std::string file;
    follow::RecordFilter filter;
    follow::HistoryTable table = follow::HistoryTable::Counts;
    follow::HistoryFormat format = follow::HistoryFormat::Csv;

    // How the printing ended, as the dump's exit status tells it.
    enum class Outcome { Printed, Refused, OutputLost };

    // The command of a command line that names a recording, its spans back counted from `now`;
    // or the usage error, in a few words naming the option.
    [[nodiscard]] static std::variant<HistoryCommand, std::string> from(const commandline::ParsedArguments& parsed,
                                                                        follow::RecordTime now);
    // The usage error of a command line without --history that gives one of its options.
    [[nodiscard]] static std::optional<std::string> misplaced(const commandline::ParsedArguments& parsed);

    // Prints the table on `out`; a recording that can't be read says why on `err`, in one line.
    [[nodiscard]] Outcome run(std::FILE* out, std::FILE* err) const;
};
