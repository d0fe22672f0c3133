// A whole-set export from the command line, for reviewers and for trying the core without the window: an
// existing set becomes a new working project, some set lists are renamed, and the set is written back as a
// complete set folder and read back. Sounds of other sets can be merged into places the reviewer releases;
// `--easy` lets the easy export solve what blocks the set first.
//
//   WholeSetExample <set.PCG> <new workspace root> <new set folder> [<set list>=<name> …]
//                   [--add <source.PCG>:<set list>:<target set list> …] [--release "<programs>" "<combis>"]
//                   [--karma omit] [--easy]

#include "Tools/WholeSetExample/WholeSetExampleRun.h"
#include "Support/Error.h"

#include <exception>
#include <iostream>
#include <string_view>
#include <vector>

namespace {

constexpr const char* kUsage =
    "WholeSetExample <set.PCG> <new workspace root> <new set folder> [<set list>=<name> ...]\n"
    "                [--add <source.PCG>:<set list>:<target set list> ...] [--release \"<programs>\" "
    "\"<combis>\"] [--karma omit] [--easy]\n";

} // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::cerr << kUsage;
        return 2;
    }
    try {
        tessaro::example::WholeSetExampleInput input;
        input.setPCG = argv[1];
        input.workspaceRoot = argv[2];
        input.destination = argv[3];
        for (int argument = 4; argument < argc; ++argument) {
            const std::string_view option = argv[argument];
            if (option == "--add" && argument + 1 < argc) {
                input.additions.push_back(tessaro::example::additionFrom(argv[++argument]));
            } else if (option == "--release" && argument + 2 < argc) {
                for (const tessaro::PCGObjectKind kind :
                     {tessaro::PCGObjectKind::program, tessaro::PCGObjectKind::combi}) {
                    const std::vector<tessaro::PCGObjectAddress> places =
                        tessaro::example::placesFrom(argv[++argument], kind);
                    input.released.insert(input.released.end(), places.begin(), places.end());
                }
            } else if (option == "--karma" && argument + 1 < argc &&
                       std::string_view(argv[argument + 1]) == "omit") {
                input.omitKarmaWaveformChanges = true;
                ++argument;
            } else if (option == "--easy") {
                input.easy = true;
            } else if (option.starts_with("--")) {
                std::cerr << kUsage;
                return 2;
            } else {
                input.renames.insert(tessaro::example::renameFrom(option));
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
