#include "FormHarness.h"
#include "RowName.h"
#include "WindowPlacement.h"

#include <QGuiApplication>
#include <QScreen>

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <ostream>
#include <string>

namespace {

struct FitCase {
    const char* name;
    QRect window;
    QRect available;
    QPoint expected;
};

void PrintTo(const FitCase& param, std::ostream* out)
{
    *out << param.name;
}

class FitIntoScreen : public testing::TestWithParam<FitCase> {};

TEST_P(FitIntoScreen, MovesTheWindowJustEnoughToBeSeen)
{
    EXPECT_EQ(fitIntoScreen(GetParam().window, GetParam().available), GetParam().expected);
}

// The window at its stored place and size, 507 x 388 at 397, 169.
constexpr QRect kStored(397, 169, 507, 388);

INSTANTIATE_TEST_SUITE_P(
    Places, FitIntoScreen,
    testing::Values(
        FitCase{"inside_keeps_its_place", kStored, {0, 0, 1024, 768}, {397, 169}},
        FitCase{"touching_the_right_and_bottom_edges_keeps_its_place", kStored, {0, 0, 904, 557}, {397, 169}},
        FitCase{"past_the_right_edge_moves_left", kStored, {0, 0, 800, 768}, {293, 169}},
        FitCase{"past_the_bottom_edge_moves_up", kStored, {0, 0, 1024, 500}, {397, 112}},
        FitCase{"past_both_edges_moves_up_and_left", kStored, {0, 0, 800, 500}, {293, 112}},
        FitCase{"left_of_the_area_moves_right", {-100, 169, 507, 388}, {0, 0, 1024, 768}, {0, 169}},
        FitCase{"above_the_area_moves_down", {397, -30, 507, 388}, {0, 0, 1024, 768}, {397, 0}},
        FitCase{"below_a_top_panel_moves_down", kStored, {0, 200, 1024, 568}, {397, 200}},
        FitCase{"on_a_screen_right_of_another", {1500, 169, 507, 388}, {1366, 0, 800, 600}, {1500, 169}},
        FitCase{"past_a_second_screen_moves_back_onto_it", {2000, 169, 507, 388}, {1366, 0, 800, 600}, {1659, 169}},
        FitCase{"as_wide_as_the_area_starts_at_its_left", kStored, {0, 0, 507, 768}, {0, 169}},
        FitCase{"wider_than_the_area_starts_at_its_left", kStored, {0, 0, 400, 768}, {0, 169}},
        FitCase{"taller_than_the_area_starts_at_its_top", kStored, {0, 0, 1024, 300}, {397, 0}},
        FitCase{"twice_the_scale_on_1366_by_768", kStored, {0, 0, 683, 384}, {176, 0}},
        FitCase{"larger_both_ways_keeps_the_top_left_corner_on_the_area", kStored, {200, 50, 400, 300}, {200, 50}},
        FitCase{"no_area_keeps_its_place", kStored, QRect(), {397, 169}}),
    testsupport::nameOfRow);

// The real window, on whatever offscreen screen the test runs with: ctest runs
// this test once more on each of the screens below.
TEST(WindowPlacement, OpensWhereTheScreenShowsIt)
{
    struct Screen {
        const char* name;
        QRect available;
        QPoint expected;
    };
    const Screen screens[] = {
        {"1024 x 768, which holds the window", {0, 0, 1024, 768}, {397, 169}},
        {"the offscreen default 800 x 800", {0, 0, 800, 800}, {293, 169}},
        {"1366 x 768 at twice the scale", {0, 0, 683, 384}, {176, 0}},
        {"800 x 500", {0, 0, 800, 500}, {293, 112}},
        {"400 x 300 with its corner at 200, 50", {200, 50, 400, 300}, {200, 50}},
    };
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    const Screen* screen = std::find_if(std::begin(screens), std::end(screens),
                                        [&](const Screen& each) { return each.available == available; });
    ASSERT_NE(screen, std::end(screens)) << "no expected place for a screen area of " << available.width() << " x "
                                         << available.height() << " at " << available.x() << ", "
                                         << available.y();
    SCOPED_TRACE(screen->name);

    FormHarness window;
    EXPECT_EQ(window.form->pos(), screen->expected);
    EXPECT_EQ(window.form->size(), QSize(507, 388));
}

} // namespace
