#include "DumpView.h"

#include "Document.h"
#include "LoadRoster.h"

#include <cstdio>
#include <cstring>
#include <string_view>

namespace {

constexpr const char* kUsage =
    "usage: vardello-dump [--json] FILE\n"
    "\n"
    "Loads the roster FILE as the window's load button does and prints what the\n"
    "window would show: the header labels the load set, one line per player row,\n"
    "and the failure message if the load showed it.\n"
    "\n"
    "  --json   print one JSON object instead of text\n"
    "  --help   print this help\n"
    "\n"
    "Exit status: 0 loaded, 1 the load showed its failure message, 2 usage error,\n"
    "3 the output could not be written.\n";

int usageError(const char* why)
{
    std::fprintf(stderr, "vardello-dump: %s\n%s", why, kUsage);
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    auto format = DumpView::Format::Text;
    const char* file = nullptr;
    bool optionsDone = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (!optionsDone && arg == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (!optionsDone && arg == "--json")
            format = DumpView::Format::Json;
        else if (!optionsDone && arg == "--")
            optionsDone = true;
        else if (!optionsDone && arg.size() > 1 && arg[0] == '-')
            return usageError("unknown option");
        else if (file)
            return usageError("more than one file");
        else
            file = argv[i];
    }
    if (!file)
        return usageError("no file given");

    DumpView view(format, file, stdout);
    roster::Document document;
    roster::LoadRoster(view, document);
    view.finish();
    // A dump that didn't reach its reader must not look like a good load.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fputs("vardello-dump: cannot write the output\n", stderr);
        return 3;
    }
    return view.failureShown() ? 1 : 0;
}
