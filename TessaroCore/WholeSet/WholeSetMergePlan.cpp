/*
 * Builds the plan for merging a project's additions into an existing whole-set PCG and returns it
 * as bytes, slots, sample banks and a manifest. The project is first reduced to a candidate
 * without the base's own content, and what the base already uses is collected in one MergeInputs
 * value. That candidate is saved to a scratch folder, where the ordinary export planning runs on
 * it with the base as its target. The rendered result is then corrected: reused base records are
 * copied back, sample banks are matched with the base's banks, and changed places are checked
 * against the released ones. The allocation snapshot shares the first steps and stops once the
 * places are known. MergeInputs owns the scratch folder, so it has to outlive the planning and the
 * bank proofs that work there.
 */
#include "WholeSet/WholeSetMergePlan.h"

#include "CompactExport/CompactInstrumentExporter.h"
#include "CompactExport/CompactPCGReferences.h"
#include "Dependencies/DraftDependencyAnalyzer.h"
#include "Dependencies/TargetDemandCollection.h"
#include "Document/LibraryPhysicalAddress.h"
#include "Document/ProjectCombiVariant.h"
#include "Document/WholeSetMergeError.h"
#include "Document/WholeSetMergeSettings.h"
#include "Export/PCGProjectWriter.h"
#include "Export/ProjectExportCoordinator.h"
#include "Export/ProjectPlacementPlanner.h"
#include "Export/ProjectProgramReuse.h"
#include "PCG/PCGBankLookup.h"
#include "PCG/PCGCatalogReader.h"
#include "PCG/PCGChunkReader.h"
#include "PCG/PCGCombiReader.h"
#include "PCG/PCGDrumPatternReader.h"
#include "PCG/PCGProgramMetadata.h"
#include "PCG/PCGProgramSecondaryUses.h"
#include "PCG/PCGSecondaryReader.h"
#include "PCG/PCGSetListLayout.h"
#include "PCG/PCGSetListReader.h"
#include "PCG/TargetPlanError.h"
#include "PCG/ValidatedPCGReads.h"
#include "Project/ProjectRepository.h"
#include "Project/ProjectStore.h"
#include "Review/ExportPreparationIssue.h"
#include "SampleBanks/SampleBankContentIdentity.h"
#include "Samples/KSCText.h"
#include "Samples/SampleBankIdentity.h"
#include "Services/AnalysisWorkGate.h"
#include "Services/FileHashEvidence.h"
#include "Slots/PCGWorkingSetImport.h"
#include "SoundEditing/BaselineVariantReferences.h"
#include "Support/AtomicFile.h"
#include "Support/Cancellation.h"
#include "Support/Error.h"
#include "Support/Files.h"
#include "Support/Folders.h"
#include "Support/Latin1.h"
#include "Support/ParallelWork.h"
#include "Support/SafePath.h"
#include "Support/Text.h"
#include "Target/TargetPlanner.h"
#include "Target/WholeSetReleases.h"
#include "Transfer/KGETransferPlan.h"
#include "Transfer/PCGSamplingRAMRelocator.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <exception>
#include <fmt/format.h>
#include <functional>
#include <optional>
#include <set>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>

