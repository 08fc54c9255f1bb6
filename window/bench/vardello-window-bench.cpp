// usage: vardello-window-bench FILE
//        vardello-window-bench --live-reloads N FILE [SECOND]
//        vardello-window-bench --sorts N FILE [SECOND]
//        vardello-window-bench --loads N FILE
//        vardello-window-bench --live-after [--sorted] FIRST SECOND [MORE...]
//        vardello-window-bench --watched N FILE
// Starts the application, creates the window, types FILE into the file-name
// box, clicks the load button and lets the window paint the result once. The
// failure message is recorded instead of shown, so nothing waits for a person.
//
// With --live-reloads, it times N plain loads of FILE in the window, then
// switches the live view on, selects a player and scrolls to the middle of the
// list, and times N live reloads through the reload path itself (no waiting
// for the file system). With SECOND, the followed name is a symbolic link in a
// temporary folder that points at FILE and SECOND in turn, so that every
// reload finds other players than the one before. It prints the mean time of
// each, their ratio, and the resident memory before and after the reloads.
//
// With --sorts, it loads FILE and times N sorts of the list by name and by
// level (each the list's menu choice, from the file's order), then N rounds of
// two live reloads, one in the file's order and one sorted by name (the sort
// itself made before the reload and not timed), so that both see the machine
// alike. With SECOND, the followed name points at FILE and SECOND in turn, so
// that every reload brings other players. It prints the mean wall and
// processor time of each kind and their ratios.
//
// With --loads, it times N loads of FILE as the button runs them, from the
// click to the window painted with the rows (wall and processor time), after
// one load to warm up.
//
// With --live-after, the live view follows a symbolic link that points at FIRST, then at SECOND,
// reloading after each, and prints the memory the process holds once the window has laid out and
// painted SECOND: resident, and in use by the heap (what no trimming can give back). With FIRST
// and SECOND the same file, that is what a window holds that never saw another roster. With
// --sorted, the list is sorted by name before the second load. It prints too what the process
// held just before the second load (resident, in use, and free in the heap, which the C library
// keeps resident) and its peak resident memory, so that a reload's own peak is the difference.
// With MORE, the link points at each of them in turn after SECOND, reloading after each, and the
// figures are those of the last reload: a session's later reloads stand on what the earlier ones
// left behind.
//
// With --watched, the live view follows FILE and times N reloads, each painted, with nobody
// watched and then with one watched name that is on no row, so that every paint after a reload
// looks through all the rows for a watched name (the bell's room) and finds none.
//
// Exit status: 0 loaded, 1 a load failed (or showed its failure message), 2
// usage error or no window to paint.

#include "ApplicationTitle.h"
#include "BenchTiming.h"
#include "Main.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QTemporaryDir>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <string>

#include <malloc.h>
#include <unistd.h>

namespace {

using bench::residentKib;

constexpr const char* kUsage = "usage: vardello-window-bench FILE\n"
                               "       vardello-window-bench --live-reloads N FILE [SECOND]\n"
                               "       vardello-window-bench --sorts N FILE [SECOND]\n"
                               "       vardello-window-bench --loads N FILE\n"
                               "       vardello-window-bench --live-after [--sorted] FIRST SECOND [MORE...]\n"
                               "       vardello-window-bench --watched N FILE\n";

// Heap memory in use in KiB, mapped blocks included.
long inUseKib()
{
    const struct mallinfo2 heap = mallinfo2();
    return static_cast<long>((heap.uordblks + heap.hblkhd) / 1024);
}

// Heap memory free for reuse in KiB: the C library keeps it, resident where it was touched.
long freeKib()
{
    return static_cast<long>(mallinfo2().fordblks / 1024);
}

// The highest resident memory of this process so far in KiB.
long peakResidentKib()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    return -1;
}

double millisecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Processor time of this process so far, in milliseconds: less swayed than wall time by other
// work on a busy machine.
double processorMilliseconds()
{
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// Wall and processor time of a run of steps, in milliseconds, summed.
struct Spent {
    double wall = 0;
    double processor = 0;

    template <typename Step>
    void add(Step step)
    {
        const double cpu = processorMilliseconds();
        const auto start = std::chrono::steady_clock::now();
        step();
        wall += millisecondsSince(start);
        processor += processorMilliseconds() - cpu;
    }
};

// Points `link` at `target`, replacing what it pointed at in one step, as a server renames a new snapshot over
// the old one.
bool pointLink(const QString& link, const QString& target)
{
    const QByteArray next = QFile::encodeName(link + QStringLiteral(".next"));
    ::unlink(next.constData());
    return ::symlink(QFile::encodeName(target).constData(), next.constData()) == 0 &&
           ::rename(next.constData(), QFile::encodeName(link).constData()) == 0;
}

int liveReloads(TForm1& form, bool& failed, int reloads, const QString& file, const QString& second)
{
    auto* fileBox = form.findChild<QLineEdit*>(QStringLiteral("Edit1"));
    auto* list = form.findChild<QAbstractItemView*>(QStringLiteral("ListView1"));
    if (!fileBox || !list)
        return 2;

    // A plain load, as the button runs it, once to warm up and then timed.
    fileBox->setText(file);
    form.LoadRoster();
    double plain = 0;
    for (int i = 0; i < reloads; ++i) {
        const auto start = std::chrono::steady_clock::now();
        form.LoadRoster();
        plain += millisecondsSince(start);
    }
    QCoreApplication::processEvents();

    QTemporaryDir folder;
    QString followed = file;
    if (!second.isEmpty()) {
        followed = folder.filePath(QStringLiteral("roster.xml"));
        if (!folder.isValid() || !pointLink(followed, QFileInfo(file).absoluteFilePath()))
            return 2;
    }
    fileBox->setText(followed);
    form.setLive(true);
    QCoreApplication::processEvents();
    // Somewhere the reloads have to find again: a selected player, the list scrolled to the middle.
    const int rows = list->model()->rowCount();
    if (failed || rows == 0)
        return 1;
    const QModelIndex middle = list->model()->index(rows / 2, 0);
    list->selectionModel()->setCurrentIndex(list->model()->index(rows / 2 + 5, 0), QItemSelectionModel::ClearAndSelect);
    list->scrollTo(middle, QAbstractItemView::PositionAtTop);
    if (!form.reloadLive())
        return 1;

    const long before = residentKib();
    double live = 0;
    for (int i = 0; i < reloads; ++i) {
        if (!second.isEmpty() && !pointLink(followed, QFileInfo(i % 2 == 0 ? second : file).absoluteFilePath()))
            return 2;
        const auto start = std::chrono::steady_clock::now();
        const bool loaded = form.reloadLive();
        live += millisecondsSince(start);
        if (!loaded)
            return 1;
    }
    const long after = residentKib();

    std::printf("plain load:  %.1f ms (mean of %d)\n", plain / reloads, reloads);
    std::printf("live reload: %.1f ms (mean of %d), %.2f x the plain load\n", live / reloads, reloads, live / plain);
    std::printf("resident memory: %ld KiB before the reloads, %ld KiB after (%+ld KiB)\n", before, after,
                after - before);
    return failed ? 1 : 0;
}

int liveAfter(TForm1& form, bool& failed, bool sorted, const QString& first, const QStringList& next)
{
    auto* fileBox = form.findChild<QLineEdit*>(QStringLiteral("Edit1"));
    auto* byName = form.findChild<QAction*>(QStringLiteral("sortByName"));
    QTemporaryDir folder;
    const QString followed = folder.filePath(QStringLiteral("roster.xml"));
    if (!fileBox || !byName || !folder.isValid() || !pointLink(followed, QFileInfo(first).absoluteFilePath()))
        return 2;
    fileBox->setText(followed);
    form.setLive(true);
    QCoreApplication::processEvents();
    if (sorted)
        byName->trigger();
    for (qsizetype i = 0; i + 1 < next.size(); ++i) {
        if (failed || !pointLink(followed, QFileInfo(next[i]).absoluteFilePath()))
            return failed ? 1 : 2;
        if (!form.reloadLive())
            return 1;
        QCoreApplication::processEvents();
    }
    if (failed || !pointLink(followed, QFileInfo(next.back()).absoluteFilePath()))
        return failed ? 1 : 2;
    std::printf("memory before the last load: %ld KiB resident, %ld KiB in use, %ld KiB free in the heap\n",
                residentKib(), inUseKib(), freeKib());
    if (!form.reloadLive())
        return 1;
    // Laid out and painted, as a person would see it.
    QCoreApplication::processEvents();
    if (form.grab().isNull())
        return 2;
    std::printf("memory after the last load: %ld KiB resident, %ld KiB in use\n", residentKib(), inUseKib());
    std::printf("peak resident memory: %ld KiB\n", peakResidentKib());
    return failed ? 1 : 0;
}

int sorts(TForm1& form, bool& failed, int count, const QString& file, const QString& second)
{
    auto* fileBox = form.findChild<QLineEdit*>(QStringLiteral("Edit1"));
    auto* byName = form.findChild<QAction*>(QStringLiteral("sortByName"));
    auto* byLevel = form.findChild<QAction*>(QStringLiteral("sortByLevel"));
    auto* fileOrder = form.findChild<QAction*>(QStringLiteral("fileOrderAction"));
    if (!fileBox || !byName || !byLevel || !fileOrder)
        return 2;
    fileBox->setText(file);
    form.LoadRoster();
    QCoreApplication::processEvents();
    if (failed)
        return 1;

    // Each sort starts from the file's order, which lets go of the keys of the sort before.
    const auto fromFileOrder = [&](QAction* choice) {
        double total = 0;
        for (int i = 0; i < count; ++i) {
            fileOrder->trigger();
            const auto start = std::chrono::steady_clock::now();
            choice->trigger();
            total += millisecondsSince(start);
        }
        return total / count;
    };
    const double name = fromFileOrder(byName);
    const double level = fromFileOrder(byLevel);

    QTemporaryDir folder;
    QString followed = file;
    if (!second.isEmpty()) {
        followed = folder.filePath(QStringLiteral("roster.xml"));
        if (!folder.isValid() || !pointLink(followed, QFileInfo(file).absoluteFilePath()))
            return 2;
    }
    fileBox->setText(followed);
    form.setLive(true);
    QCoreApplication::processEvents();
    bool loaded = true;
    int reloads = 0;
    const auto reload = [&] {
        if (!second.isEmpty() && !pointLink(followed, QFileInfo(reloads % 2 == 0 ? second : file).absoluteFilePath()))
            loaded = false;
        ++reloads;
        loaded = form.reloadLive() && loaded;
    };
    Spent inFileOrder;
    Spent sorted;
    for (int i = 0; i < count; ++i) {
        fileOrder->trigger();
        inFileOrder.add(reload);
        byName->trigger();
        sorted.add(reload);
    }
    if (!loaded)
        return 1;

    std::printf("sort by name:  %.1f ms (mean of %d, from the file's order)\n", name, count);
    std::printf("sort by level: %.1f ms (mean of %d, from the file's order)\n", level, count);
    std::printf("live reload in the file's order: %.1f ms, sorted by name: %.1f ms (mean of %d), %.2f x\n",
                inFileOrder.wall / count, sorted.wall / count, count, sorted.wall / inFileOrder.wall);
    std::printf("processor time, in the file's order: %.1f ms, sorted by name: %.1f ms, %.2f x\n",
                inFileOrder.processor / count, sorted.processor / count, sorted.processor / inFileOrder.processor);
    return failed ? 1 : 0;
}

int loads(TForm1& form, bool& failed, int count, const QString& file)
{
    auto* fileBox = form.findChild<QLineEdit*>(QStringLiteral("Edit1"));
    auto* loadButton = form.findChild<QPushButton*>(QStringLiteral("Button1"));
    if (!fileBox || !loadButton)
        return 2;
    fileBox->setText(file);
    bool painted = true;
    // What a person waits for: from the click to the window painted with the rows.
    const auto load = [&] {
        loadButton->click();
        QCoreApplication::processEvents();
        painted = !form.grab().isNull() && painted;
    };
    load();
    Spent spent;
    for (int i = 0; i < count; ++i)
        spent.add(load);
    if (failed)
        return 1;
    if (!painted)
        return 2;
    std::printf("window load: %.1f ms wall, %.1f ms processor (mean of %d, from the click to the rows painted)\n",
                spent.wall / count, spent.processor / count, count);
    return 0;
}

int watchedReloads(TForm1& form, bool& failed, int count, const QString& file)
{
    auto* fileBox = form.findChild<QLineEdit*>(QStringLiteral("Edit1"));
    if (!fileBox)
        return 2;
    fileBox->setText(file);
    form.setLive(true);
    QCoreApplication::processEvents();
    if (failed)
        return 1;
    bool loaded = true;
    bool painted = true;
    const auto reloadAndPaint = [&] {
        loaded = form.reloadLive() && loaded;
        painted = !form.grab().isNull() && painted;
    };
    Spent nobody;
    for (int i = 0; i < count; ++i)
        nobody.add(reloadAndPaint);
    form.watchPlayers({QStringLiteral("nobody on this roster \u2603")});
    Spent watched;
    for (int i = 0; i < count; ++i)
        watched.add(reloadAndPaint);
    if (!loaded || !painted)
        return 1;
    std::printf("live reload and paint, nobody watched: %.1f ms; one watched name on no row: %.1f ms (mean of %d), "
                "%+.1f ms\n",
                nobody.wall / count, watched.wall / count, count, (watched.wall - nobody.wall) / count);
    return failed ? 1 : 0;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    int reloads = 0;
    int sortCount = 0;
    int loadCount = 0;
    int watchedCount = 0;
    // The options that take a count and a file, and some a second file.
    struct Counted {
        const char* option;
        int* count;
        qsizetype most; // arguments at the most, the option's own included
    };
    const std::array<Counted, 4> counted = {{{"--watched", &watchedCount, 3},
                                             {"--sorts", &sortCount, 4},
                                             {"--loads", &loadCount, 3},
                                             {"--live-reloads", &reloads, 4}}};
    const QString first = arguments.isEmpty() ? QString() : arguments.front();
    const auto option = std::find_if(counted.begin(), counted.end(),
                                     [&first](const Counted& c) { return first == QLatin1String(c.option); });
    bool usable = false;
    if (option != counted.end()) {
        bool number = false;
        *option->count = arguments.size() >= 3 && arguments.size() <= option->most ? arguments[1].toInt(&number) : 0;
        usable = number && *option->count > 0;
    } else if (first == QStringLiteral("--live-after")) {
        usable = arguments.size() >= (arguments.size() > 1 && arguments[1] == QStringLiteral("--sorted") ? 4 : 3);
    } else {
        usable = arguments.size() == 1;
    }
    if (!usable) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    QCoreApplication::setApplicationName(applicationTitle(QFile::decodeName(argv[0])));

    TForm1 form;
    bool failed = false;
    form.setFailurePresenter([&failed](const QString&) { failed = true; });
    form.show();
    if (arguments.front() == QStringLiteral("--live-after")) {
        const bool sorted = arguments[1] == QStringLiteral("--sorted");
        const qsizetype first = sorted ? 2 : 1;
        return liveAfter(form, failed, sorted, arguments[first], arguments.mid(first + 1));
    }
    if (sortCount > 0)
        return sorts(form, failed, sortCount, arguments[2], arguments.size() == 4 ? arguments[3] : QString());
    if (loadCount > 0)
        return loads(form, failed, loadCount, arguments[2]);
    if (watchedCount > 0)
        return watchedReloads(form, failed, watchedCount, arguments[2]);
    if (reloads > 0)
        return liveReloads(form, failed, reloads, arguments[2], arguments.size() == 4 ? arguments[3] : QString());

    auto* fileBox = form.findChild<QLineEdit*>(QStringLiteral("Edit1"));
    auto* loadButton = form.findChild<QPushButton*>(QStringLiteral("Button1"));
    if (!fileBox || !loadButton)
        return 2;
    fileBox->setText(arguments.front());
    loadButton->click();

    // What a person would see next: the window laid out and painted with the rows.
    QCoreApplication::processEvents();
    const QPixmap painted = form.grab();
    if (failed)
        return 1;
    return painted.isNull() ? 2 : 0;
}
