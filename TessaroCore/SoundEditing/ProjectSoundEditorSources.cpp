/*
 * Keeps a project's stored sound edits tied to the PCG files they were made on: stores and drops
 * edits, proves them against their sources and checks that a written export carries them. An edit
 * holds the record it was made against; save and verify compare it byte for byte with what the
 * source holds now, then hand the edit to verifyDonors, which checks the programs and effect
 * blocks the edit leans on. verifyExported applies an edit's settings to its record and compares
 * the outcome with Candidate.PCG. A mismatch throws, and save replaces the document as its last
 * step.
 */
#include "SoundEditing/ProjectSoundEditorSources.h"

#include "Document/DraftDependencyError.h"
#include "Document/EXiToneDisable.h"
#include "Document/ProjectError.h"
#include "PCG/PCGCombiReader.h"
#include "PCG/PCGInspectionSnapshot.h"
#include "PCG/SoundEditError.h"
#include "PCG/SoundParameterCatalog.h"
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
#include <memory>

namespace tessaro::ProjectSoundEditor {

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kTimbreBlocksOffset = PCGCombiReader::kTimbreBlocksOffset;
constexpr std::size_t kTimbreBlockBytes = 188;
constexpr std::size_t kTimbres = PCGCombiReader::kTimbres;
constexpr std::size_t kProgramIndexByte = 0; // in a timbre block
constexpr std::size_t kProgramBankByte = 1;
constexpr std::size_t kNameBytes = 24;

using Snapshot = std::unique_ptr<PCGInspectionSnapshot>;

// Sound edits read records, never set-list slots: the file is validated whole, but its sixteen thousand slot
// summaries are not kept, which would cost a large allocation for each record read.
Snapshot openSnapshot(const fs::path& pcg) {
    return std::make_unique<PCGInspectionSnapshot>(pcg, PCGInspectionSnapshot::SlotSummaries::omit);
}

// Null when the project has no such source. The pointer leads into `project.sources`, so it holds
// only while that vector is left unchanged.
const SourceVersion* sourceOf(const KronosProject& project, const UUID& id) {
    const auto found = std::ranges::find(project.sources, id, &SourceVersion::id);
    return found == project.sources.end() ? nullptr : &*found;
}

// Offset from the start of the combi record: timbre 2 begins 2 * 188 = 376 bytes after
// kTimbreBlocksOffset. The range of `timbre` is not checked here; callers keep it below kTimbres.
std::size_t timbreOffset(std::size_t timbre) {
    return kTimbreBlocksOffset + timbre * kTimbreBlockBytes;
}

// The program timbre `timbre` plays by the combi record `record`.
PCGObjectAddress timbreProgram(ByteView record, std::size_t timbre) {
    // The exact size is required before the two bytes are indexed, so a program record passed by
    // mistake throws instead of being read as timbre blocks.
    if (record.size() != PCGCombiReader::kRecordBytes) {
        throw SoundEditError::invalidSettings();
    }
    const std::size_t block = timbreOffset(timbre);
    return {PCGObjectKind::program, record[block + kProgramBankByte], record[block + kProgramIndexByte]};
}

// Whether a combi timbre edit of the project gives the timbre another program than `program`.
bool timbreReassigned(const KronosProject& project, const SoundControlEdit& edit, std::size_t timbre,
                      const PCGObjectAddress& program) {
    // A combi edit without a program, or one naming the program the timbre already plays, does not
    // count as a reassignment.
    return std::ranges::any_of(project.combiEdits, [&](const CombiTimbreEdit& combi) {
        return combi.sourceID == edit.sourceID && combi.bank == edit.address.bankID &&
               combi.index == edit.address.index && combi.timbre == static_cast<std::int64_t>(timbre) &&
               combi.program && *combi.program != program;
    });
}

// A program the snapshot has no entry for gives false, so callers report an absent program the
// same way as one of the wrong engine.
bool hasEngine(const PCGInspectionSnapshot& snapshot, const PCGObjectAddress& program,
               PCGProgramEngine engine) {
    const std::optional<PCGCatalogEntry> entry = snapshot.entry(program);
    return entry && entry->engine == engine;
}

// The edit's source snapshot, opened once per check run; the error of a source the project lacks or has
// not located is the caller's.
class DonorSnapshot {
public:
    DonorSnapshot(const SoundControlEdit& edit, const KronosProject& project)
        : source_(sourceOf(project, edit.sourceID)) {}

