#pragma once

#include <QList>
#include <QString>
#include <QStringView>
#include <QWidget>

#include <memory>
#include <vector>

class QTextLayout;

// A header label: one line per line break of its text, sized to the text,
// opaque in the window colour. "&x" shows x underlined without the "&", "&&"
// shows a single "&". Given a width to end before, a line that would pass it
// ends in "…" within it.
class MnemonicLabel : public QWidget {
    Q_OBJECT

public:
    explicit MnemonicLabel(QWidget* parent = nullptr);
    ~MnemonicLabel() override;

    [[nodiscard]] const QString& text() const { return text_; }
    // Takes the new text and resizes the label to it.
    void setText(const QString& text);

    // The widest the label may grow; 0 (the default) for no limit.
    void setMaximumTextWidth(int width);
    // Whether a line of the text ends in an ellipsis for want of room.
    [[nodiscard]] bool isElided() const { return elided_; }

    [[nodiscard]] QSize sizeHint() const override { return size_; }
    [[nodiscard]] QSize minimumSizeHint() const override { return sizeHint(); }

    // The text as drawn, with its "&" marks resolved, and the positions in it that are underlined.
    struct Shown {
        QString text;
        QList<qsizetype> underlined;
        bool operator==(const Shown&) const = default;
    };
    [[nodiscard]] static Shown resolveAmpersands(QStringView text);

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // Resolves the marks and lays the lines out for the current text and font,
    // then takes the size they need.
    void layOut();

    QString text_;
    // Text and font change seldom, paints and size queries often: the lines
    // stay laid out between changes.
    std::vector<std::unique_ptr<QTextLayout>> lines_;
    int lineHeight_ = 0;
    QSize size_;
    int maximumTextWidth_ = 0;
    bool elided_ = false;
};
