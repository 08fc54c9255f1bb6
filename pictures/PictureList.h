#pragma once

#include <QImage>
#include <QList>
#include <QPixmap>

// A fixed list of small pictures that rows select by a zero-based number.
// The pictures are drawn as XPM sources under pictures/ and compiled in.
class PictureList {
public:
    static constexpr int kCount = 11;
    static constexpr int kSize = 16;

    // The class emblems, for class numbers 1 to 11.
    [[nodiscard]] static PictureList classPictures();
    // The race portraits, for race numbers 1 to 11.
    [[nodiscard]] static PictureList racePictures();

    [[nodiscard]] int count() const { return static_cast<int>(images_.size()); }
    // The picture at `number`, or a null image when the number selects none
    // (anything outside 0 .. count() - 1, -1 included).
    [[nodiscard]] QImage image(qint64 number) const;
    [[nodiscard]] QPixmap pixmap(qint64 number) const;

private:
    explicit PictureList(QList<QImage> images) : images_(std::move(images)) {}

    QList<QImage> images_;
};
