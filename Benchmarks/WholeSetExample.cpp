// A whole-set export from the command line, for reviewers and for trying the core without the window: an
// existing set becomes a new working project, some set lists are renamed, and the set is written back as a
// complete set folder and read back. `--easy` lets the easy export solve what blocks the set first.
//
//   WholeSetExample <set.PCG> <new workspace root> <new set folder> [<set list>=<name> …] [--easy]

#include "Benchmarks/WholeSetExample/WholeSetExampleRun.h"
#include "Support/Error.h"

#include <exception>
#include <iostream>
#include <string_view>

int main(int argc, char** argv) {
    if (argc < 4) {
        std::cerr << "WholeSetExample <set.PCG> <new workspace root> <new set folder> "
                     "[<set list>=<name> ...] [--easy]\n";
        return 2;
    }
    try {
        tessaro::example::WholeSetExampleInput input;
        input.setPCG = argv[1];
        input.workspaceRoot = argv[2];
        input.destination = argv[3];
        for (int argument = 4; argument < argc; ++argument) {
            if (std::string_view(argv[argument]) == "--easy") {
                input.easy = true;
            } else {
                input.renames.insert(tessaro::example::renameFrom(argv[argument]));
            }
        }
        const tessaro::example::WholeSetExampleResult result =
            tessaro::example::runWholeSetExample(input, std::cout);
        return result.refusal ? 1 : 0;
    } catch (const tessaro::Error& error) {
        std::cerr << "Ganzes Set nicht möglich: " << error.description() << "\n";
    } catch (const std::exception& error) {
        std::cerr << "Ganzes Set nicht möglich: " << error.what() << "\n";
    }
    return 2;
}