namespace tessaro::WholeSetMergePlan {

namespace {

namespace fs = std::filesystem;

using VariantReferences = std::unordered_map<LibraryObjectID, PCGObjectAddress>;

constexpr const char* kUnreleasedMergePlace = "Nicht freigegebene Zieladresse im Merge-Plan";
constexpr const char* kChangedBaseGEs = "Vorhandene KARMA-GEs würden verändert";

// Program and combi record fields of the base that tell what it already uses.
constexpr std::size_t kDrumPatternNumber = 1292; // little-endian 16 bit
// The pattern number counts only while this byte is exactly 1; with another value readBaseUsage
// ignores the number, whatever it holds.
constexpr std::size_t kDrumPatternInUse = 1294;
constexpr std::size_t kKarmaGEField = 1814; // little-endian 16 bit, one per KARMA module
// Module m's field starts at 1814 + 744 * m, so the fourth module of a combi is read at bytes 4046
// and 4047.
constexpr std::size_t kKarmaModuleStride = 744;
constexpr std::int64_t kFirstUserGE = 2048;
// Inclusive. 2048 to 3583 are 1536 numbers, which makes 12 banks of 128.
constexpr std::int64_t kLastUserGE = 3583;
constexpr std::int64_t kGEsPerBank = 128;
// Valid pattern numbers run from 0 to 999.
constexpr int kUserDrumPatterns = 1000;
// This and the next constant are the record lengths prepareScoped copies when it puts a base
// record back; one that is too short would leave a mixture of two records.
constexpr std::size_t kProgramBytes = 4960;
constexpr std::size_t kCombiBytes = 7810;

// The object a 542-byte slot record plays: a combi for kind 0, else a program.
PCGObjectAddress slotObject(ByteView raw) {
    namespace Control = PCGSetListLayout::SlotControl;
    // Three control bytes are read from here: the first tells the kind, the second the bank id
    // under a mask, the third the index in the bank.
    const ByteView control = raw.subspan(PCGSetListLayout::kSlotControlOffset);
    const bool combi = (control[0] & Control::kKindMask) == Control::kCombiKind;
    // A slot that is not a combi comes out as a program, even one that plays neither.
    // collectMergeDemands therefore asks playsNothing before it relies on this address.
    return {combi ? PCGObjectKind::combi : PCGObjectKind::program, control[1] & Control::kBankIDMask, control[2]};
}

// A slot whose kind has bit 1 set plays neither a program nor a combi.
bool playsNothing(ByteView raw) {
    return (raw[PCGSetListLayout::kSlotControlOffset] & PCGSetListLayout::SlotControl::kSongKind) != 0;
}

// The whole-set base as read once for the whole preparation: through the preparation's read memo, so the
// validations and the export planning that read the base again share these bytes while it stays unchanged.
struct MergeBase {
    // A copy, so the base's id and location stay at hand without reaching into the project again.
    SourceVersion source;
    fs::path url;
    std::shared_ptr<const PCGFile> file;
};

MergeBase readMergeBase(const KronosProject& project) {
    // Three cases end in the same error: no base chosen, a base id that no source carries, and a
    // base source without a known file location.
    if (!project.fullSetBaseSourceID) {
        throw WholeSetExportError::missingBase();
    }
    const auto found = std::find_if(project.sources.begin(), project.sources.end(), [&](const SourceVersion& s) {
        return s.id == *project.fullSetBaseSourceID;
    });
    if (found == project.sources.end() || !found->pcgLocationHint) {
        throw WholeSetExportError::missingBase();
    }
    const fs::path url(*found->pcgLocationHint);
    return {*found, url, PCGChunkReader::readShared(url)};
}

// The project reduced to what it adds to its base.
KronosProject mergeCandidateProject(const KronosProject& project, const UUID& baseID,
                                    const VariantReferences& variants) {
    // Everything below changes this copy; the caller's project stays as it is and is still needed
    // for the comparison with the base.
    KronosProject candidate = project;
    for (LibraryRedirect& redirect : candidate.libraryRedirects) {
        // A redirect without a source id means the base. The base setting is cleared further down,
        // after which the meaning could no longer be worked out, so the id is written in here.
        // mergeReferenceTargets reads a missing id the same way.
        if (!redirect.sourceID) {
            redirect.sourceID = baseID;
        }
    }
    for (const auto& entry : variants) {
        // Each variant becomes a redirect from the variant object to the base address found for
        // it, so the candidate document and the reference targets tell the planning the same
        // thing.
        candidate.libraryRedirects.push_back(
            {entry.first.sourceID, entry.first.address, LibraryObjectID{baseID, entry.first.address}});
    }
    candidate.removedCombis.clear();
    candidate.libraryRelocations.clear();
    candidate.removedPrograms.clear();
    // From here the candidate is no whole-set project any more. The base reaches the planning only
    // as the target of the request.
    candidate.fullSetBaseSourceID.reset();
    candidate.emptyTarget = false;
    candidate.exportSettings.reset();
    for (SourceVersion& source : candidate.sources) {
        // Archive paths are relative to the project's own folder, but the candidate is saved in
        // the scratch folder. The absolute location hint stays and leads to the file.
        source.archiveRelativePath.reset();
        source.combiVariant.reset();
    }
    for (DraftSetlist& setlist : candidate.draftSetlists) {
        // Slots that come from the base are in the base file already. Kept here, they would be
        // analysed and placed once more as additions.
        std::erase_if(setlist.slots, [&](const DraftSlot& slot) { return slot.sourceID == baseID; });
    }
    std::erase_if(candidate.soundEdits, [&](const SoundControlEdit& edit) { return edit.sourceID == baseID; });
    std::erase_if(candidate.combiEdits, [&](const CombiTimbreEdit& edit) { return edit.sourceID == baseID; });

    // Slot resources whose slot was dropped with the base's slots go with it; the library entries' slots
    // stay in the candidate, and so do their resources.
    std::unordered_set<std::string> keptSlots;
    for (const DraftSetlist& setlist : candidate.draftSetlists) {
        for (const DraftSlot& slot : setlist.slots) {
            keptSlots.insert(slot.id.toString());
        }
    }
    for (const LibraryEntry& entry : candidate.libraryEntries) {
        keptSlots.insert(entry.slot.id.toString());
    }
    std::unordered_set<UUID> dropped;
    for (const Resource& resource : candidate.resources) {
        // A draft slot resource carries its slot's id as text in originalAddress, which is why the
        // kept slots are collected as strings.
        if (resource.kind == Resource::kDraftSlotKind && !keptSlots.contains(resource.originalAddress)) {
            dropped.insert(resource.id);
        }
    }
    // Roots, resources and dependencies go by the same set of ids, so no root or dependency is
    // left that names a dropped resource. A dependency goes when either of its two ends is
    // dropped.
    std::erase_if(candidate.roots, [&](const ProjectRoot& root) { return dropped.contains(root.resourceID); });
    std::erase_if(candidate.resources, [&](const Resource& resource) { return dropped.contains(resource.id); });
    std::erase_if(candidate.dependencies, [&](const Dependency& dependency) {
        return dropped.contains(dependency.ownerID) || dropped.contains(dependency.requiredID);
    });
    return candidate;
}

// Objects the target library redirects to an object already in place, with that place.
VariantReferences mergeReferenceTargets(const KronosProject& project, const UUID& baseID,
                                        const VariantReferences& variants) {
    VariantReferences targets;
    for (const LibraryRedirect& redirect : project.libraryRedirects) {
        const LibraryObjectID key{redirect.sourceID.value_or(baseID), redirect.original};
        const std::optional<PCGObjectAddress> physical = libraryPhysical(project, key);
        // Two redirects of one object would leave the planning two answers for it.
        if (!physical || !targets.emplace(key, *physical).second) {
            throw TargetPlanError::invalidPinnedAddress();
        }
    }
    // emplace leaves an existing entry alone, so an explicit redirect of the project wins over a
    // variant of the same object.
    for (const auto& entry : variants) {
        targets.emplace(entry.first, entry.second);
    }
    return targets;
}

// Everything the preparation works out before it plans: steps up to the candidate folder and what the
// base already occupies. The scratch folder lives as long as this value.
struct MergeInputs {
    // The one member without a default: prepareMergeInputs starts the value from the base alone
    // and fills in the rest step by step.
    MergeBase base;
    std::vector<PCGObjectAddress> released{};
    // Wave sequences and drum kits the project's export settings release; empty when the project
    // has no export settings.
    std::vector<PCGSecondaryAddress> secondaryRelease{};
    // Objects of other sources mapped to the base address that stands for them.
    VariantReferences variants{};
    KronosProject candidate{};
    VariantReferences referenceTargets{};
    // One entry for each slot that plays a program or combi, with its demands, so that a blocked
    // plan can name the slots concerned.
    std::vector<ExportIssueRoot> roots{};
    std::vector<TargetDemand> demands{};
    // Resource id of a demand to the base address where the program can be reused instead of being
    // placed anew.
    std::unordered_map<UUID, PCGObjectAddress> existingTargets{};
    // Base places that existingTargets and variants point to. They are withheld from new objects,
    // and prepareScoped restores the base's records there.
    std::set<PCGObjectAddress> reserved{};
    fs::path scratch{};
    // Owns the folder that scratch names; the paths derived from scratch hold only while this
    // pointer does.
    std::unique_ptr<TemporaryFolder> scratchFolder{};
    std::vector<std::int64_t> drumPatternTargets{};
    // Free GE numbers, taken only from banks in which the base uses nothing.
    std::set<std::int64_t> geTargets{};
    // The base's GEs by number, empty when no KGE file lies beside it. requireBaseGEsKept compares
    // the merged file with them.
    std::map<std::int64_t, KGETransferPlan::Record> baseGERecords{};
    // Program addresses from the base's catalog; mergeSampleBanks searches these programs for
    // references to the sampling RAM.
    std::vector<PCGObjectAddress> basePrograms{};

    fs::path candidateDocument() const { return scratch / "project.json"; }
    fs::path staging() const { return scratch / "data"; }

