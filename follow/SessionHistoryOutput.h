#pragma once

#include "HistoryOutput.h"

#include <QtGlobal>

#include <functional>
#include <string_view>

namespace follow {

class SessionHistory;

// The live session's history over [from, to] (milliseconds since the epoch) as HistoryOutput
// writes a recording's, in the same columns, `roster` naming the roster followed. What the
// session keeps is less than a recording: a load's time is its roster's (so `time` and
// `modified` are the same), a failed reload's cause is not kept (its count and cause are
// empty), and a session begun before the history's first load begins there. It holds more in one
// way: each notice the session made is an event of its own ("notice", its text as the cause).
void writeSessionHistory(const SessionHistory& history, std::string_view roster, HistoryTable table, qint64 from,
                         qint64 to, HistoryFormat format, const std::function<bool(std::string_view)>& sink);

} // namespace follow
