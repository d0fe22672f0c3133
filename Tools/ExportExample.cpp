// An export from the command line, for reviewers and for trying the core without the window: the set
// lists of a source PCG become a new working project, which is exported into the released slots of a
// target PCG as a review package (or a complete set) and read back; a compact set is delivered to the
// instrument folder, its reports archived in the new project; in sampling mode its local samples are
// first merged into one sampling bank. `reopen` proves an export folder and turns the project it carries
// into a new working project. `--easy` first keeps the target and releases as the project's export
// settings and lets the easy export solve what blocks the export, printing what it did. `--clear-songs`
// takes the song slots of the imported set lists out first, the solution the export tasks offer for them.
// `--wave-sequences`, `--drum-kits`, `--drum-patterns` and `--ges` release the further places the window's
// export sheet releases, written as there.
//
//   ExportExample <source.PCG> <set lists, e.g. 0,3> <target.PCG> <released programs, e.g. "U-A:0-127">
//                 <released combis, e.g. "U-A:0-15" or ""> <start set list> <new project folder>
//                 <new export folder> [review|complete|compact|sampling] [--easy] [--clear-songs]
//                 [--wave-sequences "U-A:000-031"] [--drum-kits "U-A:000-015"] [--drum-patterns "900-999"]
//                 [--ges "U-B:000-003"]
//   ExportExample reopen <export folder> <new project folder>
//   ExportExample --help
// Messages come in the language of the environment (LANGUAGE, LC_ALL, LC_MESSAGES, LANG).

#include "Services/AppLocalization.h"
#include "Support/Error.h"
#include "Tools/CommandLineLanguage.h"
#include "Tools/ExportExample/ExportExampleRun.h"

#include <charconv>
#include <cstdlib>
#include <exception>
#include <fmt/format.h>
#include <iostream>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace AppLocalization = tessaro::AppLocalization;

std::set<int> setlistsFrom(std::string_view text) {
    std::set<int> setlists;
    while (!text.empty()) {
        const std::size_t comma = text.find(',');
        const std::string_view piece = text.substr(0, comma);
        int number = 0;
        const auto [end, error] = std::from_chars(piece.data(), piece.data() + piece.size(), number);
        if (error != std::errc() || end != piece.data() + piece.size()) {
            throw std::invalid_argument("Setlist-Nummern bitte wie 0,3 angeben");
        }
        setlists.insert(number);
        text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
    }
    return setlists;
}

// The usage, on standard output when asked for with --help, else on standard error with exit code 2.
int usage(bool asked) {
    const tessaro::AppLanguage language = AppLocalization::currentLanguage();
    (asked ? std::cout : std::cerr)
        << AppLocalization::text("Aufruf:", language) << "\n  "
        << AppLocalization::text(
               "ExportExample <Quell-PCG> <Setlisten, z. B. 0,3> <Ziel-PCG> <freigegebene Programs, z. B. "
               "\"U-A:0-127\"> <freigegebene Combis oder \"\"> <erste Ziel-Setlist> <neuer Projektordner> "
               "<neuer Exportordner> [review|complete|compact|sampling] [--easy] [--clear-songs] "
               "[--wave-sequences <Plätze>] [--drum-kits <Plätze>] [--drum-patterns <Nummern>] [--ges "
               "<Plätze>]",
               language)
        << "\n  "
        << AppLocalization::text("ExportExample reopen <Exportordner> <neuer Projektordner>", language)
        << "\n  ExportExample --help\n\n"
        << AppLocalization::text(
               "Übernimmt Setlisten einer Quell-PCG in ein neues Arbeitsprojekt, exportiert es in die "
               "freigegebenen Plätze der Ziel-PCG und liest den Ordner zurück. Modi: review (Prüfpaket, "
               "Vorgabe), complete (vollständiges Set), compact (kompaktes Set), sampling (kompaktes Set mit "
               "einer Sampling-Bank). --easy löst zuerst, was den Export blockiert.",
               language)
        << "\n"
        << AppLocalization::text(
               "--wave-sequences, --drum-kits, --drum-patterns und --ges geben die weiteren Plätze frei, die "
               "das "
               "Fenster unter „Zusätzliche Ressourcenplätze freigeben“ freigibt, geschrieben wie dort: z. B. "
               "\"U-A:000-031\", \"U-A:000-015\", \"900-999\", \"U-B:000-003\".",
               language)
        << "\n"
        << AppLocalization::text("reopen prüft einen Exportordner und baut daraus ein neues Arbeitsprojekt.",
                                 language)
        << "\n"
        << AppLocalization::text("Exit-Code 0: geschrieben; 1: abgelehnt, mit Grund; 2: falsche Argumente, "
                                 "Import oder Vorbereitung fehlgeschlagen.",
                                 language)
        << "\n";
    return asked ? 0 : 2;
}

} // namespace

