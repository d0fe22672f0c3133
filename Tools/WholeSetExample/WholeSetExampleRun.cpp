/*
 * Opens a set as a project in a workspace, edits that project, writes it out as a whole set and
 * prints what the manifest and the checksum list on disk say. additionFrom, placesFrom and
 * renameFrom turn argument texts into input values and throw std::invalid_argument on a malformed
 * one. runWholeSetExample applies renames, additions, releases and the easy run in turn through
 * the project document, so each works on what the earlier ones stored. A RunLeftovers object spans
 * the run and clears away the workspace and new folders unless writing and verifying both succeed.
 */
#include "Tools/WholeSetExample/WholeSetExampleRun.h"

#include "PCG/PCGChunkReader.h"
#include "PCG/PCGSetListReader.h"
#include "Project/ProjectStore.h"
#include "Services/AppLocalization.h"
#include "Slots/PCGWorkingSetImport.h"
#include "Slots/ProjectSlotBatchEditor.h"
#include "Support/Error.h"
#include "Support/Files.h"
#include "Support/Folders.h"
#include "Target/TargetUsageAddress.h"
#include "Target/WholeSetReleases.h"
#include "Tools/EasyExportLines.h"
#include "WholeSet/WholeSetExporter.h"
#include "WholeSet/WholeSetWorkspace.h"

#include <algorithm>
#include <charconv>
#include <fmt/format.h>
#include <stdexcept>

namespace tessaro::example {

namespace {

namespace fs = std::filesystem;

// Limit for each JSON document read back from the set folder: 64 * 1024 * 1024 = 67108864 bytes.
constexpr std::size_t kMaximumDocumentBytes = std::size_t{64} * 1024 * 1024;

std::string readText(const fs::path& file) {
    const Bytes bytes = readWholeFile(file, kMaximumDocumentBytes);
    return {bytes.begin(), bytes.end()};
}

// The whole text has to be one decimal number from 0 to highest. from_chars takes no leading blank
// or plus sign and stops at the first foreign character, so the comparison with the text's end
// refuses "12x"; "-1" parses but fails the sign test. With highest 127, "007" gives 7 and "128" is
// refused. An overflowing number sets error. The usage sentence becomes the exception's message.
std::int64_t numberFrom(std::string_view text, std::int64_t highest, const char* usage) {
    std::int64_t value = -1;
    const auto [stop, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || stop != text.data() + text.size() || value < 0 ||
        value > highest) {
        throw std::invalid_argument(usage);
    }
    return value;
}

// Lays one set list of another PCG over the start of a target set list: read the source's slots,
// remove the target slots in their way, then place the new ones from position 0.
void add(const WholeSetExampleAddition& addition, const fs::path& projectURL) {
    // Described once and used twice: the drafted slots carry this source's id, and place() below
    // gets the same source, so the two match.
    const SourceVersion source = PCGWorkingSetImport::describedSource(addition.sourcePCG);
    const PCGFile file = PCGChunkReader::read(addition.sourcePCG);
    const std::vector<DraftSlot> slots =
        PCGWorkingSetImport::draftSetlist(file.data, file.root, PCGSetListReader::read(file.root, file.data),
                                          static_cast<int>(addition.setlist), source.id, true)
            .slots;
    const KronosProject project = ProjectStore::load(projectURL);
    // at() throws std::out_of_range for a set list the project does not have. The reference points
    // into the snapshot loaded above, so target.id stays valid while remove() changes the document
    // on disk.
    const DraftSetlist& target = project.draftSetlists.at(static_cast<std::size_t>(addition.target));
    std::unordered_set<UUID> replaced;
    for (const DraftSlot& slot : target.slots) {
        // Frees the positions 0 to slots.size() - 1. With 16 source slots, a target slot at 15
        // goes and one at 16 stays, as does a slot without a target position.
        if (slot.targetPosition && *slot.targetPosition < static_cast<std::int64_t>(slots.size())) {
            replaced.insert(slot.id);
        }
    }
    if (!replaced.empty()) {
        ProjectSlotBatchEditor::remove(replaced, target.id, projectURL);
    }
    // Occupied::refuse works here only because the positions were freed first; without the
    // removal, a target slot in the way would count as occupied.
    ProjectSlotBatchEditor::place(slots, source, target.id, 0, ProjectSlotBatchEditor::Occupied::refuse,
                                  projectURL, nullptr);
}

// The folders of `folder`'s chain that do not exist yet, innermost first.
std::vector<fs::path> missingFolders(const fs::path& folder) {
    std::vector<fs::path> missing;
    // A destination given as a bare name has an empty parent path, which means the current
    // directory, so nothing is missing.
    if (folder.empty()) {
        return missing;
    }
    // Walks upwards until something exists. If only /a is there, /a/b/c gives /a/b/c and then
    // /a/b. A dangling link counts as existing, because symlink_status does not follow it. The
    // root is its own parent, which is what the break below tests to end the walk.
    for (fs::path walked = fs::absolute(folder); !fs::exists(fs::symlink_status(walked));
         walked = walked.parent_path()) {
        missing.push_back(walked);
        if (walked == walked.parent_path()) {
            break;
        }
    }
    return missing;
}

// What a run makes before it knows whether the set can be written: the opened workspace and the set
// folder's missing parents. A run that writes no set takes them away again, so that the same command can
// simply be run once more; the folders only while they are still empty.
struct RunLeftovers {
    std::optional<fs::path> workspace;
    std::vector<fs::path> folders; // innermost first
    bool kept = false;

