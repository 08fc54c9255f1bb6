/*
 * Checks the class and race picture lists against the compiled-in files and against tables of what
 * the pictures should look like. Most tests run once per list or per picture, taking a row from a
 * table and building the list through listOf(). They cover size, number, transparency, which
 * pictures are identical, and numbers outside the list. The colour tests judge the pixels
 * themselves, so they notice a wrong motif even where file name and number agree.
 */
#include "PictureList.h"

#include <QColor>
#include <QDir>
#include <QImage>
#include <QPixmap>
#include <QPoint>
#include <QSize>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <limits>
#include <ostream>
#include <set>
#include <string>
#include <utility>

namespace {

enum class Which { Class, Race };

// Builds the list afresh on each call, so a test decodes its own pictures and shares no state with
// another.
[[nodiscard]] PictureList listOf(Which which)
{
    return which == Which::Class ? PictureList::classPictures() : PictureList::racePictures();
}

struct ListCase {
    const char* name;
    Which which;
};

// The names become part of the test names, so they keep to letters, digits and underscores.
const ListCase kLists[] = {
    {"class", Which::Class},
    {"race", Which::Race},
};

void PrintTo(const ListCase& listCase, std::ostream* out)
{
    *out << listCase.name;
}

std::string listName(const testing::TestParamInfo<ListCase>& info)
{
    return info.param.name;
}

// --- shape ---------------------------------------------------------------

class EveryList : public testing::TestWithParam<ListCase> {};

TEST_P(EveryList, HoldsElevenPicturesOfSixteenBySixteen)
{
    const PictureList list = listOf(GetParam().which);
    // The literal 11 pins the number itself; the comparison with kCount below would still pass if
    // the constant and the tables changed together.
    ASSERT_EQ(list.count(), 11);
    // The window sizes its picture slots by these constants.
    EXPECT_EQ(list.count(), PictureList::kCount);
    for (qint64 number = 0; number < list.count(); ++number) {
        SCOPED_TRACE(number);
        const QImage picture = list.image(number);
        ASSERT_FALSE(picture.isNull());
        EXPECT_EQ(picture.size(), QSize(16, 16));
        EXPECT_EQ(picture.size(), QSize(PictureList::kSize, PictureList::kSize));
    }
}

TEST_P(EveryList, PixmapShowsTheSamePixelsAsTheImage)
{
    const PictureList list = listOf(GetParam().which);
    for (qint64 number = 0; number < list.count(); ++number) {
        SCOPED_TRACE(number);
        const QPixmap pixmap = list.pixmap(number);
        ASSERT_FALSE(pixmap.isNull());
        // A pixmap may hold its pixels in another format, and images of different formats don't
        // compare equal, so it is converted back first.
        EXPECT_EQ(pixmap.toImage().convertToFormat(QImage::Format_ARGB32), list.image(number));
    }
}

INSTANTIATE_TEST_SUITE_P(Pictures, EveryList, testing::ValuesIn(kLists), listName);

// --- the files behind the numbers ---------------------------------------

[[nodiscard]] QString folderOf(Which which)
{
    return which == Which::Class ? QStringLiteral(":/pictures/class") : QStringLiteral(":/pictures/race");
}

// Each compiled-in file names its number before the first "-"; the list puts
// the file at that number, and leaves no file of the folder out.
TEST_P(EveryList, ShowsEachFileOfItsFolderAtTheNumberItsNameBeginsWith)
{
    const PictureList list = listOf(GetParam().which);
    // The sorting order has no effect on the result, because the number is taken from each file's
    // name and not from its place here.
    const QStringList files = QDir(folderOf(GetParam().which)).entryList(QDir::Files, QDir::Name);
    ASSERT_EQ(files.size(), PictureList::kCount) << files.join(u' ').toStdString();
    std::set<int> numbers;
    for (const QString& file : files) {
        SCOPED_TRACE(file.toStdString());
        bool isNumber = false;
        // A name beginning with "07-" gives 7. toInt() returns 0 on failure, so without the flag a
        // name with no number would be taken for picture 0.
        const int number = file.section(u'-', 0, 0).toInt(&isNumber);
        ASSERT_TRUE(isNumber);
        numbers.insert(number);
        // The same format and conversion as in the list's own loading; without them equal pictures
        // would compare unequal.
        const QImage picture = QImage(folderOf(GetParam().which) + u'/' + file, "XPM")
                                   .convertToFormat(QImage::Format_ARGB32);
        ASSERT_FALSE(picture.isNull());
        EXPECT_EQ(list.image(number), picture);
    }
    // The set drops repeats. Eleven different numbers, each matching a picture that isn't null,
    // must be exactly 0 to 10, so no number is left without its file.
    EXPECT_EQ(numbers.size(), files.size()) << "two files begin with the same number";
}

// --- mask ----------------------------------------------------------------

// Every picture masks its four corners; these few mask some more pixels of
// their motif as well.
struct ExtraMaskCase {
    Which which;
    qint64 number;
    int extraTransparent;
};

const ExtraMaskCase kExtraMasks[] = {
    {Which::Race, 3, 2},  // the hooded face
    {Which::Race, 4, 2},  // the skull
    {Which::Race, 10, 5}, // the blue-skinned face
};

// Gives 0 for a picture without a row in the table, which then has to be transparent at its four
// corners and nowhere else.
[[nodiscard]] int extraTransparentOf(Which which, qint64 number)
{
    for (const ExtraMaskCase& extra : kExtraMasks) {
        if (extra.which == which && extra.number == number) {
            return extra.extraTransparent;
        }
    }
    return 0;
}

// Combines both lists with the numbers 0 to 10, which makes 22 pictures; the end of testing::Range
// is not included.
class EveryPicture : public testing::TestWithParam<std::tuple<ListCase, int>> {};

TEST_P(EveryPicture, IsMaskedAtTheCornersAndOpaqueInTheMiddle)
{
    const auto& [listCase, number] = GetParam();
    const QImage picture = listOf(listCase.which).image(number);
    ASSERT_EQ(picture.size(), QSize(16, 16));

    const QPoint corners[] = {{0, 0}, {15, 0}, {0, 15}, {15, 15}};
    for (const QPoint corner : corners) {
        EXPECT_EQ(qAlpha(picture.pixel(corner)), 0) << "corner " << corner.x() << "," << corner.y();
    }
    // The middle of the picture is where the motif sits.
    for (int y = 4; y < 12; ++y) {
        // Columns and rows 4 to 11 make 64 pixels, all of which must be fully opaque.
        for (int x = 4; x < 12; ++x) {
            EXPECT_EQ(qAlpha(picture.pixel(x, y)), 255) << "pixel " << x << "," << y;
        }
    }
}

TEST_P(EveryPicture, MaskIsOneBitWithOnlyTheCornersAndTheMotifsOwnPixelsTransparent)
{
    const auto& [listCase, number] = GetParam();
    const QImage picture = listOf(listCase.which).image(number);
    ASSERT_EQ(picture.size(), QSize(16, 16));

    int transparent = 0;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            const int alpha = qAlpha(picture.pixel(x, y));
            // Partly transparent pixels are refused here, so counting the zeros below describes
            // the whole mask.
            EXPECT_TRUE(alpha == 0 || alpha == 255) << "pixel " << x << "," << y << " alpha " << alpha;
            transparent += alpha == 0 ? 1 : 0;
        }
    }
    // Race picture 3 must have 4 + 2 = 6 transparent pixels and race picture 10 must have 4 + 5 =
    // 9.
    EXPECT_EQ(transparent, 4 + extraTransparentOf(listCase.which, number));
}