    // Keeps the order of the released places, so removing the reserved ones does not reshuffle
    // what the planner is offered.
    std::vector<PCGObjectAddress> availableAddresses() const {
        std::vector<PCGObjectAddress> available;
        for (const PCGObjectAddress& address : released) {
            if (!reserved.contains(address)) {
                available.push_back(address);
            }
        }
        return available;
    }
};

// Fills roots, demands, existingTargets and reserved. The candidate, the variants and the
// reference targets must be set before the call, because all three decide which demands still look
// for a place.
void collectMergeDemands(const KronosProject& project, MergeInputs& inputs) {
    const DraftDependencyAnalyzer::ProjectAnalysis analysis(inputs.candidate);
    // The slots below keep pointers into this vector, so it must neither grow nor go away before
    // the last loop over them is done.
    const std::vector<DraftSetlist> setlists = inputs.candidate.analysisSetlists();
    std::vector<std::pair<const DraftSetlist*, PositionedSlot>> slots;
    for (const DraftSetlist& setlist : setlists) {
        for (PositionedSlot& positioned : setlist.positionedSlots()) {
            slots.emplace_back(&setlist, std::move(positioned));
        }
    }
    // Each slot is analysed on its own against the operation's memos, on several threads as the readiness
    // audit does. The first slots of the sources go first, side by side, so that each source's files are
    // read and checked once before its other slots look them up. A failure is that of the first failing
    // slot in order, as when one slot is analysed after the other.
    std::vector<std::vector<TargetDemand>> lists(slots.size());
    // Both result vectors get their full size before any thread starts. Each index is written by
    // one task only, so the workers need no lock.
    std::vector<std::exception_ptr> failures(slots.size());
    const auto analyse = [&](const std::vector<std::size_t>& indices) {
        forEachInParallel(indices.size(), [&](std::size_t at) {
            const std::size_t index = indices[at];
            try {
                lists[index] = DraftDependencyAnalyzer::inspect(slots[index].second.slot, analysis).demands;
            } catch (...) {
                // An exception is kept under its slot's index instead of leaving the worker,
                // because the thread that fails first need not hold the first failing slot.
                failures[index] = std::current_exception();
            }
        });
    };
    std::vector<std::size_t> firsts;
    std::unordered_set<UUID> seen;
    for (std::size_t index = 0; index < slots.size(); ++index) {
        // insert reports true only for a source not met before. With slots from sources A, A, B,
        // A, the first round takes indices 0 and 2 and the second round 1 and 3.
        if (seen.insert(slots[index].second.slot.sourceID).second) {
            firsts.push_back(index);
        }
    }
    analyse(firsts);
    // Only the slots before the first failing one can still fail first.
    const auto failed = std::find_if(firsts.begin(), firsts.end(),
                                     [&](std::size_t index) { return failures[index] != nullptr; });
    // If index 2 of that example fails in the first round, end becomes 2 and only index 1 is still
    // analysed. Should it fail too, its error is the one reported; index 3 could not change the
    // outcome.
    const std::size_t end = failed == firsts.end() ? slots.size() : *failed;
    std::vector<std::size_t> rest;
    // firsts is in ascending order, so one cursor moving along with index is enough to skip its
    // members.
    for (std::size_t index = 0, next = 0; index < end; ++index) {
        if (next < firsts.size() && firsts[next] == index) {
            ++next;
        } else {
            rest.push_back(index);
        }
    }
    analyse(rest);
    // Walks in slot order, so the failure with the lowest index is thrown. Past this loop every
    // list is filled.
    for (const std::exception_ptr& failure : failures) {
        if (failure) {
            std::rethrow_exception(failure);
        }
    }
    for (std::size_t index = 0; index < slots.size(); ++index) {
        const DraftSetlist& setlist = *slots[index].first;
        const PositionedSlot& positioned = slots[index].second;
        const DraftSlot& slot = positioned.slot;
        // Only the review root depends on this test; the slot's demand list goes into the merged
        // demands either way.
        if (!playsNothing(slot.rawSlot)) {
            inputs.roots.push_back(
                {ReviewSlotLink{slot.id, setlist.id, setlist.name, positioned.position, slot.name},
                 slot.sourceID, slotObject(slot.rawSlot), lists[index]});
        }
    }
    inputs.demands = TargetPlanner::mergeDemands(lists);
    std::vector<TargetDemand> open;
    for (const TargetDemand& demand : inputs.demands) {
        // A demand with a reference target has its place already and must not be matched a second
        // time by the reuse search.
        if (!inputs.referenceTargets.contains(LibraryObjectID{demand.sourceVersionID, demand.sourceAddress})) {
            open.push_back(demand);
        }
    }
    // The whole-set project, not the candidate, knows the base the reuse compares with.
    inputs.existingTargets = ProjectProgramReuse::existingTargets(open, project);
    // Reused places leave the pool of free addresses, otherwise a new object could be put on a
    // program that the merge relies on.
    for (const auto& entry : inputs.existingTargets) {
        inputs.reserved.insert(entry.second);
    }
    for (const auto& entry : inputs.variants) {
        inputs.reserved.insert(entry.second);
    }
}

// The folder of the project document, as its archived sources tell it: each one's PCG lies at its archive
// path below that folder once the project is loaded. None when no source is archived.
std::optional<fs::path> projectFolderOf(const KronosProject& project) {
    for (const SourceVersion& source : project.sources) {
        // Both paths are needed to work back to the folder, so a source that lacks one tells
        // nothing and the next is tried.
        if (!source.archiveRelativePath || !source.pcgLocationHint) {
            continue;
        }
        const fs::path pcg = fs::path(*source.pcgLocationHint).lexically_normal();
        const fs::path relative = fs::path(*source.archiveRelativePath).lexically_normal();
        fs::path folder = pcg;
        // Climbs one level for each part of the archive path. For /p/sources/a/X.PCG with archive
        // path sources/a/X.PCG that is three levels, which gives /p.
        for (auto part = relative.begin(); part != relative.end() && folder.has_parent_path(); ++part) {
            folder = folder.parent_path();
        }
        // The climb alone proves nothing. A file at /m/k/v/X.PCG with the same archive path yields
        // /m, but /m/sources/a/X.PCG is not that file, so the source is passed over.
        if ((folder / relative).lexically_normal() == pcg) {
            return folder;
        }
    }
    return std::nullopt;
}

// The planning reads the staged copies the candidate's resources name from the candidate's "data": the
// project's own copies are linked there (copied where no link can be made), so that a project whose sounds
// live in staged copies alone (a reopened package's) plans as it does on its own.
void stageCandidateFiles(const KronosProject& project, const MergeInputs& inputs) {
    const std::optional<fs::path> folder = projectFolderOf(project);
    if (!folder) {
        return;
    }
    // Several resources can name the same staged file. The set leaves one entry for each hash, so
    // no target path is created twice.
    std::set<std::string> hashes;
    for (const Resource& resource : inputs.candidate.resources) {
        if (resource.stagedFileHash) {
            hashes.insert(*resource.stagedFileHash);
        }
    }
    if (hashes.empty()) {
        return;
    }
    const fs::path data = *folder / "data";
    createFolders(inputs.staging());
    for (const std::string& hash : hashes) {
        throwIfCancelled();
        const fs::path from = SafePath::relativeURL(hash, data);
        std::error_code missing;
        // symlink_status does not follow links, so a symbolic link in the project's data folder is
        // skipped as if the file were absent.
        if (!fs::is_regular_file(fs::symlink_status(from, missing))) {
            continue; // the audit reports it as it reports it for the project itself
        }
        const fs::path to = inputs.staging() / hash;
        // A hard link costs no space but shares its content with the project's file. Nothing may
        // therefore write into a staged file in place, or the project's own copy would change with
        // it.
        if (::link(from.c_str(), to.c_str()) == 0) {
            continue;
        }
        std::error_code error;
        // Reached when linking fails, for instance because the temporary folder lies on another
        // volume. A failed copy ends the preparation with an error.
        fs::copy_file(from, to, error);
        if (error) {
            throw FileError(FileOperation::creating, to, error.value());
        }
    }
}

// The scratch folder, private to this preparation (0700 in a folder everyone reads) and locked while it
// lives: one a killed preparation left is cleared by the next preparation or the next start.
std::unique_ptr<TemporaryFolder> makeMergeScratch() {
    const fs::path temporary = fs::temp_directory_path();
    // Sweeping and creating use the same name prefix, so a folder made here can be found by a
    // later sweep.
    removeAbandonedScratch();
    return std::make_unique<TemporaryFolder>(temporary, TemporaryFolder::Pattern{kScratchPrefix, ""}, 0700);
}

// The low byte comes first: bytes 0x00 0x08 give 2048. The caller has to make sure that at + 1
// still lies within the record.
std::int64_t littleEndian16(ByteView record, std::size_t at) {
    return record[at] | (static_cast<std::int64_t>(record[at + 1]) << 8);
}

// The user drum patterns and GE banks the base already occupies, and what is left free of them. Only a base
// without "DPI1" or without a KGE file has none; a malformed one ends the plan, so that no target lands on
// a pattern or GE the base holds.
void readBaseUsage(MergeInputs& inputs) {
    const MergeBase& base = inputs.base;
    std::set<std::int64_t> usedPatterns;
    // Asked first, so that the reader runs only on a base that has such a chunk and its errors
    // then mean a malformed one.
    if (!base.file->root.descendants("DPI1").empty()) {
        for (const auto& entry : PCGDrumPatternReader::read(base.file->data, base.file->root)) {
            usedPatterns.insert(entry.first);
        }
    }
    // The GE file is looked for beside the base, under the same name with another extension.
    fs::path kge = base.url;
    kge.replace_extension("KGE");
    std::error_code missing;
    // For a file that does not exist exists() gives false without an error. A set error means the
    // state is unknown; it counts as present, so that reading the file reports the problem rather
    // than the base passing for one without GEs.
    if (fs::exists(kge, missing) || missing) {
        inputs.baseGERecords = KGETransferPlan::records(kge).records;
    }
    std::set<std::int64_t> usedGEBanks;
    for (const auto& entry : inputs.baseGERecords) {
        if (entry.first >= kFirstUserGE && entry.first <= kLastUserGE) {
            // GE 2200 gives (2200 - 2048) / 128 = 1, so the whole bank from 2176 to 2303 counts as
            // used.
            usedGEBanks.insert((entry.first - kFirstUserGE) / kGEsPerBank);
        }
    }
    for (const PCGCatalogEntry& entry : PCGCatalogReader::entries(base.file->root, base.file->data)) {
        const bool program = entry.address.kind == PCGObjectKind::program;
        if (program) {
            inputs.basePrograms.push_back(entry.address);
        }
        // The record is found through its address, and the field offsets used below count from its
        // beginning.
        const ByteView record =
            CompactPCGReferences::locate(entry.address, base.file->data, base.file->root).record(base.file->data);
        // A pattern named by a program or combi is taken as used even if the base's pattern chunk
        // does not list it.
        if (record[kDrumPatternInUse] == 1) {
            usedPatterns.insert(littleEndian16(record, kDrumPatternNumber));
        }
        // A program has one KARMA module and a combi four, so the stride is applied to combis
        // only.
        const std::size_t modules = program ? 1 : 4;
        for (std::size_t module = 0; module < modules; ++module) {
            const std::int64_t ge = littleEndian16(record, kKarmaGEField + kKarmaModuleStride * module);
            // No upper limit is needed here: 3584 would give bank 12, which the loop over the user
            // range never asks for.
            if (ge >= kFirstUserGE) {
                usedGEBanks.insert((ge - kFirstUserGE) / kGEsPerBank);
            }
        }
    }
    // A bank is free or used as a whole. One GE in use withholds its 127 neighbours too, so added
    // GEs never land in a bank the base works with.
    for (std::int64_t number = kFirstUserGE; number <= kLastUserGE; ++number) {
        if (!usedGEBanks.contains((number - kFirstUserGE) / kGEsPerBank)) {
            inputs.geTargets.insert(number);
        }
    }
    for (int number = 0; number < kUserDrumPatterns; ++number) {
        if (!usedPatterns.contains(number)) {
            inputs.drumPatternTargets.push_back(number);
        }
    }
}

// Steps up to planning: base, released places, candidate project, demands, targets, scratch folder and
// what the base uses.
MergeInputs prepareMergeInputs(const KronosProject& project) {
    MergeInputs inputs{readMergeBase(project)};
    // Refers into inputs.base, which is not replaced below, so the reference stays valid through
    // the following steps.
    const UUID& baseID = inputs.base.source.id;
    inputs.released = WholeSetMergeSettings::released(project);
    if (project.exportSettings) {
        inputs.secondaryRelease = project.exportSettings->secondaryAddresses;
    }
    // The settings are checked before the demand analysis, which reads every source, so a bad
    // release fails early.
    WholeSetMergeSettings::validate(inputs.released, inputs.secondaryRelease, project);
    ProjectCombiVariant::validate(project);
    inputs.variants = BaselineVariantReferences::prepare(project);

    // The candidate and the reference targets both build on the variants, and collectMergeDemands
    // needs all three, hence this order.
    inputs.candidate = mergeCandidateProject(project, baseID, inputs.variants);
    inputs.referenceTargets = mergeReferenceTargets(project, baseID, inputs.variants);
    collectMergeDemands(project, inputs);

    // The folder is made only after the analysis has succeeded. It must exist before the snapshot
    // and the staged files can be written.
    inputs.scratchFolder = makeMergeScratch();
    inputs.scratch = inputs.scratchFolder->path();
    ProjectRepository::writeSnapshot(inputs.candidate, inputs.candidateDocument());
    stageCandidateFiles(project, inputs);
    readBaseUsage(inputs);
    return inputs;
}

// Too few places become the merge's own sentences: combis by kind, programs with what each engine needs
// against what it has free.
template <typename Body>
auto convertingCapacity(const MergeInputs& inputs, Body&& body) {
    try {
        return body();
    } catch (const TargetPlanError& error) {
        // Other planning errors, and a capacity error that does not name a kind, pass through
        // unchanged.
        if (error.errorCase() != TargetPlanError::Case::insufficientCapacity || !error.kind()) {
            throw;
        }
        if (*error.kind() == PCGObjectKind::combi) {
            throw WholeSetMergeError::capacity(PCGObjectKind::combi);
        }
        // The reuse and the free places are worked out only after a failure, so a plan that fits
        // pays nothing for the message.
        const ProjectProgramReuse reuse = ProjectProgramReuse::prepare(inputs.demands, inputs.candidate);
        const std::vector<PCGObjectAddress> available = inputs.availableAddresses();
        const std::vector<TargetAvailableSlot> free =
            TargetPlanner::verifiedAvailableSlots(inputs.base.url, available);
        const auto needed = [&](PCGProgramEngine engine) {
            return std::count_if(reuse.demands.begin(), reuse.demands.end(), [&](const TargetDemand& demand) {
                // Programs with a place in the base need no new one: of 12 HD-1 demands with 2
                // reused, 10 are reported as needed.
                return !inputs.existingTargets.contains(demand.resourceID) &&
                       demand.sourceAddress.kind == PCGObjectKind::program && demand.programEngine == engine;
            });
        };
        const auto places = [&](PCGProgramEngine engine) {
            return std::count_if(free.begin(), free.end(), [&](const TargetAvailableSlot& slot) {
                // Free places are counted by the engine of their bank, since a total could look
                // sufficient while one engine has none left.
                return slot.address.kind == PCGObjectKind::program && slot.programEngine == engine;
            });
        };
        throw WholeSetMergeError::blocked(fmt::format(
            "Program-Zielplätze reichen für die benötigten Banktypen nicht aus. HD-1: {} benötigt, {} frei · "
            "EXi: {} benötigt, {} frei. HD-1 und EXi benötigen jeweils passende Banken.",
            needed(PCGProgramEngine::hd1), places(PCGProgramEngine::hd1), needed(PCGProgramEngine::exi),
            places(PCGProgramEngine::exi)));
    }
}

// Target addresses of the secondary library's entries in their order, empty without such a
// library. They are followed as roots in their own right, so an entry counts even if no added
// program refers to it.
std::vector<PCGSecondaryAddress> secondaryLibraryRoots(const KronosProject& project) {
    std::vector<PCGSecondaryAddress> roots;
    if (project.secondaryLibrary) {
        for (const SecondaryLibraryEntry& entry : project.secondaryLibrary->entries) {
            roots.push_back(entry.target);
        }
    }
    return roots;
}

// The programs and combis the merge writes: from the prepared slots and the library entries, through the
// timbres of new combis and the drum tracks of new root programs, as far as they were newly placed.
std::pair<std::set<PCGObjectAddress>, std::set<PCGObjectAddress>>
reachableAdditions(const KronosProject& project, const ProjectExportPlan& plan,
                   const std::set<PCGObjectAddress>& reserved, ByteView candidate, const PCGChunk& root) {
    std::set<PCGObjectAddress> newlyPlaced;
    for (const ProjectObjectSnapshot& snapshot : plan.placement.objectPreparation.snapshots) {
        // A reserved place holds the base's own object, so it is not an addition although the plan
        // has a snapshot for it.
        if (!reserved.contains(snapshot.placement.targetAddress)) {
            newlyPlaced.insert(snapshot.placement.targetAddress);
        }
    }
    std::vector<PCGObjectAddress> pending;
    std::set<PCGObjectAddress> rootPrograms;
    const auto start = [&](const PCGObjectAddress& address) {
        pending.push_back(address);
        if (address.kind == PCGObjectKind::program) {
            // Root programs are remembered because only their drum track is followed; a program
            // reached merely as a timbre brings none along.
            rootPrograms.insert(address);
        }
    };
    for (const ProjectSlotPreparation& preparation : plan.placement.slotPreparations) {
        start(slotObject(require(preparation.preparedSlot)));
    }
    for (const LibraryEntry& entry : project.libraryEntries) {
        start(entry.target);
    }
    std::set<PCGObjectAddress> programs;
    std::set<PCGObjectAddress> combis;
    // All roots are in rootPrograms before this loop begins, so a program met first as a timbre is
    // still treated as a root if a slot plays it as well.
    while (!pending.empty()) {
        const PCGObjectAddress address = pending.back();
        pending.pop_back();
        // Objects the merge did not place end the walk: what they refer to belongs to the base and
        // is not written.
        if (!newlyPlaced.contains(address)) {
            continue;
        }
        if (address.kind == PCGObjectKind::combi) {
            // Only the first visit expands an object. That ends the walk even when two programs
            // name each other as drum track.
            if (combis.insert(address).second) {
                for (const PCGTimbreReference& timbre :
                     PCGCombiReader::timbres(root, candidate, address.bankID, address.index)) {
                    // Timbres with another status contribute no program, whatever bank and index
                    // they hold.
                    if (timbre.statusCode == 1 || timbre.statusCode == 2) {
                        pending.push_back({PCGObjectKind::program, timbre.programBankID, timbre.programIndex});
                    }
                }
            }
        } else if (programs.insert(address).second && rootPrograms.contains(address)) {
            // The drum track program is queued like any other address, so it counts only if it was
            // newly placed too.
            pending.push_back(PCGProgramMetadata::read(address, candidate, root).drumTrackProgram());
        }
    }
    for (const PCGObjectAddress& address : rootPrograms) {
        if (newlyPlaced.contains(address)) {
            programs.insert(address);
        }
    }
    return {programs, combis};
}

// The bank id text of a patch as the shared banks are keyed.
std::string patchBankKey(const std::string& text) {
    try {
        // The canonical form makes spellings of one id comparable with the keys in shared.
        return SampleBankIdentity(text).canonicalHex();
    } catch (const Error&) {
        std::string key;
        for (const char character : text) {
            if (character != '-') {
                // Used for text that is no valid bank id: "AB-12" becomes "ab12". The cast matters
                // because tolower is undefined for negative char values.
                key.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(character))));
            }
        }
        return key;
    }
}