    // Has to be declared, because the deleted copy constructor suppresses the implicit default
    // one. Copying is ruled out since the destructor deletes folders, and a copy would delete them
    // while the run still uses them.
    RunLeftovers() = default;
    RunLeftovers(const RunLeftovers&) = delete;
    RunLeftovers& operator=(const RunLeftovers&) = delete;
    ~RunLeftovers() {
        if (kept) {
            return;
        }
        // Errors are swallowed, because this may run while an exception unwinds the stack and a
        // second one would end the program. The workspace goes first, with all its content, since
        // a folder that still holds it could not be removed.
        std::error_code ignored;
        if (workspace) {
            fs::remove_all(*workspace, ignored);
        }
        for (const fs::path& folder : folders) {
            // remove() takes only an empty directory, so a folder that has gained other content
            // stays. Innermost first lets each parent become empty before its own turn.
            fs::remove(folder, ignored);
        }
    }
};

// The example's lines are written in German and printed in the language the program speaks: German
// unless the program follows the environment's language (Tools/CommandLineLanguage.h).
void printMerge(const WholeSetMergeManifest& merge, std::ostream& out) {
    const AppLanguage language = AppLocalization::currentLanguage();
    out << AppLocalization::text(fmt::format("Platzierungen: {}", merge.placements.size()), language) << "\n";
    for (const WholeSetMergePlacement& placement : merge.placements) {
        out << "  " << TargetUsageAddress::primary(placement.source).label() << " → "
            << TargetUsageAddress::primary(placement.target).label() << "\n";
    }
    out << AppLocalization::text(
               fmt::format("Zusätzliche Samplebanken: {} in {}", merge.banks.size(), merge.directory),
               language)
        << "\n";
    for (const CompactBankMapping& bank : merge.banks) {
        out << "  " << bank.stem << " " << bank.targetBankUUID << "\n";
    }
    out << AppLocalization::text(fmt::format("Beibehaltene Samplebanken: {}", merge.retainedBanks.size()),
                                 language)
        << "\n";
    for (const std::string& bank : merge.retainedBanks) {
        out << "  " << bank << "\n";
    }
}

} // namespace

// The colons are searched from the right, so the path may contain some itself: "C:/A.PCG:0:1"
// gives the path C:/A.PCG, set list 0 and target 1.
WholeSetExampleAddition additionFrom(std::string_view text) {
    constexpr const char* usage = "Ergänzungen bitte wie Quelle.PCG:0:1 angeben";
    const std::size_t last = text.rfind(':');
    // Without the test for last == 0, last - 1 would wrap around to the largest size and rfind
    // would search the whole text again.
    const std::size_t middle =
        last == std::string_view::npos || last == 0 ? std::string_view::npos : text.rfind(':', last - 1);
    if (middle == std::string_view::npos || middle == 0) {
        throw std::invalid_argument(usage);
    }
    return {fs::path(std::string(text.substr(0, middle))),
            numberFrom(text.substr(middle + 1, last - middle - 1), 127, usage),
            numberFrom(text.substr(last + 1), 127, usage)};
}

// Both ends of a range count: "17:0-2,18:5" gives 17:0, 17:1, 17:2 and 18:5, in that order. Empty
// text gives no places, so programs can be released without combis. Places named twice stay in the
// list twice, and one malformed item refuses the whole text.
std::vector<PCGObjectAddress> placesFrom(std::string_view text, PCGObjectKind kind) {
    constexpr const char* usage = "Plätze bitte wie 17:0-127,18:5 angeben";
    std::vector<PCGObjectAddress> places;
    while (!text.empty()) {
        const std::size_t comma = text.find(',');
        const std::string_view item = text.substr(0, comma);
        // Without a comma the rest becomes empty and the loop ends. A trailing comma is accepted
        // for the same reason, while an empty item between two commas fails for want of a colon.
        text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
        const std::size_t colon = item.find(':');
        if (colon == std::string_view::npos) {
            throw std::invalid_argument(usage);
        }
        const std::int64_t bank = numberFrom(item.substr(0, colon), 31, usage);
        const std::string_view range = item.substr(colon + 1);
        const std::size_t dash = range.find('-');
        // With no dash, substr takes the whole range, so a single slot is read as first and used
        // again as last.
        const std::int64_t first = numberFrom(range.substr(0, dash), 127, usage);
        const std::int64_t last =
            dash == std::string_view::npos ? first : numberFrom(range.substr(dash + 1), 127, usage);
        if (last < first) {
            throw std::invalid_argument(usage);
        }
        for (std::int64_t index = first; index <= last; ++index) {
            places.push_back({kind, bank, index});
        }
    }
    return places;
}

// Only the first equals sign separates, and the name is taken as it stands: "3=A=B" renames set
// list 3 to "A=B", and "3=" gives an empty name.
std::pair<std::int64_t, std::string> renameFrom(std::string_view text) {
    const std::size_t equals = text.find('=');
    std::int64_t setlist = -1;
    // Adding npos to the pointer would leave the text, so without an equals sign the end of the
    // text is used and the check below refuses it.
    const char* end = text.data() + (equals == std::string_view::npos ? text.size() : equals);
    const auto [stop, error] = std::from_chars(text.data(), end, setlist);
    if (equals == std::string_view::npos || error != std::errc() || stop != end || setlist < 0 ||
        setlist > 127) {
        throw std::invalid_argument("Umbenennungen bitte wie 0=Probe angeben");
    }
    return {setlist, std::string(text.substr(equals + 1))};
}

WholeSetExampleResult runWholeSetExample(const WholeSetExampleInput& input, std::ostream& out) {
    WholeSetExampleResult result;
    RunLeftovers leftovers;
    // Has to be asked before the workspace is opened; folders made by then would count as existing
    // and would be left behind.
    leftovers.folders = missingFolders(input.workspaceRoot);
    result.projectURL = WholeSetWorkspace::open(input.setPCG, input.workspaceRoot,
                                                WholeSetExporter::exportWriters().exportFolders);
    // Known only once open() has returned. If it throws, just the still empty folders of the root
    // are taken away.
    leftovers.workspace = result.projectURL.parent_path();
    const AppLanguage language = AppLocalization::currentLanguage();
    out << AppLocalization::text(fmt::format("Projekt: {}", result.projectURL.string()), language) << "\n";
    // One snapshot serves all renames, since only the ids are read from it and renaming leaves
    // those usable.
    const KronosProject project = ProjectStore::load(result.projectURL);
    for (const auto& [setlist, name] : input.renames) {
        ProjectStore::renameDraftSetlist(project.draftSetlists.at(static_cast<std::size_t>(setlist)).id, name,
                                         result.projectURL);
    }
    // Each addition loads the project afresh, so of two additions to the same target the later one
    // replaces the earlier one's slots at the positions it covers.
    for (const WholeSetExampleAddition& addition : input.additions) {
        add(addition, result.projectURL);
    }
    // The writer gets only project, destination and policy, so the released places have to be
    // stored in the project before the easy run and the write.
    if (!input.released.empty()) {
        WholeSetMergeSettings::save(input.released, {}, result.projectURL);
    }
    KarmaWaveformPolicy policy = input.omitKarmaWaveformChanges ? KarmaWaveformPolicy::omitWaveformChanges()
                                                                : KarmaWaveformPolicy::preserve();
    // Runs after all edits, and its policy takes the place of the one chosen from the input.
    if (input.easy) {
        result.easy = EasyExport::resolve(result.projectURL, ProjectStore::load(result.projectURL));
        printEasyExport(*result.easy, out);
        policy = result.easy->policy;
    }
    // The writer makes no parents; a set folder named below folders still to be made gets them here.
    const std::vector<fs::path> parents = missingFolders(input.destination.parent_path());
    // Put in front, so that parents lying below the workspace root are removed before the root's
    // own folders. Recorded before anything is created, so a creation that fails halfway is
    // cleaned up too.
    leftovers.folders.insert(leftovers.folders.begin(), parents.begin(), parents.end());
    try {
        if (!parents.empty()) {
            createFolders(parents.front());
        }
        WholeSetExporter::write(result.projectURL, input.destination, policy);
        WholeSetExporter::verify(input.destination);
    } catch (const Error& error) {
        // A failed verification counts as a refusal just like a failed write. As kept is still
        // false, the workspace is removed on return, and projectURL in the result then names a
        // document that is gone.
        result.refusal = error.description();
        return result;
    }
    // Set before the read-back, so that a failure while decoding or printing does not take away
    // the project of a set already written and verified.
    leftovers.kept = true;
    result.manifest = WholeSetExportManifest::decodeDocument(readText(input.destination / "WholeSet.json"));
    result.checksums = ExportFileChecksum::decodeDocument(readText(input.destination / "Checksums.json"));
    const WholeSetExportManifest& manifest = *result.manifest;
    out << AppLocalization::text(
               fmt::format("Geschrieben und geprüft: {}", manifest.destinationStem.value_or(manifest.pcg)),
               language)
        << "\n";
    out << AppLocalization::text(fmt::format("Geänderte Bytebereiche: {}", manifest.changes.size()), language)
        << "\n";
    for (const WholeSetByteChange& change : manifest.changes) {
        out << fmt::format("  {} +{}\n", change.offset, change.length);
    }
    // The checksums list every file but their own.
    std::vector<std::string> files{"Checksums.json"};
    for (const ExportFileChecksum& file : result.checksums) {
        files.push_back(file.path);
    }
    std::sort(files.begin(), files.end());
    out << AppLocalization::text(fmt::format("Dateien: {}", files.size()), language) << "\n";
    for (const std::string& file : files) {
        out << "  " << file << "\n";
    }
    // A manifest without this list and one with an empty list print the same: a count of 0 and no
    // addresses.
    const std::vector<PCGObjectAddress> cleared =
        manifest.removedPrograms.value_or(std::vector<PCGObjectAddress>{});
    out << AppLocalization::text(fmt::format("Stumme Init-Programs: {}", cleared.size()), language) << "\n";
    for (const PCGObjectAddress& address : cleared) {
        out << "  " << TargetUsageAddress::primary(address).label() << "\n";
    }
    if (manifest.merge) {
        printMerge(*manifest.merge, out);
    }
    return result;
}

} // namespace tessaro::example
