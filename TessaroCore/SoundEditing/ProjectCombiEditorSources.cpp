/*
 * Proves timbre edits of combis against the source PCG files and an exported one, and stores or
 * removes them in the project document. Saving loads the document, compares the stored edit with
 * the one the caller saw, tries the new edit on the source's combi record and then commits;
 * restoring only compares, removes and commits. Both carry the document's original bytes through
 * to the commit, so a change made in between is detected. Source files are tied to their stored
 * fingerprint around the reads. Checking an export follows each edit through the export's plan to
 * its new place and compares the timbre found there.
 */
#include "SoundEditing/ProjectCombiEditorSources.h"

#include "Document/CombiEditError.h"
#include "Document/DraftDependencyError.h"
#include "Document/ProjectCombiEditor.h"
#include "Document/ProjectError.h"
#include "PCG/PCGChunkReader.h"
#include "PCG/PCGCombiReader.h"
#include "PCG/PCGObjectRawReader.h"
#include "PCG/PCGProgramMetadata.h"
#include "PCG/PCGTimbreSettings.h"
#include "Project/ExportFolderPlan.h"
#include "Project/ProjectRepository.h"
#include "Project/ProjectStore.h"
#include "Project/SourceFingerprint.h"
#include "Support/Cancellation.h"
#include "Support/Files.h"
#include "Support/JSONCoding.h"
#include "Support/SafePath.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <vector>