// The bank-chunk checksums are renewed by updateChecksums; the sample-bank step leaves its result here.
struct MergeBanks {
    Bytes candidate;
    // The banks that still have to be written; those the base already holds with the same content
    // are taken out.
    CompactSamplePlan compact;
    // The base's own banks that added programs go on using, as found in the base and not as packed
    // from the source.
    std::vector<SamplePackageBank> retained;
    // Ids of the banks in retained; added references to them need no newly written bank.
    std::set<std::string> retainedUUIDs;
    // Set only if the base's programs play from the sampling RAM and that bank is among the
    // retained ones.
    std::optional<std::string> ramBank;
    std::vector<CompactPCGPatch> patches;
};

// The content of the compact bank `bank` as the base's PCG would load it: the banks written into the proof
// folder beside a copy of the candidate, read back as a source of their own.
SamplePackageBank provenBank(const fs::path& proof, const CompactBankPlan& bank, ByteView candidate) {
    // The Samples folder must have been filled by writeSampleBanks before this call. The PCG takes
    // the bank's stem as its name, so each colliding bank gets a proof file of its own.
    const fs::path pcg = proof / "Samples" / (bank.mapping.stem + ".PCG");
    writeNewFile(pcg, candidate);
    KronosProject proofProject;
    const SourceVersion source = PCGWorkingSetImport::describedSource(pcg);
    proofProject.sources = {source};
    const ProjectSamplePackage package = ProjectSamplePackage::prepare(proofProject, {source.id});
    if (package.banks.empty()) {
        throw WholeSetExportError::invalidOutput();
    }
    return package.banks.front();
}

