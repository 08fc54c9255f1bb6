/*
 * Loads compiled-in XPM files into a list of images, where a file's place in its table becomes the
 * picture's number. Lookups go through image(), and pixmap() builds on it, so both share one range
 * check.
 */
#include "PictureList.h"

#include "PictureFiles.h"

#include <QLatin1StringView>
#include <QString>

#include <array>
#include <string_view>

namespace {

static_assert(picture_files::kClass.size() == PictureList::kCount, "one class picture file per number");
static_assert(picture_files::kRace.size() == PictureList::kCount, "one race picture file per number");

[[nodiscard]] QList<QImage> loadImages(const std::array<std::string_view, PictureList::kCount>& files)
{
    QList<QImage> images;
    images.reserve(PictureList::kCount);
    for (const std::string_view file : files) {
        // The length is passed along because a string_view need not end in a NUL.
        const QString path = QStringLiteral(":/pictures/")
            + QLatin1StringView(file.data(), static_cast<qsizetype>(file.size()));
        // One format for every picture: XPM files without a transparent pixel
        // would otherwise load without an alpha channel.
        images.append(QImage(path, "XPM").convertToFormat(QImage::Format_ARGB32));
    }
    return images;
}

} // namespace

PictureList PictureList::classPictures()
{
    return PictureList(loadImages(picture_files::kClass));
}

PictureList PictureList::racePictures()
{
    return PictureList(loadImages(picture_files::kRace));
}

QImage PictureList::image(qint64 number) const
{
    // Compared at 64 bits, before the cast, so that 2^32 can't turn into 0 where qsizetype is
    // narrower.
    if (number < 0 || number >= images_.size()) {
        return {};
    }
    return images_.at(static_cast<qsizetype>(number));
}

QPixmap PictureList::pixmap(qint64 number) const
{
    const QImage picture = image(number);
    if (picture.isNull()) {
        return {};
    }
    return QPixmap::fromImage(picture);
}
