#pragma once

#include "HistorySource.h"

#include <QWidget>

#include <memory>
#include <optional>

namespace follow {
class SessionHistory;
}

// "3 h 12 min": a span of time online, to the nearest minute ("1 d 2 h 5 min" from a day on);
// what rounds below a minute, to the nearest second ("59 s").
[[nodiscard]] QString onlineText(qint64 msecs);

// The player count over time, drawn by us: for each pixel column the band from the lowest to the
// highest count it holds and the mean as a line, so that a year draws as clearly as a minute;
// where the count is unknown after a failed reload, a gap; the failed reloads marked below the
// axis; the highest, current and lowest count written to the right. Under the axis, the chosen
// player's sessions as bars. It takes its colours from the palette (a dark theme gives a dark
// plot) and draws in logical pixels, its columns the device's, so it stays sharp at any scale.
//
// It shows a range of the history: the whole, the last hour, day, week or month (following the
// history as it grows), or a view of the user's: the wheel zooms at the pointer, dragging pans,
// and a double click shows the whole again. From the keyboard, + and - zoom at the middle, Left
// and Right move by a tenth of the width, and Home shows the whole.
class HistoryPlot : public QWidget {
    Q_OBJECT

public:
    enum class Range { Hour, Day, Week, Month, Whole };
    // Milliseconds since the epoch, [from, to].
    struct View {
        qint64 from = 0;
        qint64 to = 0;
        friend bool operator==(const View&, const View&) = default;
    };

    explicit HistoryPlot(QWidget* parent = nullptr);
    ~HistoryPlot() override;

    // The history drawn; the owner keeps it alive while it is set and calls update() as it grows.
    // A range chosen stays; a view of the user's own gives way to the whole.
    void setHistory(const follow::SessionHistory* history);
    void setSource(const follow::HistorySource* source);
    [[nodiscard]] const follow::HistorySource* source() const { return source_; }

    // One of the ranges that follow the history's end; none while the view is the user's.
    void setRange(Range range);
    [[nodiscard]] std::optional<Range> range() const { return range_; }
    // The times at the plot area's left and right edge; none while the history is empty.
    [[nodiscard]] std::optional<View> view() const;
    void setView(View view);
    // The wheel's step: the span times `factor`, the time under `x` staying under it.
    void zoomAt(qreal x, qreal factor);
    // Dragging: the view moved so that what stood at x now stands at x + dx.
    void panBy(qreal dx);

    // The player whose sessions the bars show; empty for none.
    void setPlayer(const QString& name);
    [[nodiscard]] const QString& player() const { return player_; }
    // The name as drawn left of the sessions' strip: whole while it fits in a quarter of the
    // width, cut at its end with "…" beyond; empty without a player.
    [[nodiscard]] QString shownPlayerName() const;
    // How long the player was on within the view, in milliseconds.
    [[nodiscard]] qint64 onlineInView() const;

    // The area the counts are drawn in: the view's start on its left edge, its end on its right,
    // a count of zero on its bottom and the top of the count axis, the highest count in view
    // rounded up to 1, 2 or 5 times a power of ten, on its top.
    [[nodiscard]] QRectF plotArea() const;
    // The strip the player's sessions are drawn in, on the same time axis; empty without a player.
    [[nodiscard]] QRectF sessionsArea() const;
    [[nodiscard]] qreal xOf(qint64 msecs) const;
    [[nodiscard]] qint64 timeAt(qreal x) const;
    // What the tooltip says at `at`: over the player's strip, the session there (when it began
    // and ended, and how long it was); elsewhere the time and count of the load nearest across;
    // empty where there is none.
    [[nodiscard]] QString toolTipAt(QPoint at) const;

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

    // The colour that marks a failed reload under the axis, for the palette's lightness.
    [[nodiscard]] QColor failureColour() const;

signals:
    // The view moved, zoomed or took another range.
    void viewChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    [[nodiscard]] QString statsText(int line) const;
    [[nodiscard]] static qreal yOf(const QRectF& area, double count, int top);
    void drawCountAxis(QPainter& painter, int top) const;
    void drawTimeAxis(QPainter& painter, const View& view) const;
    void drawCounts(QPainter& painter, const View& view, const std::vector<follow::HistorySource::Bucket>& buckets,
                    int top) const;
    void drawSessions(QPainter& painter, const View& view) const;

    std::unique_ptr<follow::HistorySource> own_;
    const follow::HistorySource* source_ = nullptr;
    std::optional<Range> range_ = Range::Whole;
    View fixed_;
    QString player_;
    std::optional<QPointF> dragFrom_;
    View dragView_;
    bool dragging_ = false;
};