    // The caller passes a factory for the error because the same absent source is invalidSettings
    // to one check and changedSource to another. The returned reference belongs to this object and
    // must not outlive it.
    template <typename MakeError>
    const PCGInspectionSnapshot& get(MakeError missing) {
        if (source_ == nullptr || !source_->pcgLocationHint) {
            throw missing();
        }
        // Opened on first use, so an edit with nothing to check in its own source costs no file
        // read here.
        if (!snapshot_) {
            snapshot_ = openSnapshot(fs::path(*source_->pcgLocationHint));
        }
        return *snapshot_;
    }

private:
    const SourceVersion* source_;
    Snapshot snapshot_;
};

// The address kind is tested first, so an edit on a combi is refused without opening the PCG.
void verifyEXiSampleZones(const SoundControlEdit& edit, DonorSnapshot& snapshot) {
    if (edit.address.kind != PCGObjectKind::program) {
        throw SoundEditError::invalidSettings();
    }
    if (!hasEngine(snapshot.get(SoundEditError::invalidSettings), edit.address, PCGProgramEngine::exi)) {
        throw SoundEditError::invalidSettings();
    }
}

void verifyToneFreezes(const SoundControlEdit& edit, const std::vector<std::int64_t>& offsets,
                       const KronosProject& project, DonorSnapshot& donor) {
    const PCGInspectionSnapshot& snapshot = donor.get(SoundEditError::changedSource);
    // For a program the engine decides alone and the offsets are not looked at; the loop below is
    // for combis, whose offsets must be traced to the timbre they fall in.
    if (edit.address.kind == PCGObjectKind::program) {
        if (!hasEngine(snapshot, edit.address, PCGProgramEngine::hd1)) {
            throw SoundEditError::invalidSettings();
        }
        return;
    }
    for (std::size_t timbre = 0; timbre < kTimbres; ++timbre) {
        const auto first = static_cast<std::int64_t>(timbreOffset(timbre));
        // Blocks are half-open ranges: timbre 1 covers 188 up to but not including 376, counted
        // from kTimbreBlocksOffset, so an offset on a boundary belongs to the later timbre alone.
        const bool frozen = std::ranges::any_of(offsets, [&](std::int64_t offset) {
            return offset >= first && offset < first + static_cast<std::int64_t>(kTimbreBlockBytes);
        });
        if (!frozen) {
            continue;
        }
        // The program is read from the edit's own record; save and verify have already matched
        // that record with the source before they come here.
        const PCGObjectAddress program = timbreProgram(edit.expectedRecord, timbre);
        if (!hasEngine(snapshot, program, PCGProgramEngine::hd1) ||
            timbreReassigned(project, edit, timbre, program)) {
            throw SoundEditError::changedSource();
        }
    }
}

void verifyEXiToneDisable(const SoundControlEdit& edit, const EXiToneDisable& disable,
                          const KronosProject& project, DonorSnapshot& donor) {
    const bool combi = edit.address.kind == PCGObjectKind::combi;
    disable.validate(combi);
    const PCGInspectionSnapshot& snapshot = donor.get(SoundEditError::changedSource);
    // The engine test stands first, so the record is fetched only for a program that the snapshot
    // lists as EXi.
    if (!hasEngine(snapshot, disable.program, PCGProgramEngine::exi) ||
        snapshot.record(disable.program) != disable.expectedProgram) {
        throw SoundEditError::changedSource();
    }
    // Stays 0 for a program, whose controls are inspected over the whole record; for a combi it
    // becomes the start of the timbre's block.
    std::size_t base = 0;
    if (!disable.timbre) {
        if (disable.program != edit.address) {
            throw SoundEditError::changedSource();
        }
    } else {
        // Tested while still signed: a negative timbre cast to std::size_t would turn into a huge
        // index.
        if (*disable.timbre < 0 || *disable.timbre >= static_cast<std::int64_t>(kTimbres)) {
            throw SoundEditError::changedSource();
        }
        const auto timbre = static_cast<std::size_t>(*disable.timbre);
        if (timbreProgram(edit.expectedRecord, timbre) != disable.program ||
            timbreReassigned(project, edit, timbre, disable.program)) {
            throw SoundEditError::changedSource();
        }
        base = timbreOffset(timbre);
    }

    // The tone settings are taken out so that the inspection sees the record as the remaining
    // settings leave it. With them applied, it would look at bytes the disable under test has
    // itself had a part in.
    SoundCommonSettings others = edit.settings;
    others.frozenToneOffsets.reset();
    others.forcedToneOffsets.reset();
    others.forcedEXiTone.reset();
    const Bytes result = others.applying(edit.expectedRecord);
    const ByteView block = disable.timbre ? slice(result, base, kTimbreBlockBytes) : ByteView(result);
    std::vector<std::int64_t> found =
        EXiToneDisable::inspect(block, disable.expectedProgram, disable.timbre.has_value()).offsets;
    // inspect counts from the start of the block it was given, while the disable stores offsets
    // into the whole record. Offset 40 in the block of timbre 2 becomes kTimbreBlocksOffset + 376
    // + 40.
    for (std::int64_t& offset : found) {
        offset += static_cast<std::int64_t>(base);
    }
    // The comparison is by position, so the stored offsets have to be in ascending order to match.
    std::sort(found.begin(), found.end());
    if (found != disable.offsets) {
        throw SoundEditError::changedSource();
    }
    // Equal offsets do not prove equal contents, so the byte at each one is compared too.
    // expectedControls counts from the block start, hence the subtraction of `base`, and its size
    // is tested before it is indexed.
    for (const std::int64_t offset : found) {
        const auto inControls = static_cast<std::size_t>(offset) - base;
        if (inControls >= disable.expectedControls.size() ||
            result[static_cast<std::size_t>(offset)] != disable.expectedControls[inControls]) {
            throw SoundEditError::changedSource();
        }
    }
}

void verifyBorrowedEffect(const SoundEffectOverride& borrowed, const KronosProject& project) {
    const SourceVersion* donor = sourceOf(project, borrowed.donorSourceID);
    if (donor == nullptr) {
        throw ProjectError::missingSource();
    }
    // The donor may be another source than the edit's, so this goes through record() and not
    // through the DonorSnapshot. Each borrowed block thus opens its own snapshot and has the
    // donor's fingerprint checked before and after.
    const Bytes donorRecord = record(*donor, borrowed.donorAddress);
    if (SoundParameterCatalog::effectBlock(static_cast<int>(borrowed.donorSlot), donorRecord) !=
        borrowed.expectedBlock) {
        throw SoundEditError::changedSource();
    }
}

// One placement of "VerificationPlan.json", as far as the export proof needs it.
struct Mapping {
    UUID sourceID;
    PCGObjectAddress from;
    PCGObjectAddress to;
};

std::vector<Mapping> placementsOf(const nlohmann::json& plan) {
    std::vector<Mapping> mappings;
    ExportFolderPlan::forEachPlacement(plan, [&](const nlohmann::json& entry) {
        const PCGObjectAddress to = ExportFolderPlan::placedTarget(entry);
        // The source address takes its kind from the target, so a sound is matched only to a
        // placement of its own kind.
        mappings.push_back({JSONCoding::requiredValue<UUID>(entry, "sourceID"),
                            {to.kind, JSONCoding::requiredInteger(entry, "fromBank"),
                             JSONCoding::requiredInteger(entry, "fromIndex")},
                            to});
    });
    return mappings;
}

// Whether the exported record carries every changed parameter at the value the edit gives it.
bool carriesParameterChanges(const std::vector<SoundParameterChange>& changes, ByteView expected,
                             ByteView exported) {
    // Definitions come from the expected record, first those outside the effect slots and then
    // those of each slot, and are then used to read values out of the exported record.
    std::vector<SoundParameterDefinition> definitions =
        SoundParameterCatalog::definitions(expected, std::nullopt);
    for (int slot = 0; slot < SoundParameterCatalog::kEffectSlotCount; ++slot) {
        const std::vector<SoundParameterDefinition> ofSlot =
            SoundParameterCatalog::definitions(expected, slot);
        definitions.insert(definitions.end(), ofSlot.begin(), ofSlot.end());
    }
    for (const SoundParameterChange& change : changes) {
        const auto definition =
            std::ranges::find_if(definitions, [&](const SoundParameterDefinition& candidate) {
                return candidate.key() == change.key;
            });
        // A change whose key has no definition counts as not carried, which also keeps the end
        // iterator from being dereferenced.
        if (definition == definitions.end() || definition->value(exported) != change.value) {
            return false;
        }
    }
    return true;
}

// Compares the parts the edit governs, not the whole record, so other bytes of the exported record
// may differ from the source without failing the proof.
void verifyExportedEdit(const SoundControlEdit& edit, ByteView exported) {
    const Bytes expected = edit.settings.applying(edit.expectedRecord);
    // The name is compared as its raw 24 bytes, padding included; the size test keeps std::equal
    // from reading past a shorter exported record.
    if (edit.settings.nameOverride &&
        (exported.size() < kNameBytes ||
         !std::equal(expected.begin(), expected.begin() + kNameBytes, exported.begin()))) {
        throw SoundEditError::changedSource();
    }
    if (SoundCommonSettings::read(expected) != SoundCommonSettings::read(exported)) {
        throw SoundEditError::changedSource();
    }
    if (edit.settings.parameterChanges &&
        !carriesParameterChanges(*edit.settings.parameterChanges, expected, exported)) {
        throw SoundEditError::changedSource();
    }
    for (const SoundEffectOverride& borrowed :
         edit.settings.effectOverrides.value_or(std::vector<SoundEffectOverride>{})) {
        const int slot = static_cast<int>(borrowed.slot);
        if (SoundParameterCatalog::effectBlock(slot, exported) !=
            SoundParameterCatalog::effectBlock(slot, expected)) {
            throw SoundEditError::changedSource();
        }
    }
}

} // namespace

