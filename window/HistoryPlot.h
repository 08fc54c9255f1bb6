#pragma once

#include <QWidget>

#include <optional>

namespace follow {
class SessionHistory;
}

// The live session's player count over time, drawn by us: a step line through the counted loads
// on a time axis in local time, the failed reloads marked below the axis, and the session's
// highest, current and lowest count written to the right. It takes its colours from the palette
// (a dark theme gives a dark plot) and draws in logical pixels, so it stays sharp at any scale.
class HistoryPlot : public QWidget {
    Q_OBJECT

public:
    explicit HistoryPlot(QWidget* parent = nullptr);

    // The history drawn; the owner keeps it alive while it is set and calls update() as it grows.
    void setHistory(const follow::SessionHistory* history);

    // The area the points are drawn in: the first point of the session stands on its left edge, the
    // last on its right, a count of zero on its bottom and the top of the count axis, the highest
    // count rounded up to 1, 2 or 5 times a power of ten, on its top.
    [[nodiscard]] QRectF plotArea() const;
    // What the tooltip says at `at`: the time and count of the point nearest across; empty where
    // there is no point.
    [[nodiscard]] QString toolTipAt(QPoint at) const;

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

    // The colour that marks a failed reload under the axis, for the palette's lightness.
    [[nodiscard]] QColor failureColour() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    struct Scale {
        qint64 from = 0; // milliseconds since the epoch at the left edge
        qint64 to = 0;   // and at the right
        int top = 1;     // the count at the top edge
    };
    [[nodiscard]] std::optional<Scale> scale() const;
    [[nodiscard]] QPointF place(const Scale& scale, qint64 msecs, int count) const;
    [[nodiscard]] QString statsText(int line) const;
    void drawTimeAxis(QPainter& painter, const Scale& scale) const;
    void drawCountAxis(QPainter& painter, const Scale& scale) const;

    const follow::SessionHistory* history_ = nullptr;
};