// Writes the built-in sampling-RAM id, with `stereo`, over the 128-bit bank field at `bankBit`.
void writeSamplingRAMIdentity(std::span<std::uint8_t> data, std::int64_t bankBit, bool stereo) {
    // Only the last byte depends on stereo, and there only its lowest bit differs.
    const std::array<std::uint8_t, 16> identity{'K', 'O', 'R', 'G', 0, 0, 0, 0, 0, 0, 0, 0, 'M', 'S', 0,
                                                static_cast<std::uint8_t>(stereo ? 0x03 : 0x02)};
    // The field may begin inside a byte, so it is written bit by bit, lowest bit first. With
    // bankBit 13 the first bit goes to byte 1 under mask 0x20, and the neighbouring bits in shared
    // bytes keep their values.
    for (std::int64_t i = 0; i < 128; ++i) {
        const bool bit = (identity[static_cast<std::size_t>(i / 8)] >> (i % 8)) & 1;
        const std::int64_t at = bankBit + i;
        std::uint8_t& byte = data[static_cast<std::size_t>(at / 8)];
        const auto mask = static_cast<std::uint8_t>(1U << (at % 8));
        byte = bit ? static_cast<std::uint8_t>(byte | mask) : static_cast<std::uint8_t>(byte & ~mask);
    }
}