int reopen(const char* package, const char* projectFolder) {
    try {
        tessaro::example::runReopenExample(package, projectFolder, std::cout);
        return 0;
    } catch (const tessaro::Error& error) {
        std::cerr << AppLocalization::text(
                         fmt::format("Wiederaufnahme nicht möglich: {}", error.description()),
                         AppLocalization::currentLanguage())
                  << "\n";
        return 1;
    } catch (const std::exception& error) {
        std::cerr << AppLocalization::text(fmt::format("Wiederaufnahme nicht möglich: {}", error.what()),
                                           AppLocalization::currentLanguage())
                  << "\n";
    }
    return 2;
}

int main(int argc, char** argv) {
    tessaro::tools::followEnvironmentLanguage();
    if (argc == 2 && (std::string_view(argv[1]) == "--help" || std::string_view(argv[1]) == "-h")) {
        return usage(true);
    }
    if (argc == 4 && std::string_view(argv[1]) == "reopen") {
        return reopen(argv[2], argv[3]);
    }
    tessaro::example::ExportExampleInput input;
    // The positional arguments in their order; the switches and the released places anywhere among them.
    std::vector<std::string_view> given;
    const std::map<std::string_view, std::string*> places{{"--wave-sequences", &input.releasedWaveSequences},
                                                          {"--drum-kits", &input.releasedDrumKits},
                                                          {"--drum-patterns", &input.releasedDrumPatterns},
                                                          {"--ges", &input.releasedGEs}};
    for (int index = 1; index < argc; ++index) {
        const std::string_view argument = argv[index];
        if (const auto place = places.find(argument); place != places.end()) {
            if (index + 1 == argc) {
                return usage(false);
            }
            *place->second = argv[++index];
        } else if (argument == "--easy") {
            input.easy = true;
        } else if (argument == "--clear-songs") {
            input.clearSongSlots = true;
        } else if (argument.starts_with("--")) {
            return usage(false);
        } else {
            given.push_back(argument);
        }
    }
    if (given.size() != 8 && given.size() != 9) {
        return usage(false);
    }
    try {
        input.sourcePCG = given[0];
        input.setlists = setlistsFrom(given[1]);
        input.targetPCG = given[2];
        input.releasedPrograms = given[3];
        input.releasedCombis = given[4];
        input.startSetlist = std::stoll(std::string(given[5]));
        input.projectFolder = given[6];
        input.destination = given[7];
        if (given.size() == 9) {
            const std::string_view mode = given[8];
            if (mode == "review") {
                input.mode = tessaro::ProjectExportMode::reviewPackage;
            } else if (mode == "complete") {
                input.mode = tessaro::ProjectExportMode::completeSet;
            } else if (mode == "compact") {
                input.mode = tessaro::ProjectExportMode::compactSet;
            } else if (mode == "sampling") {
                input.mode = tessaro::ProjectExportMode::compactSet;
                input.samplingMode = true;
            } else {
                return usage(false);
            }
        }
        const tessaro::example::ExportExampleResult result =
            tessaro::example::runExportExample(input, std::cout);
        return result.refusal ? tessaro::tools::printRefusal(*result.refusal) : 0;
    } catch (const tessaro::Error& error) {
        std::cerr << AppLocalization::text(fmt::format("Export nicht möglich: {}", error.description()),
                                           AppLocalization::currentLanguage())
                  << "\n";
    } catch (const std::exception& error) {
        std::cerr << AppLocalization::text(fmt::format("Export nicht möglich: {}", error.what()),
                                           AppLocalization::currentLanguage())
                  << "\n";
    }
    return 2;
}
