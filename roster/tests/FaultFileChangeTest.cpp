// The roster changes on disk between two presses of the button: the server
// writes a new snapshot next to the old one and renames it over, or the file
// goes away. Every press reads the file anew and keeps nothing from before but
// the labels the new load doesn't reach.

#include "FaultTestSupport.h"
#include "SmallRoster.h"

#include <sys/stat.h>

namespace roster::testing {
namespace {

using testsupport::nameOfRow;

namespace fs = std::filesystem;
using Row = RecordingView::Row;

// The one row of other.xml. It shares nothing with the rows of small.xml, so a row left from the
// first load would show.
const std::vector<Row> kOtherRows{{"Kim", {"1", "Z", "M", "H"}, 0, 0}};
// other.xml has no maxplayers, so its header stops after the owner.
const Labels kSmallThenOtherLabels{"Název Serveru: Jiný", "Vlastník Serveru: Někdo", "Maximální počet hráčů: 8",
                                   "2"};

// The change gets the folder as well as the roster's path, so that it can put a new snapshot or a
// link's target beside the roster.
struct ChangeCase {
    const char* name;
    std::function<void(const fs::path& roster, const ScratchDir& dir)> change;
    bool fails;
    std::vector<Row> rows;
    // What the view shows after both loads, not after the second alone: a load that fails leaves
    // the labels of the first.
    Labels labels;
    friend void PrintTo(const ChangeCase& c, std::ostream* out) { *out << c.name; }
};

class FaultFileChange : public ::testing::TestWithParam<ChangeCase> {};

TEST_P(FaultFileChange, SecondLoadReadsTheFileAsItIsNow)
{
    const ChangeCase& c = GetParam();
    ScratchDir dir;
    const auto roster = dir / "vardello.xml";
    // A copy, so that the changes never touch the shared test data.
    fs::copy_file(faultData("small.xml"), roster);

    RecordingView view;
    load(view, roster.string());
    // The first load must have filled the view, or finding no old rows after the second would
    // prove nothing.
    ASSERT_TRUE(view.failures.empty());
    ASSERT_EQ(view.rows, kSmallRows);

    c.change(roster, dir);
    // Only the log and the failures are cleared. Rows and labels stay as the first load left them,
    // so the second has to replace or remove the rows itself.
    view.log.clear();
    view.failures.clear();
    load(view, roster.string());
    if (c.fails)
        EXPECT_TRUE(failedWithNothing(view));
    else
        EXPECT_TRUE(view.failures.empty());
    EXPECT_EQ(view.rows, c.rows);
    EXPECT_EQ(view.labels, c.labels);
}

// The copy is complete before the rename puts it in place, so the path never names a half-written
// roster. Both lie in one folder, since a rename can't cross file systems.
void renameOver(const fs::path& roster, const ScratchDir& dir)
{
    const auto fresh = dir / "vardello.xml.new";
    fs::copy_file(faultData("other.xml"), fresh);
    fs::rename(fresh, roster);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, FaultFileChange,
    ::testing::Values(
        ChangeCase{"new snapshot renamed over the old", renameOver, false, kOtherRows, kSmallThenOtherLabels},
        ChangeCase{"rewritten in place with other contents",
                   [](const fs::path& roster, const ScratchDir&) { writeBytes(roster, readBytes(faultData("other.xml"))); },
                   false, kOtherRows, kSmallThenOtherLabels},
        ChangeCase{"deleted", [](const fs::path& roster, const ScratchDir&) { fs::remove(roster); }, true, {},
                   kSmallLabels},
        ChangeCase{"emptied", [](const fs::path& roster, const ScratchDir&) { writeBytes(roster, ""); }, true, {},
                   kSmallLabels},
        ChangeCase{"replaced by a folder",
                   [](const fs::path& roster, const ScratchDir&) {
                       // The file has to go first, as a directory can't be created where a file
                       // stands.
                       fs::remove(roster);
                       fs::create_directory(roster);
                   },
                   true, {}, kSmallLabels},
        ChangeCase{"replaced by a link to another roster",
                   [](const fs::path& roster, const ScratchDir& dir) {
                       fs::copy_file(faultData("other.xml"), dir / "target.xml");
                       // create_symlink fails on an existing path, so the roster is removed before
                       // the link takes its name.
                       fs::remove(roster);
                       fs::create_symlink(dir / "target.xml", roster);
                   },
                   false, kOtherRows, kSmallThenOtherLabels},
        ChangeCase{"replaced by a dangling link",
                   [](const fs::path& roster, const ScratchDir& dir) {
                       fs::remove(roster);
                       // Nothing creates gone.xml, so the link exists but opening it fails.
                       fs::create_symlink(dir / "gone.xml", roster);
                   },
                   true, {}, kSmallLabels}),
    nameOfRow);

// A failed load must not spoil the ones after it, with the same view used for all three.
TEST(FaultFileChangeDeleted, TheFileComingBackLoadsAgain)
{
    ScratchDir dir;
    const auto roster = dir / "vardello.xml";
    fs::copy_file(faultData("small.xml"), roster);
    RecordingView view;
    load(view, roster.string());
    fs::remove(roster);
    load(view, roster.string());
    ASSERT_EQ(view.failures.size(), 1U);
    // copy_file without options refuses to overwrite, so this also relies on the removal above.
    fs::copy_file(faultData("small.xml"), roster);
    view.failures.clear();
    load(view, roster.string());
    EXPECT_TRUE(view.failures.empty());
    EXPECT_EQ(view.rows, kSmallRows);
}

} // namespace
} // namespace roster::testing
