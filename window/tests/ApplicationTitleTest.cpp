#include "ApplicationTitle.h"
#include "RowName.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

struct TitleCase {
    const char* name;
    const char* programPath;
    const char* title;
};

void PrintTo(const TitleCase& param, std::ostream* out)
{
    *out << param.name;
}

class ApplicationTitle : public testing::TestWithParam<TitleCase> {};

TEST_P(ApplicationTitle, IsTheFileNameUpToItsFirstPointInLowerCaseAfterTheFirstLetter)
{
    EXPECT_EQ(applicationTitle(QString::fromUtf8(GetParam().programPath)), QString::fromUtf8(GetParam().title));
}

INSTANTIATE_TEST_SUITE_P(
    Names, ApplicationTitle,
    testing::Values(TitleCase{"plain_name", "vardello", "vardello"},
                    TitleCase{"folder_dropped", "/usr/local/bin/vardello", "vardello"},
                    TitleCase{"relative_folder_dropped", "./build/window/vardello", "vardello"},
                    TitleCase{"first_letter_kept_upper", "Vardello", "Vardello"},
                    TitleCase{"later_letters_lowered", "VARDELLO.EXE", "Vardello"},
                    TitleCase{"up_to_the_first_point", "/opt/My.Roster.Viewer.exe", "My"},
                    TitleCase{"point_in_a_folder_name_counts_not", "/opt/v1.2/Prohlížeč", "Prohlížeč"},
                    TitleCase{"non_ascii_letters_lowered", "ŽLUŤOUČKÝ.bin", "Žluťoučký"},
                    TitleCase{"first_letter_lower_stays_lower", "xVIEW", "xview"},
                    TitleCase{"name_starting_with_a_point", "/home/u/.hidden", ""},
                    TitleCase{"empty_path", "", ""},
                    TitleCase{"folder_only", "/usr/bin/", ""}),
    testsupport::nameOfRow);

} // namespace