namespace tessaro::ProjectCombiEditor {

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kProgramIndexByte = 0; // in a timbre block
constexpr std::size_t kProgramBankByte = 1;
constexpr std::size_t kStatusByte = 2; // bits 5–7
constexpr std::int64_t kStatusINT = 1;
constexpr std::int64_t kStatusBTH = 2;
constexpr std::int64_t kBuiltInIndexLimit = 128;

fs::path pcgOf(const SourceVersion& source) {
    if (!source.pcgLocationHint) {
        throw DraftDependencyError::missingPCGPath();
    }
    return fs::path(*source.pcgLocationHint);
}

// The result of a raw read is looked up by address, so the random ID only has to be unique and
// need not be remembered.
TargetDemand combiDemand(const SourceVersion& source, const PCGObjectAddress& address) {
    return {UUID::random(), source.id, address, "Combi", std::nullopt, std::nullopt};
}

// The program the edited timbre plays, when it plays one.
std::optional<PCGObjectAddress> playedProgram(const CombiTimbreEdit& edit) {
    // Applying the edit to its own expected timbre yields the edited block without a file read.
    // The status is the top three bits of its byte, so 0x2A gives 1 (INT) and 0x45 gives 2 (BTH).
    // An edit that names a program yields an address whatever its status.
    const Bytes block = edit.applying(edit.expectedTimbre);
    const std::int64_t status = block[kStatusByte] >> 5;
    if (!edit.program && status != kStatusINT && status != kStatusBTH) {
        return std::nullopt;
    }
    return PCGObjectAddress{PCGObjectKind::program, block[kProgramBankByte], block[kProgramIndexByte]};
}

// One placement of "VerificationPlan.json": where the export put an object of a source.
struct ExportMapping {
    // The "from" numbers locate the object in the source, the "to" numbers in the exported file.
    UUID sourceID;
    std::string kind; // "combi" or "program"; other kinds are never matched
    std::int64_t fromBank = 0;
    std::int64_t fromIndex = 0;
    std::int64_t toBank = 0;
    std::int64_t toIndex = 0;
};

std::vector<ExportMapping> exportMappings(const fs::path& directory) {
    return ExportFolderPlan::readPlan(directory, [](const nlohmann::json& plan) {
        std::vector<ExportMapping> mappings;
        ExportFolderPlan::forEachPlacement(plan, [&](const nlohmann::json& entry) {
            mappings.push_back({JSONCoding::requiredValue<UUID>(entry, "sourceID"),
                                JSONCoding::requiredValue<std::string>(entry, "kind"),
                                JSONCoding::requiredInteger(entry, "fromBank"),
                                JSONCoding::requiredInteger(entry, "fromIndex"),
                                JSONCoding::requiredInteger(entry, "toBank"),
                                JSONCoding::requiredInteger(entry, "toIndex")});
        });
        return mappings;
    });
}

// The one placement of kind `kind` of the object; nothing when there is none, invalidEdit for two.
std::optional<ExportMapping> placementOf(const std::vector<ExportMapping>& mappings, std::string_view kind,
                                         const UUID& sourceID, std::int64_t bank, std::int64_t index) {
    // The scan runs on after a match, because a second placement would leave it open which target
    // the object has.
    std::optional<ExportMapping> found;
    for (const ExportMapping& mapping : mappings) {
        if (mapping.kind != kind || mapping.sourceID != sourceID || mapping.fromBank != bank ||
            mapping.fromIndex != index) {
            continue;
        }
        if (found) {
            throw CombiEditError::invalidEdit();
        }
        found = mapping;
    }
    return found;
}

constexpr std::size_t kExportedBusByte = 29;
constexpr std::size_t kExportedMuteByte = 34; // bit 7

std::int64_t statusOf(ByteView block) {
    return block[kStatusByte] >> 5;
}

// Compares one edited timbre in the export with what the source and the edits predict. The
// settings are compared in parsed form; bus, status and program number are then compared on the
// raw block, the program number after translation through the plan. Any difference throws
// changedSource.
void verifyExportedTimbre(const KronosProject& project, const CombiTimbreEdit& edit,
                          const std::vector<ExportMapping>& mappings, ByteView exportedRecord) {
    const auto source = std::ranges::find(project.sources, edit.sourceID, &SourceVersion::id);
    if (source == project.sources.end()) {
        throw ProjectError::missingSource();
    }
    const Bytes original = record(*source, edit.address());
    // Takes all of the project's edits, not just this one, since other timbres of the same combi
    // may be edited too.
    const Bytes expected = apply(project.combiEdits, edit.sourceID, edit.address(), original, original);
    // Has to come before the offset is computed: a timbre of -1 cast to std::size_t would become a
    // huge offset.
    if (edit.timbre < 0 || edit.timbre >= static_cast<std::int64_t>(PCGCombiReader::kTimbres)) {
        throw CombiEditError::invalidEdit();
    }
    const std::size_t start = PCGCombiReader::kTimbreBlocksOffset +
                              PCGTimbreSettings::kBlockBytes * static_cast<std::size_t>(edit.timbre);
    const ByteView expectedBlock = slice(expected, start, PCGTimbreSettings::kBlockBytes);
    const ByteView exported = slice(exportedRecord, start, PCGTimbreSettings::kBlockBytes);
    if (PCGTimbreSettings::read(expectedBlock) != PCGTimbreSettings::read(exported)) {
        throw CombiEditError::changedSource();
    }
    // Only the three status bits are compared, not the whole byte: 0x21 and 0x3F both count as
    // status 1.
    const Bytes own = edit.applying(edit.expectedTimbre);
    if (own[kExportedBusByte] != exported[kExportedBusByte] || statusOf(own) != statusOf(exported)) {
        throw CombiEditError::changedSource();
    }
    std::int64_t bank = own[kProgramBankByte];
    std::int64_t index = own[kProgramIndexByte];
    const std::int64_t status = statusOf(own);
    // Mute is read from the block with the project's edits applied, while bank, index and status
    // come from this edit's own block.
    const bool muted = (expectedBlock[kExportedMuteByte] & 0x80) != 0;
    // An unmuted INT or BTH timbre outside the built-in banks must follow its program to the new
    // place. If the plan moves bank 2, index 5 to bank 3, index 17, the exported block has to hold
    // 3 and 17. In every other case the numbers must be unchanged and no placement is needed.
    if ((status == kStatusINT || status == kStatusBTH) && !muted && !isBuiltInProgramBank(bank)) {
        const std::optional<ExportMapping> program =
            placementOf(mappings, "program", edit.sourceID, bank, index);
        if (!program) {
            throw CombiEditError::invalidEdit();
        }
        bank = program->toBank;
        index = program->toIndex;
    }
    if (exported[kProgramIndexByte] != index || exported[kProgramBankByte] != bank) {
        throw CombiEditError::changedSource();
    }
}

// One key per timbre: source, combi and timbre.
bool sameTimbre(const CombiTimbreEdit& left, const CombiTimbreEdit& right) {
    // Settings are left out on purpose of the key: two edits with different values for one timbre
    // still match, which lets a new edit replace the old one.
    return left.sourceID == right.sourceID && left.bank == right.bank && left.index == right.index &&
           left.timbre == right.timbre;
}

// Returns a copy, so the result stays valid when the list is changed afterwards.
std::optional<CombiTimbreEdit> storedEditOf(const KronosProject& project, const CombiTimbreEdit& edit) {
    const auto found = std::ranges::find_if(
        project.combiEdits, [&edit](const CombiTimbreEdit& stored) { return sameTimbre(stored, edit); });
    return found == project.combiEdits.end() ? std::nullopt : std::optional(*found);
}

// The commit shared by save and restore: the file must still hold `contents` before the cancellation
// check, and again under the project lock.
void commitEdits(const KronosProject& project, const fs::path& projectURL, const Bytes& contents) {
    // Whole contents are compared, so any differing byte counts as a change, even one that leaves
    // the edits as they were.
    if (readWholeFile(projectURL, ProjectStore::maximumDocumentBytes) != contents) {
        throw CombiEditError::changedProject();
    }
    throwIfCancelled();
    ProjectRepository::replaceExpectingContents(project, projectURL, contents);
}

} // namespace