Bytes record(const SourceVersion& source, const PCGObjectAddress& address) {
    if (!source.pcgLocationHint) {
        throw DraftDependencyError::missingPCGPath();
    }
    const fs::path pcg(*source.pcgLocationHint);
    SourceFingerprint::verify(source, pcg);
    // The fingerprint is checked on both sides of this read, so files changed while it ran are
    // noticed and the bytes are not returned.
    Bytes result = openSnapshot(pcg)->record(address);
    SourceFingerprint::verify(source, pcg);
    return result;
}

void switchDrumTrackOff(const SourceVersion& source, const PCGObjectAddress& address,
                        KronosProject& project) {
    // Read before `project` is touched, so a failed read leaves it as it was.
    const Bytes current = record(source, address);
    const auto matches = [&](const SoundControlEdit& edit) {
        return edit.sourceID == source.id && edit.address == address;
    };
    const auto existing = std::ranges::find_if(project.soundEdits, matches);
    // The stored settings are copied here because the erase below invalidates `existing`. The new
    // edit takes the record just read as its expectedRecord and moves to the end of the list.
    SoundControlEdit edit{source.id, address, current,
                          existing != project.soundEdits.end() ? existing->settings
                                                               : SoundCommonSettings::read(current)};
    edit.settings.disabledDrumTrack = true;
    std::erase_if(project.soundEdits, matches);
    project.soundEdits.push_back(std::move(edit));
}

