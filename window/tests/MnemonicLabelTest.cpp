/*
 * Checks how a label turns ampersands into underlines, and how it sizes, draws and shortens its
 * text. The table-driven suites each feed rows of a case struct to one parameterised body, and a
 * row's name identifies it in failure output. The other tests compare a label with a second one
 * that should look the same, or with QFontMetrics for the same font. Sizes are read straight after
 * a setter, with no layout or event loop in between, so the label has to resize itself inside the
 * setter. Drawing is judged from the pixels of a grabbed image.
 */
#include "MnemonicLabel.h"
#include "RowName.h"

#include <QFontMetrics>
#include <QImage>

#include <gtest/gtest.h>

#include <ostream>

namespace {

// The underlined positions index the shown text, not the source: in "&&&x" the x is at 3, but the
// shown "&x" has it at 1.
struct AmpersandCase {
    const char* name;
    const char* text;
    const char* shown;
    QList<qsizetype> underlined;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of its
// type; otherwise a failure prints the raw bytes of the struct.
void PrintTo(const AmpersandCase& param, std::ostream* out)
{
    *out << param.name;
}

class AmpersandMarks : public testing::TestWithParam<AmpersandCase> {};

TEST_P(AmpersandMarks, HidesTheMarkAndUnderlinesTheNextCharacter)
{
    const MnemonicLabel::Shown expected{QString::fromUtf8(GetParam().shown), GetParam().underlined};
    EXPECT_EQ(MnemonicLabel::resolveAmpersands(QString::fromUtf8(GetParam().text)), expected);
}

// Marks pair up from the left. In "&&&x" the first two give a literal ampersand and the third
// underlines x; in "&&&&" two pairs give two ampersands and no underline. Whatever follows a
// single mark takes the underline, even a space or a line break, and a mark with nothing after it
// disappears.
INSTANTIATE_TEST_SUITE_P(
    Texts, AmpersandMarks,
    testing::Values(AmpersandCase{"plain_text_unchanged", "Název Serveru: x", "Název Serveru: x", {}},
                    AmpersandCase{"mark_underlines_the_first_letter", "&Soubor", "Soubor", {0}},
                    AmpersandCase{"mark_inside_a_word", "Na&číst", "Načíst", {2}},
                    AmpersandCase{"double_mark_shows_one", "Tom && Jerry", "Tom & Jerry", {}},
                    AmpersandCase{"double_then_single", "&&&x", "&x", {1}},
                    AmpersandCase{"single_then_double", "&&&&", "&&", {}},
                    AmpersandCase{"mark_before_a_space_underlines_it", "a& b", "a b", {1}},
                    AmpersandCase{"lone_mark_at_the_end_is_dropped", "Konec&", "Konec", {}},
                    AmpersandCase{"several_marks", "&a&b", "ab", {0, 1}},
                    AmpersandCase{"mark_before_a_line_break", "a&\nb", "a\nb", {1}}),
    testsupport::nameOfRow);


TEST(MnemonicLabelSize, FollowsTheShownTextNotTheMarks)
{
    MnemonicLabel marked;
    // Both texts show as "Soubor & spol.", one with an underline and one without, so equal sizes
    // mean that neither the marks nor the underline take up room.
    marked.setText(QStringLiteral("&Soubor && spol."));
    MnemonicLabel plain;
    plain.setText(QStringLiteral("Soubor && spol."));
    EXPECT_EQ(marked.size(), plain.size());

    MnemonicLabel longer;
    longer.setText(QStringLiteral("Soubor && spol. a další"));
    EXPECT_GT(longer.width(), plain.width());
    EXPECT_EQ(longer.height(), plain.height());
}

TEST(MnemonicLabelSize, EmptyLabelMeasuresAsOneSpace)
{
    MnemonicLabel label;
    const QFontMetrics metrics(label.font());
    EXPECT_EQ(label.size(), QSize(metrics.horizontalAdvance(u' '), metrics.height()));
    // Going through "x" first makes the label shrink back, which a label that merely starts out at
    // the right size would not prove.
    label.setText(QStringLiteral("x"));
    label.setText(QString());
    EXPECT_EQ(label.size(), QSize(metrics.horizontalAdvance(u' '), metrics.height()));
}

struct LineCase {
    const char* name;
    const char* text;
    int lines;
};

void PrintTo(const LineCase& param, std::ostream* out)
{
    *out << param.name;
}

class MnemonicLabelLines : public testing::TestWithParam<LineCase> {};

TEST_P(MnemonicLabelLines, OneLinePerLineBreak)
{
    MnemonicLabel label;
    label.setText(QString::fromUtf8(GetParam().text));
    // The height is an exact multiple of the font height, so no extra leading goes between lines:
    // "a\n\nb" is three heights, the empty middle line included.
    EXPECT_EQ(label.height(), QFontMetrics(label.font()).height() * GetParam().lines);
}

INSTANTIATE_TEST_SUITE_P(Breaks, MnemonicLabelLines,
                         testing::Values(LineCase{"no_break", "jedna", 1}, LineCase{"line_feed", "jedna\ndvě", 2},
                                         LineCase{"carriage_return", "jedna\rdvě", 2},
                                         LineCase{"cr_lf_is_one_break", "jedna\r\ndvě", 2},
                                         LineCase{"trailing_break_adds_a_line", "jedna\n", 2},
                                         LineCase{"two_breaks", "a\n\nb", 3}),
                         testsupport::nameOfRow);

TEST(MnemonicLabelSize, FontChangeResizes)
{
    MnemonicLabel label;
    label.setText(QStringLiteral("12"));
    QFont big = label.font();
    big.setPixelSize(23);
    big.setBold(true);
    const QSize before = label.size();
    label.setFont(big);
    EXPECT_GT(label.width(), before.width());
    EXPECT_EQ(label.height(), QFontMetrics(big).height());
}

// The lines are laid out when the text or the font changes; a label that went
// through other texts and fonts draws and measures as one made fresh.
TEST(MnemonicLabelPaint, ShowsTheLatestTextAndFont)
{
    // The two labels take the font and the final text in opposite orders, so a layout refreshed by
    // only one of the setters would show up as a difference.
    QFont big;
    big.setPixelSize(23);
    big.setBold(true);
    MnemonicLabel fresh;
    fresh.setFont(big);
    fresh.setText(QStringLiteral("Ná&zev\nserveru"));

    MnemonicLabel changed;
    // Wider than the final text, on a single line and marked at another position, so a leftover
    // width, line or underline would change the size or the image.
    changed.setText(QStringLiteral("&Jiný text, delší než ten poslední"));
    changed.setText(QStringLiteral("Ná&zev\nserveru"));
    changed.setFont(big);

    EXPECT_EQ(changed.size(), fresh.size());
    EXPECT_EQ(changed.sizeHint(), fresh.sizeHint());
    EXPECT_EQ(changed.grab().toImage(), fresh.grab().toImage());
}

// The underline is drawn below the marked letter only.
TEST(MnemonicLabelPaint, UnderlinesTheMarkedLetter)
{
    QFont font;
    font.setPixelSize(20);
    const auto inkRows = [&](const QString& text) {
        MnemonicLabel label;
        label.setFont(font);
        label.setText(text);
        QImage image = label.grab().toImage();
        // The top right corner serves as background because the texts used here end in a low
        // letter, which leaves that corner empty.
        const QRgb background = image.pixel(image.width() - 1, 0);
        // Rows below the baseline that hold ink under the first letter's span.
        const int baseline = QFontMetrics(font).ascent();
        const int firstLetter = QFontMetrics(font).horizontalAdvance(u'W');
        int rows = 0;
        // W, o and w have no descenders, so ink this far down can come only from an underline.
        for (int y = baseline + 1; y < image.height(); ++y)
            for (int x = 0; x < firstLetter; ++x)
                if (image.pixel(x, y) != background) {
                    ++rows;
                    // Leaves only the inner loop, so a row counts once however many inked pixels
                    // it has.
                    break;
                }
        return rows;
    };
    EXPECT_GT(inkRows(QStringLiteral("&Wow")), 0);
    EXPECT_EQ(inkRows(QStringLiteral("Wo&w")), 0);
    EXPECT_EQ(inkRows(QStringLiteral("Wow")), 0);
}

// A width to end before: lines that pass it end in an ellipsis within it, the others stay whole,
// and the text the label holds stays whole.
struct LimitCase {
    const char* name;
    const char* text;
    // In the same units as the label's width, and inclusive: a label exactly this wide passes.
    int limit;
    bool elided;
    friend void PrintTo(const LimitCase& c, std::ostream* out) { *out << c.name; }
};

class MnemonicLabelLimit : public testing::TestWithParam<LimitCase> {};

TEST_P(MnemonicLabelLimit, EndsInAnEllipsisWithinTheLimit)
{
    const LimitCase& c = GetParam();
    MnemonicLabel unlimited;
    unlimited.setText(QString::fromUtf8(c.text));
    MnemonicLabel label;
    label.setText(QString::fromUtf8(c.text));
    label.setMaximumTextWidth(c.limit);
    EXPECT_EQ(label.isElided(), c.elided);
    // The text comes back as it was set, with its ampersands and line breaks, even while a
    // shortened form is displayed.
    EXPECT_EQ(label.text(), QString::fromUtf8(c.text));
    EXPECT_EQ(label.height(), unlimited.height()) << "every line stays";
    EXPECT_LE(label.width(), c.limit);
    if (!c.elided) {
        EXPECT_EQ(label.size(), unlimited.size());
    }

    // Zero lifts the limit. The full size can return only because the label kept its whole text.
    label.setMaximumTextWidth(0);
    EXPECT_FALSE(label.isElided()) << "without a limit the label is whole again";
    EXPECT_EQ(label.size(), unlimited.size());
}

INSTANTIATE_TEST_SUITE_P(
    Texts, MnemonicLabelLimit,
    testing::Values(LimitCase{"short_text_stays_whole", "Hvozd", 200, false},
                    LimitCase{"long_text_is_cut", "Velmi dlouhý název serveru, který přesahuje", 80, true},
                    LimitCase{"a_mark_past_the_cut_goes_with_it", "Velmi dlouhý název serveru &x", 60, true},
                    LimitCase{"only_the_long_line_of_two", "Krátký\nVelmi dlouhý název serveru, který přesahuje",
                              80, true}),
    testsupport::nameOfRow);

// The ellipsis itself is never underlined, even where a mark stood at the cut.
TEST(MnemonicLabelPaint, TheEllipsisCarriesNoUnderline)
{
    QFont font;
    font.setPixelSize(20);
    const auto grabOf = [&](const QString& text) {
        MnemonicLabel label;
        label.setFont(font);
        label.setText(text);
        // Room for three W and the ellipsis, plus two spare pixels, which is too little for seven
        // W. The cut therefore falls at the fourth W, the one marked in the first text.
        label.setMaximumTextWidth(QFontMetrics(font).horizontalAdvance(QStringLiteral("WWW…")) + 2);
        // Without this check, two uncut labels would be compared and the ellipsis never tested. It
        // has to be an EXPECT, since ASSERT macros do not compile in a function that returns a
        // value.
        EXPECT_TRUE(label.isElided());
        return label.grab().toImage();
    };
    // The mark falls on the character the ellipsis stands for.
    EXPECT_EQ(grabOf(QStringLiteral("WWW&WWWW")), grabOf(QStringLiteral("WWWWWWW")));
}

} // namespace