// Splits the banks the added programs need into those the base holds with equal content, those
// assumed to be present, and those that must be packed, then rewrites the references to match.
// Takes the candidate by value, since the rewrite consumes it and returns new bytes.
MergeBanks mergeSampleBanks(const KronosProject& project, const MergeInputs& inputs, const ProjectExportPlan& plan,
                            Bytes candidate, const std::vector<PCGObjectAddress>& programs) {
    const UUID& baseID = inputs.base.source.id;
    const std::vector<PCGSecondaryAddress> secondaryRoots = secondaryLibraryRoots(project);
    MergeBanks result;

    std::vector<PCGSampleRequirement> needs;
    for (const CompactPCGReference& reference : CompactPCGReferences::collect(candidate, programs, secondaryRoots)) {
        // The requirements carry the base's id because they are read from the candidate, whose
        // addresses are places in the target.
        needs.push_back({baseID, reference.owner, reference.bank, reference.number, reference.drum});
    }

    std::vector<SamplePackageBank> planBanks;
    std::set<std::string> planIDs;
    for (const ProjectSamplePackage& package : plan.samplePackages) {
        for (const SamplePackageBank& bank : package.banks) {
            planBanks.push_back(bank);
            planIDs.insert(bank.bankUUID);
        }
    }
    // Only base banks whose id also occurs in the plan are loaded at first; others are fetched
    // later if a collision calls for them.
    std::vector<SamplePackageBank> baseBanks =
        ProjectSamplePackage::localBanks(project, inputs.base.source, planIDs);
    // Returns a pointer into baseBanks, which a later push_back can invalidate. It must be asked
    // for again after the vector has grown, as the collision check does.
    const auto baseBank = [&](const std::string& id) -> const SamplePackageBank* {
        const auto found = std::find_if(baseBanks.begin(), baseBanks.end(),
                                        [&](const SamplePackageBank& bank) { return bank.bankUUID == id; });
        return found == baseBanks.end() ? nullptr : &*found;
    };
    for (const SamplePackageBank& bank : planBanks) {
        const SamplePackageBank* own = baseBank(bank.bankUUID);
        // An equal id is not enough. A bank with the same id but different content stays out of
        // retained and is packed as an added one.
        if (own && SampleBankContentIdentity(*own) == SampleBankContentIdentity(bank)) {
            result.retained.push_back(*own);
            result.retainedUUIDs.insert(own->bankUUID);
        }
    }
    // Assumed banks are neither packed nor rewritten: they are left out of the requirements here
    // and passed to transform as ids to keep.
    std::set<std::string> assumed;
    for (const AssumedEXsBank& bank : plan.placement.sampling.assumedEXs) {
        assumed.insert(bank.bankUUID);
    }
    std::vector<SamplePackageBank> added;
    for (const SamplePackageBank& bank : planBanks) {
        if (!result.retainedUUIDs.contains(bank.bankUUID)) {
            added.push_back(bank);
        }
    }
    std::vector<PCGSampleRequirement> addedNeeds;
    for (const PCGSampleRequirement& need : needs) {
        const std::string& id = need.bank.canonicalHex();
        if (!result.retainedUUIDs.contains(id) && !assumed.contains(id)) {
            addedNeeds.push_back(need);
        }
    }
    CompactSamplePlan compact = CompactSamplePlan::prepare(added, addedNeeds);

    // An added bank may carry the id of a bank the base has: only the same content may share it.
    std::set<std::string> shared;
    const std::set<std::string> baseline = baselineUUIDs(project, inputs.base.source);
    // Checked first because the proof writes the sample banks to disk; without a common id that
    // work is skipped.
    const bool collides = std::any_of(compact.banks.begin(), compact.banks.end(), [&](const CompactBankPlan& bank) {
        return baseline.contains(bank.mapping.targetBankUUID);
    });
    if (collides) {
        const fs::path proof = inputs.scratch / "SampleProof";
        fs::create_directories(proof);
        // The packed banks are really written and read back, so the comparison covers what the
        // merge would deliver and not merely its plan.
        CompactInstrumentExporter::writeSampleBanks(compact, proof);
        for (const CompactBankPlan& bank : compact.banks) {
            const std::string& id = bank.mapping.targetBankUUID;
            if (!baseline.contains(id)) {
                continue;
            }
            // A packed bank's target id need not have been among the plan's ids, so the base's
            // bank of that id may not be loaded yet.
            if (!baseBank(id)) {
                for (SamplePackageBank& found : ProjectSamplePackage::localBanks(project, inputs.base.source, std::set{id})) {
                    baseBanks.push_back(std::move(found));
                }
            }
            const SamplePackageBank* existing = baseBank(id);
            // The id stands in one of the base's scripts, but no bank could be loaded for it.
            // Equality cannot be shown then, so the merge stops.
            if (!existing) {
                throw WholeSetMergeError::bankCollision();
            }
            const SamplePackageBank proven = provenBank(proof, bank, candidate);
            if (!(SampleBankContentIdentity(*existing) == SampleBankContentIdentity(proven))) {
                throw WholeSetMergeError::bankCollision();
            }
            // Equal content: the base's own bank serves, and the packed one will not be written.
            shared.insert(id);
            result.retained.push_back(*existing);
        }
    }

    // The shared banks are left out here on purpose. transform must still see them in compact like
    // the other packed banks, so they join the retained ids, and leave compact, only after it has
    // run.
    std::set<std::string> retaining = result.retainedUUIDs;
    retaining.insert(assumed.begin(), assumed.end());
    CompactPCGReferences::Rewrite rewrite =
        CompactPCGReferences::transform(std::move(candidate), programs, compact, retaining, secondaryRoots);
    result.retainedUUIDs.insert(shared.begin(), shared.end());
    // The patches of a shared bank go together with the bank itself, so the plan lists none for a
    // bank that is not written.
    std::erase_if(rewrite.patches, [&](const CompactPCGPatch& patch) {
        return shared.contains(patchBankKey(patch.targetBankUUID));
    });
    std::erase_if(compact.banks, [&](const CompactBankPlan& bank) { return shared.contains(bank.mapping.targetBankUUID); });
    result.patches = std::move(rewrite.patches);
    result.compact = std::move(compact);
    result.candidate = std::move(rewrite.data);

    // Added programs that play from the sampling RAM keep doing so when the base's own RAM bank stays.
    try {
        // Looks at the untouched base and its own programs, not at the candidate, whose added
        // programs could refer to the sampling RAM themselves.
        const std::vector<CompactPCGReference> baseReferences =
            CompactPCGReferences::collect(inputs.base.file->data, inputs.basePrograms, {});
        const bool playsRAM = std::any_of(baseReferences.begin(), baseReferences.end(), [](const CompactPCGReference& r) {
            return r.bank.domain().kind == SampleBankIdentity::Domain::Kind::samplingRAM;
        });
        if (playsRAM) {
            result.ramBank = PCGSamplingRAMRelocator::bank(inputs.base.source).canonicalHex();
        }
    } catch (const Cancelled&) {
        // Cancelling has to end the whole preparation. Another standard exception only means that
        // no RAM bank is known, and the added references then keep the explicit bank id.
        throw;
    } catch (const std::exception&) {
        result.ramBank.reset();
    }
    // The sampling-RAM id stands for whatever bank the base loads there, so it may replace an
    // explicit id only if that very bank is retained.
    if (result.ramBank && result.retainedUUIDs.contains(*result.ramBank)) {
        for (const CompactPCGReference& reference : CompactPCGReferences::collect(result.candidate, programs, {})) {
            if (reference.bank.canonicalHex() == *result.ramBank) {
                // The id is overwritten in place with the same length, so the bit positions of the
                // references still to come stay right.
                writeSamplingRAMIdentity(result.candidate, reference.bankBit, reference.bank.stereo());
            }
        }
    } else {
        result.ramBank.reset();
    }
    // Comes after the last change to the bytes; a write after this point would leave a bank
    // checksum that no longer fits.
    updateChecksums(result.candidate);
    return result;
}

// The wave sequences and drum kits of the final candidate that differ from the base; each must be released
// or the target of a relocation.
std::vector<PCGSecondaryAddress> changedSecondary(const KronosProject& project, const MergeInputs& inputs,
                                                  const std::vector<PCGObjectAddress>& programs,
                                                  ByteView candidate, const PCGChunk& root) {
    std::unordered_set<PCGSecondaryAddress> checked = secondaryReferences(programs, candidate);
    // Starts with the released addresses; the targets of library relocations are added below.
    std::unordered_set<PCGSecondaryAddress> allowed(inputs.secondaryRelease.begin(), inputs.secondaryRelease.end());
    for (const PCGSecondaryAddress& address : secondaryLibraryRoots(project)) {
        checked.insert(address);
    }
    if (project.secondaryLibrary) {
        for (const SecondaryLibraryRelocation& relocation : project.secondaryLibrary->relocations) {
            allowed.insert(relocation.target);
        }
    }
    std::vector<PCGSecondaryAddress> ordered(checked.begin(), checked.end());
    // The set has no fixed order. Sorting makes the result, and the address named by the first
    // error, the same on each run.
    std::sort(ordered.begin(), ordered.end(), [](const PCGSecondaryAddress& left, const PCGSecondaryAddress& right) {
        return std::pair{left.kind, left.numericIndex()} < std::pair{right.kind, right.numericIndex()};
    });
    std::vector<PCGSecondaryAddress> changed;
    for (const PCGSecondaryAddress& address : ordered) {
        // Both records are read at the same address, once from the base and once from the
        // candidate, and compared byte for byte. An equal record needs no release even if an added
        // program uses it.
        const Bytes before = PCGSecondaryReader::record(address, inputs.base.file->data, inputs.base.file->root).bytes;
        const Bytes after = PCGSecondaryReader::record(address, candidate, root).bytes;
        if (before == after) {
            continue;
        }
        if (!allowed.contains(address)) {
            throw WholeSetMergeError::protectedAddress(
                fmt::format("{} {}", toString(address.kind), address.numericIndex()));
        }
        changed.push_back(address);
    }
    return changed;
}