void save(const SoundControlEdit& edit, const std::optional<SoundControlEdit>& expectedPrevious,
          const fs::path& projectURL) {
    edit.validate();
    // These exact bytes are the baseline for the whole save: they are compared with the file again
    // before the commit and passed on to the replacing write.
    const Bytes contents = readWholeFile(projectURL, ProjectStore::maximumDocumentBytes);
    KronosProject project = ProjectStore::load(contents, projectURL);
    const auto ofSound = [&edit](const SoundControlEdit& stored) {
        return stored.sourceID == edit.sourceID && stored.address == edit.address;
    };
    const auto stored = std::ranges::find_if(project.soundEdits, ofSound);
    // A copy and not a reference, as the stored edit is erased further down.
    const std::optional<SoundControlEdit> previous =
        stored == project.soundEdits.end() ? std::nullopt : std::optional(*stored);
    if (previous != expectedPrevious) {
        throw SoundEditError::changedProject();
    }
    const SourceVersion* source = sourceOf(project, edit.sourceID);
    if (source == nullptr) {
        throw ProjectError::missingSource();
    }
    if (record(*source, edit.address) != edit.expectedRecord) {
        throw SoundEditError::changedSource();
    }
    verifyDonors(edit, project);

    SoundControlEdit storing = edit;
    if (expectedPrevious) {
        // Freezes and tone disables come from export decisions the editor does not show; a save from the
        // editor must not drop them.
        const SoundCommonSettings& kept = expectedPrevious->settings;
        if (kept.frozenToneOffsets) {
            storing.settings.frozenToneOffsets = kept.frozenToneOffsets;
        }
        if (kept.forcedToneOffsets) {
            storing.settings.forcedToneOffsets = kept.forcedToneOffsets;
        }
        if (kept.forcedEXiTone) {
            storing.settings.forcedEXiTone = kept.forcedEXiTone;
        }
    }
    // The old edit goes in either case. If the new settings reproduce the record byte for byte, as
    // when a name is set back to the one in the record, nothing takes its place.
    std::erase_if(project.soundEdits, ofSound);
    if (storing.settings.applying(storing.expectedRecord) != storing.expectedRecord) {
        project.soundEdits.push_back(std::move(storing));
    }
    project.validate();
    // Source checks can take a while, so the file is compared once more. replaceExpectingContents
    // receives the same bytes to cover the gap between this read and the write.
    if (readWholeFile(projectURL, ProjectStore::maximumDocumentBytes) != contents) {
        throw SoundEditError::changedProject();
    }
    throwIfCancelled();
    ProjectRepository::replaceExpectingContents(project, projectURL, contents);
}

