#include "PictureList.h"

#include <QLatin1StringView>
#include <QString>

#include <array>
#include <string_view>

namespace {

// In picture-number order; the resource paths are those of pictures/CMakeLists.txt.
constexpr std::array<std::string_view, PictureList::kCount> kClassFiles{
    "class/00-sword.xpm",
    "class/01-golden-emblem.xpm",
    "class/02-bow.xpm",
    "class/03-green-dagger.xpm",
    "class/04-pale-staff.xpm",
    "class/05-crest.xpm",
    "class/06-crest.xpm",
    "class/07-flaming-staff.xpm",
    "class/08-violet-hand.xpm",
    "class/09-violet-hand.xpm",
    "class/10-claw.xpm",
};

constexpr std::array<std::string_view, PictureList::kCount> kRaceFiles{
    "race/00-fair-bearded.xpm",
    "race/01-green-skinned.xpm",
    "race/02-red-beard.xpm",
    "race/03-violet-hooded.xpm",
    "race/04-skull.xpm",
    "race/05-horned-beard.xpm",
    "race/06-goggles.xpm",
    "race/07-blue-grey.xpm",
    "race/08-green-eyes.xpm",
    "race/09-green-eyes.xpm",
    "race/10-blue-skinned.xpm",
};

[[nodiscard]] QList<QImage> loadImages(const std::array<std::string_view, PictureList::kCount>& files)
{
    QList<QImage> images;
    images.reserve(PictureList::kCount);
    for (const std::string_view file : files) {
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
    return PictureList(loadImages(kClassFiles));
}

PictureList PictureList::racePictures()
{
    return PictureList(loadImages(kRaceFiles));
}

QImage PictureList::image(qint64 number) const
{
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
