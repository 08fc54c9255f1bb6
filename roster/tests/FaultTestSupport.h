#pragma once

// What the fault tests share: the fault files, files written byte for byte,
// one load through the real file path, and loads in a child process for the
// cases that could hang.

#include "ChildProcess.h"
#include "RecordingView.h"
#include "RowName.h"
#include "ScratchDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace roster::testing {

using testsupport::ChildResult;
using testsupport::runInChild;
using testsupport::ScratchDir;

inline std::filesystem::path faultData(std::string_view name)
{
    return std::filesystem::path(ROSTER_TEST_DATA) / "faults" / name;
}

inline std::string readBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void writeBytes(const std::filesystem::path& path, std::string_view bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << "cannot write " << path;
}

// One press of the load button with the given file name.
inline void load(RecordingView& view, const std::string& fileName)
{
    view.file = fileName;
    loadInto(view);
}

inline RecordingView loadFresh(const std::string& fileName)
{
    RecordingView view(fileName);
    loadInto(view);
    return view;
}

// Whether the view shows exactly one failure and nothing else from this load.
inline bool failedWithNothing(const RecordingView& view)
{
    return view.failures.size() == 1 && view.failures.front() == kFailureMessage && view.rows.empty() &&
           view.log == std::vector<std::string>{"clear", "failure"};
}

// Checks `outcome` in a child: for the loads that, gone wrong, would run on
// and on (an entity bomb expanded, a device read forever) rather than fail.
inline void expectInChild(const std::function<bool()>& outcome)
{
    const ChildResult child = runInChild([&] { return outcome() ? 0 : 1; });
    EXPECT_FALSE(child.hung) << "the load never ended";
    EXPECT_TRUE(child.exited) << "the load died of signal " << child.signal;
    EXPECT_EQ(child.exitCode, 0) << "the load did not end as it should";
}

} // namespace roster::testing
