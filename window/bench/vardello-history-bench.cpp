// usage: vardello-history-bench [ROUNDS] [--save FILE.png]
// Fills a live session's history to its bound (20,000 loads, one every 30 s: a week, the count
// swinging between 20 and 100 with a failed reload now and then; at every good load one of 300
// names comes or goes, so that the 20,000 events kept are full too), and times, each over ROUNDS rounds (default 50) on a 1000 x 300 plot:
//   - drawing "vše" (the whole history), the history unchanged since the last drawing;
//   - one more load recorded and then "vše" drawn (the time-ordered copy made afresh);
//   - a zoom step at the pointer and its drawing;
//   - the whole window drawn with a player chosen (the sessions and the total found too);
//   - one more load recorded, the window told (its list, its names) and drawn.
// It prints the median, the fastest and the slowest of each in milliseconds, and the resident
// memory at the start, with the history full and at the end. With --save, it
// also writes the window as drawn last to FILE.png (the only file it writes).
//
// Exit status: 0 measured, 2 usage error.

#include "BenchTiming.h"
#include "HistoryPlot.h"
#include "HistoryWindow.h"
#include "SessionHistory.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QLineEdit>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

using bench::residentKib;
using bench::timed;

void print(const char* what, const bench::Figures& figures)
{
    bench::print(what, figures, 44);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    int rounds = 50;
    QString save;
    const QStringList arguments = QApplication::arguments();
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        if (arguments[i] == QStringLiteral("--save") && i + 1 < arguments.size()) {
            save = arguments[++i];
        } else if (bool ok = false; (rounds = arguments[i].toInt(&ok)), !ok || rounds < 1) {
            std::fprintf(stderr, "usage: vardello-history-bench [ROUNDS] [--save FILE.png]\n");
            return 2;
        }
    }

    const long atStart = residentKib();
    follow::SessionHistory history;
    const QDateTime start = QDateTime::currentDateTime().addDays(-7);
    std::vector<QString> names;
    for (int n = 0; n < 300; ++n)
        names.push_back(QStringLiteral("Hráč%1").arg(n));
    std::vector<bool> on(names.size(), false);
    int loads = 0;
    const auto load = [&] {
        const QDateTime time = start.addSecs(qint64(loads) * 30);
        if (loads % 97 == 13) {
            history.recordFailure(time);
        } else {
            // One comes or goes at every load; the count swings with the hour of the day.
            const int hour = time.time().hour();
            const int wanted = 20 + 80 * (hour >= 16 ? 24 - hour : hour) / 16;
            int count = int(std::count(on.begin(), on.end(), true));
            // The first from a place that moves round the names who can come (or go).
            const bool comes = count < wanted;
            std::size_t who = std::size_t(loads * 7919) % names.size();
            while (on[who] == comes)
                who = (who + 1) % names.size();
            on[who] = comes;
            count += comes ? 1 : -1;
            QStringList joined;
            QStringList left;
            (comes ? joined : left).push_back(names[who]);
            history.recordLoad(time, count, joined, left);
        }
        ++loads;
    };
    while (history.events().size() < follow::SessionHistory::kKept)
        load();

    const long withHistory = residentKib();
    HistoryWindow window;
    window.setHistory(&history);
    window.resize(1100, 700);
    auto* plot = window.findChild<HistoryPlot*>(QStringLiteral("plot"));
    plot->resize(1000, 300);
    QImage image(plot->size(), QImage::Format_ARGB32_Premultiplied);
    const auto draw = [&] { plot->render(&image); };
    draw();

    std::printf("%zu points, %zu events kept, a plot of %d x %d\n", history.points().size(), history.events().size(),
                plot->width(), plot->height());
    print("\"vše\" drawn", timed(rounds, draw));
    print("a load recorded, then \"vše\" drawn", timed(rounds, [&] {
              load();
              draw();
          }));
    plot->setRange(HistoryPlot::Range::Whole);
    const qreal middle = plot->plotArea().center().x();
    int step = 0;
    print("a zoom step at the pointer, drawn", timed(rounds, [&] {
              // In, and out again every tenth step, so the span stays long.
              plot->zoomAt(middle, ++step % 10 == 0 ? 1.0 / std::pow(0.8, 9) : 0.8);
              draw();
          }));
    plot->setRange(HistoryPlot::Range::Whole);
    // One of the names the kept events hold, so that there are sessions to find.
    window.findChild<QLineEdit*>(QStringLiteral("player"))->setText(history.events().back().name);
    QImage whole(window.size(), QImage::Format_ARGB32_Premultiplied);
    print("the window drawn with a player chosen", timed(rounds, [&] { window.render(&whole); }));
    print("a load recorded, the window told and drawn", timed(rounds, [&] {
              load();
              window.historyGrew();
              window.render(&whole);
          }));
    std::printf("resident: %ld KiB at the start, %ld KiB with the history full, %ld KiB with the window drawn\n",
                atStart, withHistory, residentKib());
    if (!save.isEmpty() && !whole.save(save)) {
        std::fprintf(stderr, "vardello-history-bench: cannot write %s\n", qPrintable(save));
        return 1;
    }
    return 0;
}
