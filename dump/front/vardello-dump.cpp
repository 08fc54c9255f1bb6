#include "FullProgram.h"
#include "PlainLoad.h"
#include "RosterReader.h"
#include "SingleLoad.h"

#include <optional>
#include <string>
#include <vector>

// vardello-dump's front: a roster loaded once from a file or standard input is printed here,
// with the load's and the printing's own libraries only; every other command line is the full
// program's, which takes over this process.
int main(int argc, char** argv)
{
    const std::vector<std::string> arguments(argc > 1 ? argv + 1 : argv, argc > 1 ? argv + argc : argv);
    const std::optional<PlainLoad> load = PlainLoad::of(arguments);
    if (!load)
        return fullprogram::run(argv);
    if (load->fromStdin)
        return printLoad(loadStandardInput(), kStandardInputName, load->json);
    return printLoad(roster::RosterReader().load(load->file), load->file, load->json);
}