void verify(const KronosProject& project) {
    // Distinct sources in order of first appearance. Edits on A, B, A give {A, B}, so the snapshot
    // opened below for A serves both of its edits.
    std::vector<UUID> sources;
    for (const SoundControlEdit& edit : project.soundEdits) {
        if (std::ranges::find(sources, edit.sourceID) == sources.end()) {
            sources.push_back(edit.sourceID);
        }
    }
    for (const UUID& id : sources) {
        throwIfCancelled();
        const SourceVersion* source = sourceOf(project, id);
        if (source == nullptr || !source->pcgLocationHint) {
            throw ProjectError::missingSource();
        }
        const fs::path pcg(*source->pcgLocationHint);
        SourceFingerprint::verify(*source, pcg);
        const Snapshot snapshot = openSnapshot(pcg);
        for (const SoundControlEdit& edit : project.soundEdits) {
            if (edit.sourceID != id) {
                continue;
            }
            throwIfCancelled();
            if (snapshot->record(edit.address) != edit.expectedRecord) {
                throw SoundEditError::changedSource();
            }
            verifyDonors(edit, project);
        }
        // Comes after the last edit of the source, so the closing fingerprint covers the time
        // spent in verifyDonors as well.
        SourceFingerprint::verify(*source, pcg);
    }
}

void verifyDonors(const SoundControlEdit& edit, const KronosProject& project) {
    const SoundCommonSettings& settings = edit.settings;
    // Shared by the zone, freeze and disable checks, so the edit's own source is opened at most
    // once per call.
    DonorSnapshot snapshot(edit, project);
    if (settings.disabledEXiSampleZones && !settings.disabledEXiSampleZones->empty()) {
        verifyEXiSampleZones(edit, snapshot);
    }
    // Frozen and forced offsets have the same precondition and are checked as one list: frozen
    // {10} and forced {20} give {10, 20}.
    std::vector<std::int64_t> toneOffsets = settings.frozenToneOffsets.value_or(std::vector<std::int64_t>{});
    const std::vector<std::int64_t> forced = settings.forcedToneOffsets.value_or(std::vector<std::int64_t>{});
    toneOffsets.insert(toneOffsets.end(), forced.begin(), forced.end());
    if (!toneOffsets.empty()) {
        verifyToneFreezes(edit, toneOffsets, project, snapshot);
    }
    for (const EXiToneDisable& disable : settings.forcedEXiTone.value_or(std::vector<EXiToneDisable>{})) {
        verifyEXiToneDisable(edit, disable, project, snapshot);
    }
    for (const SoundEffectOverride& borrowed :
         settings.effectOverrides.value_or(std::vector<SoundEffectOverride>{})) {
        verifyBorrowedEffect(borrowed, project);
    }
}

void verifyExported(const KronosProject& project, const fs::path& directory) {
    if (project.soundEdits.empty()) {
        return;
    }
    const std::vector<Mapping> placements = ExportFolderPlan::readPlan(directory, placementsOf);
    const Snapshot candidate = openSnapshot(SafePath::relativeURL("Candidate.PCG", directory));
    for (const SoundControlEdit& edit : project.soundEdits) {
        const Mapping* placed = nullptr;
        // The loop goes on after a match, since stopping there would hide a second placement of
        // the same sound.
        for (const Mapping& mapping : placements) {
            if (mapping.sourceID != edit.sourceID || mapping.from != edit.address) {
                continue;
            }
            if (placed != nullptr) {
                throw SoundEditError::invalidSettings();
            }
            placed = &mapping;
        }
        if (placed != nullptr) {
            verifyExportedEdit(edit, candidate->record(placed->to));
        }
    }
}

} // namespace tessaro::ProjectSoundEditor
