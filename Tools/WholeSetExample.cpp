// A whole-set export from the command line, for reviewers and for trying the core without the window: an
// existing set becomes a new working project, some set lists are renamed, and the set is written back as a
// complete set folder and read back. Sounds of other sets can be merged into places the reviewer releases;
// `--easy` lets the easy export solve what blocks the set first.
//
//   WholeSetExample <set.PCG> <new workspace root> <new set folder> [<set list>=<name> …]
//                   [--add <source.PCG>:<set list>:<target set list> …] [--release "<programs>" "<combis>"]
//                   [--karma omit] [--easy]
//   WholeSetExample --help
// Messages come in the language of the environment (LANGUAGE, LC_ALL, LC_MESSAGES, LANG).

#include "Services/AppLocalization.h"
#include "Support/Error.h"
#include "Tools/CommandLineLanguage.h"
#include "Tools/WholeSetExample/WholeSetExampleRun.h"

#include <exception>
#include <fmt/format.h>
#include <iostream>
#include <string_view>
#include <vector>

namespace {

namespace AppLocalization = tessaro::AppLocalization;

// The usage, on standard output when asked for with --help, else on standard error with exit code 2.
int usage(bool asked) {
    const tessaro::AppLanguage language = AppLocalization::currentLanguage();
    (asked ? std::cout : std::cerr)
        << AppLocalization::text("Aufruf:", language) << "\n  "
        << AppLocalization::text(
               "WholeSetExample <Set-PCG> <neuer Arbeitsordner> <neuer Set-Ordner> [<Setlist>=<Name> ...] "
               "[--add <Quell-PCG>:<Setlist>:<Ziel-Setlist> ...] [--release \"<Programs>\" \"<Combis>\"] "
               "[--karma omit] [--easy]",
               language)
        << "\n  WholeSetExample --help\n\n"
        << AppLocalization::text(
               "Öffnet ein vorhandenes Set als neues Arbeitsprojekt, benennt Setlisten um "
               "(<Setlist>=<Name>), "
               "fügt Slots anderer Sets in freigegebene Plätze ein (--add, --release) und schreibt das ganze "
               "Set "
               "in einen neuen Ordner, den es zurückliest. --karma omit schaltet KARMA-Wellenformwechsel der "
               "Ergänzungen ab; --easy löst zuerst, was das Set blockiert.",
               language)
        << "\n"
        << AppLocalization::text("Exit-Code 0: geschrieben und geprüft; 1: abgelehnt, mit Grund; 2: falsche "
                                 "Argumente, Öffnen oder Umbenennen fehlgeschlagen.",
                                 language)
        << "\n";
    return asked ? 0 : 2;
}

} // namespace

int main(int argc, char** argv) {
    tessaro::tools::followEnvironmentLanguage();
    if (argc == 2 && (std::string_view(argv[1]) == "--help" || std::string_view(argv[1]) == "-h")) {
        return usage(true);
    }
    if (argc < 4) {
        return usage(false);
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
                return usage(false);
            } else {
                input.renames.insert(tessaro::example::renameFrom(option));
            }
        }
        const tessaro::example::WholeSetExampleResult result =
            tessaro::example::runWholeSetExample(input, std::cout);
        return result.refusal ? tessaro::tools::printRefusal(*result.refusal) : 0;
    } catch (const tessaro::Error& error) {
        std::cerr << AppLocalization::text(fmt::format("Ganzes Set nicht möglich: {}", error.description()),
                                           AppLocalization::currentLanguage())
                  << "\n";
    } catch (const std::exception& error) {
        std::cerr << AppLocalization::text(fmt::format("Ganzes Set nicht möglich: {}", error.what()),
                                           AppLocalization::currentLanguage())
                  << "\n";
    }
    return 2;
}
