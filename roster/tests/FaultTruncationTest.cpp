// A roster caught half-written: the server is still writing its snapshot when
// the button is pressed.

#include "FaultTestSupport.h"

namespace roster::testing {
namespace {

using Row = RecordingView::Row;

const std::vector<Row> kSmallRows{
    {"Žofie", {"12", "Brod", "2", "150"}, 3, 2},
    {"Ota", {"7", "Luh", "0", "0"}, 10, 10},
};
const std::array<std::optional<std::string>, 4> kSmallLabels{
    "Název Serveru: Malá Hora", "Vlastník Serveru: Řehoř", "Maximální počet hráčů: 8", "2"};

TEST(FaultTruncation, EveryPrefixFailsCleanlyUntilTheRootIsClosedAndTheWholeFileLoadsAfterwards)
{
    const std::string whole = readBytes(faultData("small.xml"));
    const std::size_t rootClosed = whole.rfind("</roster>") + std::string_view("</roster>").size();
    ASSERT_NE(rootClosed, std::string::npos);
    ScratchDir dir;
    const auto file = dir / "vardello.xml";

    // One window for every press, as the user would have it: the labels of the
    // first complete load must survive every failed one.
    RecordingView view;
    writeBytes(file, whole);
    load(view, file.string());
    ASSERT_TRUE(view.failures.empty());
    ASSERT_EQ(view.rows, kSmallRows);
    ASSERT_EQ(view.labels, kSmallLabels);

    for (std::size_t length = 0; length < whole.size(); ++length) {
        SCOPED_TRACE("file cut after " + std::to_string(length) + " bytes");
        writeBytes(file, std::string_view(whole).substr(0, length));
        view.failures.clear();
        view.log.clear();
        load(view, file.string());
        if (length < rootClosed) {
            EXPECT_TRUE(failedWithNothing(view));
        } else {
            // Only the line break after the root is missing: a complete document.
            EXPECT_TRUE(view.failures.empty());
            EXPECT_EQ(view.rows, kSmallRows);
        }
        EXPECT_EQ(view.labels, kSmallLabels);

        writeBytes(file, whole);
        view.failures.clear();
        load(view, file.string());
        EXPECT_TRUE(view.failures.empty());
        EXPECT_EQ(view.rows, kSmallRows);
    }
}

} // namespace
} // namespace roster::testing