// The fingerprint is verified before and after the read, so that bytes from a file replaced
// meanwhile are not returned.
Bytes record(const SourceVersion& source, const PCGObjectAddress& address) {
    const fs::path pcg = pcgOf(source);
    SourceFingerprint::verify(source, pcg);
    std::map<PCGObjectAddress, Bytes> records = PCGObjectRawReader::read(pcg, {combiDemand(source, address)});
    const auto found = records.find(address);
    if (found == records.end()) {
        throw CombiEditError::invalidEdit();
    }
    SourceFingerprint::verify(source, pcg);
    // The map is local and about to be destroyed, so its bytes can be moved out; without std::move
    // they would be copied.
    return std::move(found->second);
}

// Checks that the programs assigned by the edits can be read from the source. Edits that set
// neither status nor program are passed over, and with none left the file is not opened. A source
// without a PCG path returns quietly here, whereas record and verify throw for it.
void verifyAssignments(std::span<const CombiTimbreEdit> edits, const SourceVersion& source) {
    std::vector<const CombiTimbreEdit*> assigning;
    for (const CombiTimbreEdit& edit : edits) {
        if (edit.statusCode || edit.program) {
            assigning.push_back(&edit);
        }
    }
    if (assigning.empty() || !source.pcgLocationHint) {
        return;
    }
    const fs::path pcg(*source.pcgLocationHint);
    // Parsed once and shared by all lookups below.
    const PCGFile file = PCGChunkReader::read(pcg);
    for (const CombiTimbreEdit* edit : assigning) {
        const std::optional<PCGObjectAddress> program = playedProgram(*edit);
        // A built-in bank is exempt only for indexes 0 to 127; index 128 in such a bank is looked
        // up like any other program.
        if (!program || (isBuiltInProgramBank(program->bankID) && program->index < kBuiltInIndexLimit)) {
            continue;
        }
        // The metadata is not used; the read is made only for the check.
        namingFile(pcg, [&] { PCGProgramMetadata::read(*program, file.data, file.root); });
    }
    SourceFingerprint::verify(source, pcg);
}

// Works source by source, so each PCG's combi records are fetched in one read. Sources without
// edits are skipped before their path is needed, and a missing file there does no harm to this
// check.
void verify(const KronosProject& project) {
    project.validate();
    for (const SourceVersion& source : project.sources) {
        std::vector<CombiTimbreEdit> edits;
        std::copy_if(project.combiEdits.begin(), project.combiEdits.end(), std::back_inserter(edits),
                     [&](const CombiTimbreEdit& edit) { return edit.sourceID == source.id; });
        if (edits.empty()) {
            continue;
        }
        throwIfCancelled();
        const fs::path pcg = pcgOf(source);
        SourceFingerprint::verify(source, pcg);
        std::vector<TargetDemand> demands;
        for (const CombiTimbreEdit& edit : edits) {
            const PCGObjectAddress address = edit.address();
            // Several edits may share a combi: three edited timbres of one combi give one demand.
            if (std::none_of(demands.begin(), demands.end(),
                             [&](const TargetDemand& demand) { return demand.sourceAddress == address; })) {
                demands.push_back(combiDemand(source, address));
            }
        }
        const std::map<PCGObjectAddress, Bytes> records = PCGObjectRawReader::read(pcg, demands);
        for (const TargetDemand& demand : demands) {
            const auto found = records.find(demand.sourceAddress);
            if (found == records.end()) {
                throw CombiEditError::invalidEdit();
            }
            // The edited bytes are discarded; the call serves to prove the edits against the
            // record.
            apply(edits, source.id, demand.sourceAddress, found->second, found->second);
        }
        verifyAssignments(edits, source);
        SourceFingerprint::verify(source, pcg);
    }
}

