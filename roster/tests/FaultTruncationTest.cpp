// A roster caught half-written: the server is still writing its snapshot when
// the button is pressed.

#include "FaultTestSupport.h"
#include "SmallRoster.h"
#include "Utf16.h"

namespace roster::testing {
namespace {

using testsupport::nameOfRow;

using testsupport::utf16le;

struct TruncationCase {
    const char* name;
    const char* file;
    std::string rootEnd; // the closing tag of the root, in the file's encoding
    friend void PrintTo(const TruncationCase& c, std::ostream* out) { *out << c.name; }
};

class FaultTruncation : public ::testing::TestWithParam<TruncationCase> {};

TEST_P(FaultTruncation, EveryPrefixFailsCleanlyUntilTheRootIsClosedAndTheWholeFileLoadsAfterwards)
{
    const std::string whole = readBytes(faultData(GetParam().file));
    const std::string& rootEnd = GetParam().rootEnd;
    ASSERT_NE(whole.rfind(rootEnd), std::string::npos);
    const std::size_t rootClosed = whole.rfind(rootEnd) + rootEnd.size();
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

// UTF-16 can also be cut inside a character, between its two bytes.
INSTANTIATE_TEST_SUITE_P(Encodings, FaultTruncation,
                         ::testing::Values(TruncationCase{"utf8", "small.xml", "</roster>"},
                                           TruncationCase{"utf16", "small-utf16.xml", utf16le("</roster>")}),
                         nameOfRow);

} // namespace
} // namespace roster::testing
