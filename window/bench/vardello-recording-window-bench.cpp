// usage: vardello-recording-window-bench RECORDING [ROUNDS] [--save FILE.png]
// Opens the history window on RECORDING (a year of gen-recording's, say) as `vardello --history`
// does and times, on a window of 1100 x 700:
//   - opening the recording and drawing the window on "vše" (the whole span), once, cold;
//   - "vše" drawn again (the plot alone, 1000 x 300), over ROUNDS rounds (default 20);
//   - a zoom step at the pointer and the plot's drawing, over ROUNDS rounds;
//   - a second's follow of a recording that didn't grow;
//   - a name typed (its sessions, and the list of its events read) and the name cleared (the
//     list of every event read, as after a zoom once it rests);
//   - the window drawn with a player chosen (the player's sessions and total found too);
//   - the export of the counts of the last 30 days (into a temporary folder, removed at the end);
//   - a load recorded into a copy of the recording (in the same folder), a new player's, and the
//     window's follow of it, which reads the new load's names.
// It prints the median, the fastest and the slowest in milliseconds, and the resident memory at the
// start, once open and at the end. With --save, it also writes the window as drawn last to
// FILE.png.
//
// Exit status: 0 measured, 1 the recording can't be read, 2 usage error.

#include "BenchTiming.h"
#include "HistoryPlot.h"
#include "HistoryWindow.h"
#include "RecordingHistorySource.h"
#include "RecordingStore.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QFileInfo>
#include <QLineEdit>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

using bench::residentKib;
using bench::timed;

void print(const char* what, const bench::Figures& figures)
{
    bench::print(what, figures, 52);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    int rounds = 20;
    QString save;
    QString recording;
    const QStringList arguments = QApplication::arguments();
    bool usable = true;
    for (qsizetype i = 1; i < arguments.size() && usable; ++i) {
        if (arguments[i] == QStringLiteral("--save") && i + 1 < arguments.size())
            save = arguments[++i];
        else if (recording.isEmpty())
            recording = arguments[i];
        else
            usable = (rounds = arguments[i].toInt(&usable)) >= 1 && usable;
    }
    if (!usable || recording.isEmpty()) {
        std::fprintf(stderr, "usage: vardello-recording-window-bench RECORDING [ROUNDS] [--save FILE.png]\n");
        return 2;
    }

    const long atStart = residentKib();
    HistoryWindow window;
    window.resize(1100, 700);
    QImage whole(window.size(), QImage::Format_ARGB32_Premultiplied);
    QElapsedTimer clock;
    clock.start();
    if (const std::optional<QString> failure = window.openRecording(recording)) {
        std::fprintf(stderr, "vardello-recording-window-bench: %s\n", qPrintable(*failure));
        return 1;
    }
    window.render(&whole);
    const double opening = double(clock.nsecsElapsed()) / 1e6;
    const long open = residentKib();
    auto* plot = window.findChild<HistoryPlot*>(QStringLiteral("plot"));
    const auto span = window.recording()->timeRange();
    std::printf("%s: roster %s, %.1f days\n", qPrintable(recording), window.recording()->roster().c_str(),
                span ? double(span->second - span->first) / 86'400'000.0 : 0.0);
    std::printf("%-52s %8.3f ms\n", "opened and the window drawn on \"vše\", cold", opening);

    plot->resize(1000, 300);
    QImage image(plot->size(), QImage::Format_ARGB32_Premultiplied);
    const auto draw = [&] { plot->render(&image); };
    plot->setRange(HistoryPlot::Range::Whole);
    print("\"vše\" drawn (the plot)", timed(rounds, draw));
    const qreal middle = plot->plotArea().center().x();
    int step = 0;
    print("a zoom step at the pointer, drawn", timed(rounds * 3, [&] {
              // In, and out again every fifteenth step: from a year down to some days and back.
              plot->zoomAt(middle, ++step % 15 == 0 ? 1.0 / std::pow(0.8, 14) : 0.8);
              draw();
          }));
    plot->setRange(HistoryPlot::Range::Whole);
    QApplication::processEvents();
    print("a second's follow, nothing recorded since", timed(rounds, [&] { window.followRecording(); }));
    const QStringList names = window.recording()->names();
    auto* player = window.findChild<QLineEdit*>(QStringLiteral("player"));
    if (names.size() >= 2) {
        int typed = 0;
        // A name typed reads the list again: that player's newest events over "vše".
        print("a name typed: its sessions and the list read", timed(rounds, [&] {
                  player->setText(names[++typed % 2]);
              }));
        player->clear();
        print("the name cleared: the list of \"vše\" read", timed(rounds, [&] {
                  player->setText(QStringLiteral("x"));
                  player->clear();
              }));
    }
    if (!names.isEmpty())
        player->setText(names.front());
    print("the window drawn with a player chosen", timed(rounds, [&] { window.render(&whole); }));
    plot->setRange(HistoryPlot::Range::Month);
    const QTemporaryDir exports;
    const QString exported = exports.filePath(QStringLiteral("counts.csv"));
    bool exportFailed = false;
    print("the last 30 days' counts exported", timed(std::max(1, rounds / 5), [&] {
              exportFailed = window.exportTo(follow::HistoryTable::Counts, exported).has_value() || exportFailed;
          }));
    std::printf("exported %lld bytes%s\n", static_cast<long long>(QFileInfo(exported).size()),
                exportFailed ? ", but an export failed" : "");

    // A recorder going on: a copy of the recording, a load recorded into it, each with a player
    // never seen, and the window's follow of it timed (the recording itself is only read).
    const QString copy = exports.filePath(QStringLiteral("following.sqlite"));
    bool copied = QFile::copy(recording, copy);
    if (copied && QFile::exists(recording + QStringLiteral("-wal")))
        copied = QFile::copy(recording + QStringLiteral("-wal"), copy + QStringLiteral("-wal"));
    HistoryWindow following;
    following.resize(1100, 700);
    if (copied && !following.openRecording(copy)) {
        const std::string roster = following.recording()->roster();
        auto opening = follow::RecordingStore::open(QFile::encodeName(copy).toStdString());
        if (auto* store = std::get_if<follow::RecordingStore>(&opening)) {
            std::vector<std::string> players;
            for (int n = 0; n < 100; ++n)
                players.push_back("Hráč " + std::to_string(n) + " Dvořák");
            const auto last = following.recording()->timeRange();
            qint64 at = last ? last->second : 0;
            bool recorded = true;
            int round = 0;
            const auto figures = timed(rounds, [&] {
                players.back() = "Nový " + std::to_string(++round);
                follow::LoadToRecord load;
                load.roster = roster;
                at += 5000;
                load.loadedAt = follow::RecordTime(std::chrono::milliseconds(at));
                load.names.assign(players.begin(), players.end());
                recorded = !store->record(load) && recorded;
                following.followRecording();
            });
            print("a load recorded (a new name), then a second's follow", figures);
            if (!recorded)
                std::printf("but a load couldn't be recorded\n");
        } else {
            std::printf("the copy can't be recorded into: %s\n", std::get<follow::StoreError>(opening).message.c_str());
        }
    }
    std::printf("resident: %ld KiB at the start, %ld KiB once open, %ld KiB at the end\n", atStart, open,
                residentKib());
    if (!save.isEmpty() && !whole.save(save)) {
        std::fprintf(stderr, "vardello-recording-window-bench: cannot write %s\n", qPrintable(save));
        return 1;
    }
    return 0;
}
