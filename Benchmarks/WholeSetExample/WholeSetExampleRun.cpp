/*
 * Turns command-line input into a written set folder and a printed report. The run passes its
 * state through the project on disk: opening creates it, renames change it there, and the easy
 * export and the writer are handed its path. The report comes from the two JSON documents in the
 * finished folder, so they are read only after writing and verifying succeed.
 */
#include "Benchmarks/WholeSetExample/WholeSetExampleRun.h"

#include "Benchmarks/EasyExportLines.h"
#include "Project/ProjectStore.h"
#include "Support/Error.h"
#include "Support/Files.h"
#include "Target/TargetUsageAddress.h"
#include "WholeSet/WholeSetExporter.h"
#include "WholeSet/WholeSetWorkspace.h"

#include <charconv>
#include <fmt/format.h>
#include <stdexcept>

namespace tessaro::example {

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kMaximumDocumentBytes = std::size_t{64} * 1024 * 1024;

std::string readText(const fs::path& file) {
    const Bytes bytes = readWholeFile(file, kMaximumDocumentBytes);
    return {bytes.begin(), bytes.end()};
}

} // namespace

// Splits at the first equals sign, so "12=A=B" gives set list 12 and the name "A=B", and "5="
// gives an empty name. The number must fill everything before the sign: "7x=Probe" stops early at
// the x, and "=Probe" has no digits, so both throw.
std::pair<std::int64_t, std::string> renameFrom(std::string_view text) {
    const std::size_t equals = text.find('=');
    std::int64_t setlist = -1;
    const char* end = text.data() + (equals == std::string_view::npos ? text.size() : equals);
    const auto [stop, error] = std::from_chars(text.data(), end, setlist);
    if (equals == std::string_view::npos || error != std::errc() || stop != end || setlist < 0 ||
        setlist > 127) {
        throw std::invalid_argument("Umbenennungen wie 0=Probe angeben");
    }
    return {setlist, std::string(text.substr(equals + 1))};
}

WholeSetExampleResult runWholeSetExample(const WholeSetExampleInput& input, std::ostream& out) {
    WholeSetExampleResult result;
    result.projectURL = WholeSetWorkspace::open(input.setPCG, input.workspaceRoot,
                                                WholeSetExporter::exportWriters().exportFolders);
    out << "Projekt: " << result.projectURL.string() << "\n";
    const KronosProject project = ProjectStore::load(result.projectURL);
    // The IDs come from the project loaded before the first rename; this copy keeps the old names.
    for (const auto& [setlist, name] : input.renames) {
        ProjectStore::renameDraftSetlist(project.draftSetlists.at(static_cast<std::size_t>(setlist)).id, name,
                                         result.projectURL);
    }
    KarmaWaveformPolicy policy = KarmaWaveformPolicy::preserve();
    if (input.easy) {
        // Loads the project again so that the easy export sees the renames just stored.
        result.easy = EasyExport::resolve(result.projectURL, ProjectStore::load(result.projectURL));
        printEasyExport(*result.easy, out);
        policy = result.easy->policy;
    }
    // Only an Error becomes a refusal; other exceptions reach the caller. A refused result still
    // carries the project path and any easy-export outcome, but no manifest or checksums.
    try {
        WholeSetExporter::write(result.projectURL, input.destination, policy);
        WholeSetExporter::verify(input.destination);
    } catch (const Error& error) {
        result.refusal = error.description();
        out << "Nicht geschrieben: " << *result.refusal << "\n";
        return result;
    }
    result.manifest = WholeSetExportManifest::decodeDocument(readText(input.destination / "WholeSet.json"));
    result.checksums = ExportFileChecksum::decodeDocument(readText(input.destination / "Checksums.json"));
    const WholeSetExportManifest& manifest = *result.manifest;
    out << "Geschrieben und geprüft: " << manifest.destinationStem.value_or(manifest.pcg) << "\n";
    out << "Geänderte Bytebereiche: " << manifest.changes.size() << "\n";
    for (const WholeSetByteChange& change : manifest.changes) {
        out << fmt::format("  {} +{}\n", change.offset, change.length);
    }
    // Prints one more than the paths listed below: five checksums give 6.
    out << "Dateien: " << result.checksums.size() + 1 << "\n";
    for (const ExportFileChecksum& file : result.checksums) {
        out << "  " << file.path << "\n";
    }
    const std::vector<PCGObjectAddress> cleared =
        manifest.removedPrograms.value_or(std::vector<PCGObjectAddress>{});
    out << "Stumme Init-Programs: " << cleared.size() << "\n";
    for (const PCGObjectAddress& address : cleared) {
        out << "  " << TargetUsageAddress::primary(address).label() << "\n";
    }
    return result;
}

} // namespace tessaro::example