// Gives names such as "race_10"; the list's name keeps equal numbers of the two lists apart.
std::string pictureName(const testing::TestParamInfo<std::tuple<ListCase, int>>& info)
{
    return std::string(std::get<0>(info.param).name) + "_" + std::to_string(std::get<1>(info.param));
}

INSTANTIATE_TEST_SUITE_P(Pictures, EveryPicture,
                         testing::Combine(testing::ValuesIn(kLists), testing::Range(0, PictureList::kCount)),
                         pictureName);

// --- identical pairs -----------------------------------------------------

struct PairsCase {
    const char* name;
    Which which;
    // The smaller number comes first in each pair, because the test looks pairs up in that order
    // and would never find one written the other way round.
    std::set<std::pair<int, int>> identical;
};

const PairsCase kPairs[] = {
    {"class", Which::Class, {{5, 6}, {8, 9}}},
    {"race", Which::Race, {{8, 9}}},
};

void PrintTo(const PairsCase& pairs, std::ostream* out)
{
    *out << pairs.name;
}

class IdenticalPairs : public testing::TestWithParam<PairsCase> {};

TEST_P(IdenticalPairs, OnlyThePairsShareTheirPixels)
{
    const PictureList list = listOf(GetParam().which);
    ASSERT_EQ(list.count(), PictureList::kCount);
    for (int first = 0; first < list.count(); ++first) {
        // Starting after `first` compares each pair once, 55 in all for eleven pictures. A pair
        // missing from the table must differ, so an accidental copy fails as well.
        for (int second = first + 1; second < list.count(); ++second) {
            const bool expected = GetParam().identical.contains({first, second});
            EXPECT_EQ(list.image(first) == list.image(second), expected)
                << "pictures " << first << " and " << second;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Pictures, IdenticalPairs, testing::ValuesIn(kPairs),
                         [](const testing::TestParamInfo<PairsCase>& info) { return std::string(info.param.name); });

// --- numbers that select no picture --------------------------------------

struct NoPictureCase {
    const char* name;
    qint64 number;
};

// Covers both sides of the range, near and far. The last row would read as picture 1 if cut down
// to 32 bits.
const NoPictureCase kNoPicture[] = {
    {"minus_one_means_none", -1},
    {"minus_two", -2},
    {"one_past_the_last", 11},
    {"twelve", 12},
    {"lowest_64_bit", std::numeric_limits<qint64>::min()},
    {"highest_64_bit", std::numeric_limits<qint64>::max()},
    // Would read as picture 0 or 3 if the number were cut down to 32 bits.
    {"two_to_the_32", qint64{1} << 32},
    {"two_to_the_32_plus_3", (qint64{1} << 32) + 3},
    {"minus_two_to_the_32_plus_1", -(qint64{1} << 32) + 1},
};

void PrintTo(const NoPictureCase& noPicture, std::ostream* out)
{
    *out << noPicture.number;
}

class NoPicture : public testing::TestWithParam<std::tuple<ListCase, NoPictureCase>> {};

TEST_P(NoPicture, GivesNullImageAndPixmap)
{
    const auto& [listCase, noPicture] = GetParam();
    const PictureList list = listOf(listCase.which);
    EXPECT_TRUE(list.image(noPicture.number).isNull());
    // Asked separately, since pixmap() has to pass the null image on as a null pixmap.
    EXPECT_TRUE(list.pixmap(noPicture.number).isNull());
}

INSTANTIATE_TEST_SUITE_P(Pictures, NoPicture,
                         testing::Combine(testing::ValuesIn(kLists), testing::ValuesIn(kNoPicture)),
                         [](const testing::TestParamInfo<std::tuple<ListCase, NoPictureCase>>& info) {
                             // Joins both names, as in "race_minus_two". The number itself would
                             // not do, since a minus sign is not allowed in a test name.
                             return std::string(std::get<0>(info.param).name) + "_"
                                 + std::get<1>(info.param).name;
                         });

// --- order: each number shows the motif the table gives it ---------------

// A colour family as ranges of hue (degrees, wrapping when from > to),
// saturation and value.
struct ColourFamily {
    const char* name;
    int hueFrom;
    int hueTo;
    double saturationMin;
    double saturationMax;
    double valueMin;
    double valueMax;

    [[nodiscard]] bool contains(QRgb pixel) const
    {
        // fromRgb() ignores the pixel's alpha, so a transparent pixel would be judged by its
        // colour too.
        const QColor colour = QColor::fromRgb(pixel);
        const int hue = colour.hsvHue();
        // Greys, black and white have no hue and report -1, which a wrapping range such as kRed's
        // would otherwise accept as being at most 16.
        if (hue < 0) {
            return false;
        }
        // With kRed, 345 to 16, the hues 350 and 10 are inside and 180 is not. With kBlue, 200 to
        // 250, both bounds must hold.
        const bool inHue = hueFrom <= hueTo ? hue >= hueFrom && hue <= hueTo : hue >= hueFrom || hue <= hueTo;
        const double saturation = colour.hsvSaturationF();
        const double value = colour.valueF();
        return inHue && saturation >= saturationMin && saturation <= saturationMax && value >= valueMin
            && value <= valueMax;
    }
};

// Families may overlap: hue 205 with saturation 0.47 and value 0.8 belongs to both kBlue and
// kPaleBlue. A match therefore shows that a colour is present, not that a neighbouring family is
// absent.
constexpr ColourFamily kBlue{"blue", 200, 250, 0.45, 1.0, 0.45, 1.0};
constexpr ColourFamily kPaleBlue{"pale_blue", 185, 215, 0.10, 0.50, 0.75, 1.0};
constexpr ColourFamily kBlueGrey{"blue_grey", 195, 230, 0.10, 0.35, 0.45, 0.90};
constexpr ColourFamily kGold{"gold", 38, 56, 0.50, 1.0, 0.75, 1.0};
constexpr ColourFamily kGreen{"green", 85, 150, 0.35, 1.0, 0.35, 1.0};
constexpr ColourFamily kRed{"red", 345, 16, 0.60, 1.0, 0.45, 1.0};
constexpr ColourFamily kViolet{"violet", 260, 300, 0.30, 1.0, 0.50, 1.0};
constexpr ColourFamily kBrown{"brown", 15, 40, 0.40, 1.0, 0.30, 0.75};

// A picture may have more than one row, and each row must pass by itself: class picture 5 has to
// show red and also gold.
struct MotifColourCase {
    const char* motif;
    Which which;
    qint64 number;
    ColourFamily colour;
};

// The pictures whose motif names a colour; a list in the wrong order puts
// another motif, with other colours, at the number.
const MotifColourCase kMotifColours[] = {
    {"sword_on_blue_ground", Which::Class, 0, kBlue},
    {"golden_emblem", Which::Class, 1, kGold},
    {"green_bladed_dagger", Which::Class, 3, kGreen},
    {"pale_blue_staff", Which::Class, 4, kPaleBlue},
    {"red_and_gold_crest_red", Which::Class, 5, kRed},
    {"red_and_gold_crest_gold", Which::Class, 5, kGold},
    {"second_crest_red", Which::Class, 6, kRed},
    {"violet_hand", Which::Class, 8, kViolet},
    {"second_violet_hand", Which::Class, 9, kViolet},
    {"brown_claw", Which::Class, 10, kBrown},
    {"fair_haired_bearded_face", Which::Race, 0, kGold},
    {"green_skinned_face", Which::Race, 1, kGreen},
    {"red_beard", Which::Race, 2, kRed},
    {"violet_skinned_hooded_face", Which::Race, 3, kViolet},
    {"blue_grey_face", Which::Race, 7, kBlueGrey},
    {"red_haired_face", Which::Race, 8, kRed},
    {"second_red_haired_face", Which::Race, 9, kRed},
    {"blue_skinned_face", Which::Race, 10, kBlue},
};

void PrintTo(const MotifColourCase& motif, std::ostream* out)
{
    *out << motif.motif;
}

class MotifColour : public testing::TestWithParam<MotifColourCase> {};

TEST_P(MotifColour, MiddleOfThePictureShowsTheMotifsColour)
{
    const MotifColourCase& motif = GetParam();
    // A number outside the list would give a null image, which the size check below stops before
    // any pixel is read.
    const QImage picture = listOf(motif.which).image(motif.number);
    ASSERT_EQ(picture.size(), QSize(16, 16));

    // The middle 8 x 8 pixels, where the motif sits; an eighth of them is
    // more than the frame, outlines or a stray highlight could make up.
    int inFamily = 0;
    for (int y = 4; y < 12; ++y) {
        for (int x = 4; x < 12; ++x) {
            inFamily += motif.colour.contains(picture.pixel(x, y)) ? 1 : 0;
        }
    }
    // The red and gold hue ranges don't meet, so class picture 5 needs at least 16 of its 64
    // middle pixels to pass both its rows.
    EXPECT_GE(inFamily, 8) << motif.colour.name << " pixels in the middle of picture " << motif.number;
}

INSTANTIATE_TEST_SUITE_P(Pictures, MotifColour, testing::ValuesIn(kMotifColours),
                         [](const testing::TestParamInfo<MotifColourCase>& info) {
                             // Test names must be unique within the suite, so two rows for one
                             // picture need different motif names, as the two crest rows have.
                             return std::string(info.param.motif);
                         });

} // namespace