// The merged KARMA GE file must keep every GE the base holds, name and data alike.
void requireBaseGEsKept(const MergeInputs& inputs, const fs::path& merged) {
    const std::map<std::int64_t, KGETransferPlan::Record> records = KGETransferPlan::records(merged).records;
    for (const auto& [number, record] : inputs.baseGERecords) {
        const auto found = records.find(number);
        // Extra GEs in the merged file are fine; a base GE that is missing, renamed or changed
        // ends the plan. With an empty map of base GEs the check passes.
        if (found == records.end() || found->second.name != record.name || found->second.data != record.data) {
            throw WholeSetMergeError::blocked(kChangedBaseGEs);
        }
    }
}

Plan prepareScoped(const KronosProject& project, KarmaWaveformPolicy policy) {
    // Kept for the whole function, since the scratch folder is still used for the bank proofs and
    // the merged KGE file.
    const MergeInputs inputs = prepareMergeInputs(project);

    ProjectExportRequest request;
    request.projectURL = inputs.candidateDocument();
    request.stagingDirectory = inputs.staging();
    request.target = inputs.base.source;
    request.targetURL = inputs.base.url;
    // Released places without the reserved ones, so the planner cannot overwrite an object the
    // merge reuses.
    request.availableAddresses = inputs.availableAddresses();
    request.startSetlist = 0;
    request.setlistSettingsPolicy = SetlistSettingsPolicy::preserveBase;
    request.secondaryAddresses = inputs.secondaryRelease;
    request.drumPatternTargets = inputs.drumPatternTargets;
    request.geTargets = inputs.geTargets;
    request.karmaWaveformPolicy = policy;
    request.existingProgramTargets = inputs.existingTargets;
    request.referenceTargets = inputs.referenceTargets;
    const ProjectExportPlan plan = convertingCapacity(inputs, [&] { return ProjectExportCoordinator::prepare(request); });
    // Raised with the whole project and the collected roots, so the issues point to the user's
    // setlists and not to the candidate.
    if (!plan.assessment.canCreateStandaloneSet()) {
        throw ExportPreparationBlocked(
            ExportPreparationBlocked::prepare(plan.assessment, plan.placement, project, inputs.roots));
    }

    // The candidate is taken from the writer in memory, checked as its written file would be: the bytes
    // used from here on are exactly the bytes the writer produced. Only the merge's own slots are taken
    // from it; the base keeps every other place itself.
    PCGProjectWritePlan candidatePlan = require(plan.pcgPlan);
    candidatePlan.freesUnplacedSlots = false;
    PCGFile candidate = PCGProjectWriter::render(candidatePlan);
    // Whatever the writer put on a reused place, the base's record is copied over it. This must
    // happen before the reachable objects and the sample references are read from these bytes.
    for (const PCGObjectAddress& address : inputs.reserved) {
        // The record is located separately in both files, because its offset need not be the same
        // in each.
        const PCGRecordLocation base = CompactPCGReferences::locate(address, inputs.base.file->data, inputs.base.file->root);
        const PCGRecordLocation written = CompactPCGReferences::locate(address, candidate.data, candidate.root);
        const std::size_t bytes = address.kind == PCGObjectKind::program ? kProgramBytes : kCombiBytes;
        // copy_n checks nothing itself, so both ranges are tested before a byte is moved.
        if (base.offset + bytes > inputs.base.file->data.size() || written.offset + bytes > candidate.data.size()) {
            throw WholeSetExportError::invalidOutput();
        }
        std::copy_n(inputs.base.file->data.begin() + static_cast<std::ptrdiff_t>(base.offset), bytes,
                    candidate.data.begin() + static_cast<std::ptrdiff_t>(written.offset));
    }

    const auto [programSet, combiSet] =
        reachableAdditions(project, plan, inputs.reserved, candidate.data, candidate.root);
    const std::vector<PCGObjectAddress> programs(programSet.begin(), programSet.end());
    const std::vector<PCGObjectAddress> combis(combiSet.begin(), combiSet.end());
    const std::set<PCGObjectAddress> released(inputs.released.begin(), inputs.released.end());
    std::vector<PCGObjectAddress> reachable;
    // set_union needs sorted input, which both vectors have from the std::set they were filled
    // from.
    std::set_union(programs.begin(), programs.end(), combis.begin(), combis.end(), std::back_inserter(reachable));
    std::sort(reachable.begin(), reachable.end());
    // A final check on the outcome: every program or combi the merge would write must be released,
    // whichever way it was reached.
    if (std::any_of(reachable.begin(), reachable.end(), [&](const PCGObjectAddress& a) { return !released.contains(a); })) {
        throw WholeSetMergeError::blocked(kUnreleasedMergePlace);
    }

    MergeBanks banks = mergeSampleBanks(project, inputs, plan, std::move(candidate.data), programs);
    // The candidate's bytes were moved into the bank step and may have been rewritten there, so
    // the old chunk tree no longer counts and is read anew.
    const PCGChunk finalRoot = PCGChunkReader::read(banks.candidate);
    PCGSetListReader::validate(finalRoot, banks.candidate);

    Plan result;
    result.secondary = changedSecondary(project, inputs, programs, banks.candidate, finalRoot);
    // prepareMergeInputs checked what may be changed; this checks the addresses that really are.
    WholeSetMergeSettings::validate(reachable, result.secondary, project);

    for (const ProjectSlotPreparation& preparation : plan.placement.slotPreparations) {
        // Two preparations with one slot id would silently lose a slot in the map, so a duplicate
        // ends the plan.
        if (!result.slots.emplace(preparation.id, require(preparation.preparedSlot)).second) {
            throw WholeSetExportError::invalidOutput();
        }
    }
    if (plan.retainedKGE) {
        const fs::path merged = inputs.scratch / "Merged.KGE";
        // The GE reader works on a file, so the bytes go to the scratch folder for the check. The
        // plan itself carries them in memory.
        writeNewFile(merged, *plan.retainedKGE);
        requireBaseGEsKept(inputs, merged);
        result.kge = *plan.retainedKGE;
    }

    WholeSetMergeManifest& manifest = result.manifest;
    manifest.schemaVersion = 1;
    manifest.directory = kMergeDirectory;
    manifest.programs = programs;
    manifest.combis = combis;
    for (const ProjectSlotPreparation& preparation : plan.placement.slotPreparations) {
        manifest.slots.push_back({preparation.targetSetlist, preparation.targetSlot});
    }
    std::vector<WholeSetMergePlacement> inherited;
    for (const TargetPlacement& placement : plan.placement.placements) {
        const WholeSetMergePlacement merged{placement.sourceVersionID, placement.sourceAddress, placement.targetAddress};
        manifest.placements.push_back(merged);
        const auto variant = inputs.variants.find(LibraryObjectID{placement.sourceVersionID, placement.sourceAddress});
        // Counts as inherited only if the object ended on the very base address its variant names.
        if (variant != inputs.variants.end() && variant->second == placement.targetAddress) {
            inherited.push_back(merged);
        }
    }
    manifest.released = inputs.released;
    for (const CompactBankPlan& bank : banks.compact.banks) {
        manifest.banks.push_back(bank.mapping);
    }
    // Copied from a std::set, so the ids are sorted and free of duplicates.
    manifest.retainedBanks.assign(banks.retainedUUIDs.begin(), banks.retainedUUIDs.end());
    manifest.retainedRAMBank = banks.ramBank;
    manifest.patches = banks.patches;
    manifest.karmaWaveformPolicy = policy;
    if (result.kge) {
        // Hashes the same bytes the plan hands on; without a KGE file the manifest field stays
        // unset.
        manifest.kgeSHA256 = WholeSetExporter::hash(*result.kge);
    }
    manifest.secondaryLibraryRoots = secondaryLibraryRoots(project);
    std::vector<PCGObjectAddress> libraryRoots;
    for (const LibraryEntry& entry : project.libraryEntries) {
        libraryRoots.push_back(entry.target);
    }
    manifest.libraryRoots = libraryRoots;
    // The targets of the library entries serve both as roots and as the places where replacing an
    // object is authorized.
    manifest.authorizedReplacements = libraryRoots;
    std::map<std::string, std::string> fingerprints;
    for (const SourceVersion& source : project.sources) {
        fingerprints[source.id.toString()] = source.metadataFingerprint;
    }
    manifest.sourceFingerprints = fingerprints;
    // This field and the inherited programs are set only when there is something to list, so an
    // absent value means none.
    if (!plan.placement.sampling.assumedEXs.empty()) {
        manifest.assumedEXs = plan.placement.sampling.assumedEXs;
    }
    if (!inherited.empty()) {
        manifest.inheritedPrograms = inherited;
    }

    // The moves come last: the checks above still read the candidate, and the manifest loop still
    // needed the packed banks.
    result.candidate = std::move(banks.candidate);
    result.primary = reachable;
    result.patternsChanged = !plan.placement.secondary.drumPatterns.empty();
    result.compact = std::move(banks.compact);
    result.retained = std::move(banks.retained);
    return result;
}

