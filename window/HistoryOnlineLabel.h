#pragma once

#include <QLabel>

// "celkem online: 1 h 12 min" beside the player field. Its text stays whole (text()), but it
// asks the row for no room of its own, so that the window never widens when it appears: where
// the whole doesn't fit, it shows the time alone, and where that doesn't either, the time cut at
// its end with "…"; the whole text is then its tooltip.
class HistoryOnlineLabel : public QLabel {
public:
    explicit HistoryOnlineLabel(QWidget* parent = nullptr);

    // The time online as onlineText() writes it; empty clears the label.
    void setTotal(const QString& total);
    // What is drawn at the label's present width.
    [[nodiscard]] QString shownText() const;

    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void updateToolTip();

    QString total_;
};
