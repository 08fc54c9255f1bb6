#include "FrontLine.h"
#include "FullProgram.h"
#include "RosterReader.h"
#include "SingleLoad.h"

#include <string>
#include <vector>

// vardello-dump's front: a roster loaded once from a file or standard input, and the version, are
// printed here, with the load's and the printing's own libraries only; every other command line
// is the full program's, which takes over this process.
int main(int argc, char** argv)
{
    const std::vector<std::string> arguments(argc > 1 ? argv + 1 : argv, argc > 1 ? argv + argc : argv);
    const FrontLine line = FrontLine::of(arguments);
    switch (line.action) {
    case FrontLine::Action::Version:
        return printVersion();
    case FrontLine::Action::Load:
        if (line.fromStdin)
            return printLoad(loadStandardInput(), kStandardInputName, line.json);
        return printLoad(roster::RosterReader().load(line.file), line.file, line.json);
    case FrontLine::Action::HandOver:
        break;
    }
    return fullprogram::run(argv);
}