// Takes the same first steps as prepareScoped but runs only the placement planner, so nothing is
// rendered and no banks are packed. The request fields both functions share have to stay alike,
// otherwise the snapshot would show places the real plan does not choose.
WholeSetAllocationSnapshot allocationScoped(const KronosProject& project) {
    const MergeInputs inputs = prepareMergeInputs(project);
    ProjectPlacementRequest request;
    request.projectURL = inputs.candidateDocument();
    request.stagingDirectory = inputs.staging();
    request.target = inputs.base.source;
    request.targetPCGURL = inputs.base.url;
    request.availableAddresses = inputs.availableAddresses();
    request.startSetlist = 0;
    request.secondaryAddresses = inputs.secondaryRelease;
    request.drumPatternTargets = inputs.drumPatternTargets;
    request.existingProgramTargets = inputs.existingTargets;
    request.referenceTargets = inputs.referenceTargets;
    const ProjectPlacementReport report =
        convertingCapacity(inputs, [&] { return ProjectPlacementPlanner::plan(request); });
    WholeSetAllocationSnapshot snapshot;
    for (const TargetPlacement& placement : report.placements) {
        snapshot.primary.push_back({placement.sourceVersionID, placement.sourceAddress, placement.targetAddress});
    }
    snapshot.secondary = report.secondary.copies;
    return snapshot;
}

// Runs `body` in the analysis gate with a file-hash memo, a validated-read memo and a project-load memo
// bound; scopes the operation already has are used as they are. The planning loads the candidate document
// once per step, and nothing changes it in the private scratch folder while the preparation runs.
template <typename Body>
auto inMergeScopes(Body&& body) {
    return AnalysisWorkGate::perform([&] {
        // The scopes are named locals so that they last until body has returned; an unnamed
        // temporary would end at once.
        const FileHashScope hashes;
        const PCGReadScope reads;
        const ProjectStore::LoadScope loads;
        return body();
    });
}

} // namespace

// Must not throw, so it uses the overload that reports a missing temporary folder through an error
// code, and then returns 0.
std::size_t removeAbandonedScratch() noexcept {
    std::error_code error;
    const fs::path temporary = fs::temp_directory_path(error);
    if (error) {
        return 0;
    }
    return TemporaryFolder::removeAbandoned(temporary, TemporaryFolder::Pattern{kScratchPrefix, ""});
}

Plan prepare(const KronosProject& project, KarmaWaveformPolicy policy) {
    return inMergeScopes([&] { return prepareScoped(project, policy); });
}

WholeSetAllocationSnapshot allocationSnapshot(const KronosProject& project) {
    // A project without additions gets an empty snapshot before the base is opened.
    if (!hasAdditions(project)) {
        return {};
    }
    return inMergeScopes([&] { return allocationScoped(project); });
}

// Collects the ids of the user banks named in the KSC scripts in the base's folder and all folders
// below it. An id in this set may be taken by an added bank only after its content has been proven
// equal. Without a file location the set is empty.
std::set<std::string> baselineUUIDs(const KronosProject&, const SourceVersion& source) {
    std::set<std::string> result;
    if (!source.pcgLocationHint) {
        return result;
    }
    const fs::path folder = fs::path(*source.pcgLocationHint).parent_path();
    std::error_code error;
    fs::recursive_directory_iterator walk(folder, error);
    // increment reports trouble through error, which ends the loop just as reaching the end does;
    // the two are told apart afterwards.
    for (; !error && walk != fs::recursive_directory_iterator(); walk.increment(error)) {
        std::error_code kind;
        // Upper-casing the extension first lets .ksc and .KSC count alike.
        if (uppercased(walk->path().extension().string()) != ".KSC" || !walk->is_regular_file(kind)) {
            continue;
        }
        const std::string text = Latin1::decode(KSCText::readScript(walk->path()));
        for (const std::string_view line : KSCText::lines(text)) {
            const std::string upper = uppercased(line);
            std::size_t prefix = 0;
            if (upper.starts_with("#UUID:")) {
                // The length of the marker just matched, so that substr starts right at the id;
                // the longer form has one character more.
                prefix = 6;
            } else if (upper.starts_with("#>UUID:")) {
                prefix = 7;
            }
            if (prefix > 0) {
                // Takes the part before the first dot and drops the hyphens: "#UUID:ab-cd.x"
                // leaves "abcd".
                std::string id(KSCText::dotSeparatedFields(line.substr(prefix), 2).front());
                std::erase(id, '-');
                try {
                    const SampleBankIdentity identity(id);
                    // Other kinds of bank, such as the sampling RAM, are left out, so they cannot
                    // count as a collision.
                    if (identity.domain().kind == SampleBankIdentity::Domain::Kind::user) {
                        result.insert(identity.canonicalHex());
                    }
                } catch (const Error&) {
                    // Not a bank id: nothing the base could collide with.
                }
            }
        }
    }
    // A listing that broke off could lack ids, and a real collision would then go unnoticed. It
    // therefore fails instead of returning a partial set.
    if (error) {
        throw FileError(FileOperation::listing, folder, error.value());
    }
    return result;
}

// Renews the checksum byte of each bank chunk in place. The length of the data does not change, so
// the offsets in the chunk tree read at the start stay valid throughout.
void updateChecksums(std::span<std::uint8_t> data) {
    static const std::set<std::string_view> kinds{"PBK1", "MBK1", "CBK1", "DBK1", "WBK1", "SBK1", "SDB1"};
    const PCGChunk root = PCGChunkReader::read(data);
    // A std::function because the lambda has to call itself by name.
    const std::function<void(const PCGChunk&)> walk = [&](const PCGChunk& chunk) {
        if (kinds.contains(chunk.tag)) {
            // The checksum sits in the last byte of the chunk's header, directly before the
            // payload it sums.
            data[chunk.offset + PCGChunk::kHeaderBytes - 1] = PCGByteChecksum::payloadSum(chunk, data);
        }
        // Children are visited under every chunk, listed or not, so a bank is found at whatever
        // depth it lies.
        for (const PCGChunk& child : chunk.children) {
            walk(child);
        }
    };
    walk(root);
}

} // namespace tessaro::WholeSetMergePlan