void verifyExportedControls(const KronosProject& project, const fs::path& directory) {
    if (project.combiEdits.empty()) {
        return;
    }
    const std::vector<ExportMapping> mappings = exportMappings(directory);
    // The pointers refer to the project's own edit list, which must stay unchanged while they are
    // in use.
    std::vector<std::pair<const CombiTimbreEdit*, PCGObjectAddress>> pairs;
    std::vector<TargetDemand> demands;
    for (const CombiTimbreEdit& edit : project.combiEdits) {
        const std::optional<ExportMapping> combi =
            placementOf(mappings, "combi", edit.sourceID, edit.bank, edit.index);
        // A combi that the export does not contain has nothing to compare, so its edits are
        // skipped.
        if (!combi) {
            continue;
        }
        const PCGObjectAddress to{PCGObjectKind::combi, combi->toBank, combi->toIndex};
        pairs.emplace_back(&edit, to);
        if (std::ranges::none_of(demands, [&](const TargetDemand& d) { return d.sourceAddress == to; })) {
            // These addresses belong to the exported file rather than to a source, hence the
            // project's ID in place of a source ID.
            demands.push_back({UUID::random(), project.id, to, "Export-Combi", std::nullopt, std::nullopt});
        }
    }
    if (pairs.empty()) {
        return;
    }
    const std::map<PCGObjectAddress, Bytes> exported =
        PCGObjectRawReader::read(SafePath::relativeURL("Candidate.PCG", directory), demands);
    for (const auto& [edit, to] : pairs) {
        throwIfCancelled();
        const auto found = exported.find(to);
        if (found == exported.end()) {
            throw CombiEditError::invalidEdit();
        }
        verifyExportedTimbre(project, *edit, mappings, found->second);
    }
}

void save(const CombiTimbreEdit& edit, const std::optional<CombiTimbreEdit>& expectedPrevious,
          const fs::path& projectURL) {
    edit.validate();
    const Bytes contents = readWholeFile(projectURL, ProjectStore::maximumDocumentBytes);
    KronosProject project = ProjectStore::load(contents, projectURL);
    // An empty expectedPrevious means the caller saw no stored edit, so finding one now is a
    // conflict just like finding a different one. Checked before the PCG is read.
    if (storedEditOf(project, edit) != expectedPrevious) {
        throw CombiEditError::changedProject();
    }
    const auto source = std::ranges::find(project.sources, edit.sourceID, &SourceVersion::id);
    if (source == project.sources.end()) {
        throw ProjectError::missingSource();
    }
    const Bytes combi = record(*source, edit.address());
    // Applied only to prove the edit against the source's timbre; the bytes are not kept.
    const std::vector<CombiTimbreEdit> alone{edit};
    (void)apply(alone, edit.sourceID, edit.address(), combi, combi);
    verifyAssignments(alone, *source);

    // Removing before adding keeps one edit per timbre; a replaced edit moves to the end of the
    // list.
    std::erase_if(project.combiEdits, [&edit](const CombiTimbreEdit& stored) { return sameTimbre(stored, edit); });
    // An edit that leaves the timbre's bytes as they are and sets no solo is not stored. Saving
    // one that returns to the source's values therefore just deletes the earlier edit.
    if (edit.solo || edit.applying(edit.expectedTimbre) != edit.expectedTimbre) {
        project.combiEdits.push_back(edit);
    }
    commitEdits(project, projectURL, contents);
}

// Takes the edit back by deleting it, which is enough because the source PCG was not altered. The
// stored edit must equal the given one in full; if it differs or is already gone, changedProject
// is thrown and nothing is written.
void restore(const CombiTimbreEdit& edit, const fs::path& projectURL) {
    const Bytes contents = readWholeFile(projectURL, ProjectStore::maximumDocumentBytes);
    KronosProject project = ProjectStore::load(contents, projectURL);
    if (storedEditOf(project, edit) != edit) {
        throw CombiEditError::changedProject();
    }
    std::erase_if(project.combiEdits, [&edit](const CombiTimbreEdit& stored) { return sameTimbre(stored, edit); });
    commitEdits(project, projectURL, contents);
}

} // namespace tessaro::ProjectCombiEditor
