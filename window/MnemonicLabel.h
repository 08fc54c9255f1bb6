#pragma once

#include <QList>
#include <QString>
#include <QStringView>
#include <QWidget>

// A header label: one line per line break of its text, sized to the text,
// opaque in the window colour. "&x" shows x underlined without the "&", "&&"
// shows a single "&".
class MnemonicLabel : public QWidget {
    Q_OBJECT

public:
    explicit MnemonicLabel(QWidget* parent = nullptr);

    [[nodiscard]] const QString& text() const { return text_; }
    // Takes the new text and resizes the label to it.
    void setText(const QString& text);

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override { return sizeHint(); }

    // The text as drawn, after the "&" rule, and the positions in it that are underlined.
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
    QString text_;
};
