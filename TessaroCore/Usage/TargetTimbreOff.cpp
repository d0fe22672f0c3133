#include "Usage/TargetTimbreOff.h"

#include "Document/LibraryPhysicalAddress.h"
#include "Document/WholeSetMergeError.h"
#include "Library/LibraryEditor.h"
#include "PCG/PCGCombiReader.h"
#include "PCG/PCGInspectionSnapshot.h"
#include "PCG/ValidatedPCGReads.h"
#include "PCG/PCGTimbreSettings.h"
#include "PCG/TargetPlanError.h"
#include "SoundEditing/ProjectCombiTableEditor.h"
#include "Support/Cancellation.h"
#include "Services/FileHashEvidence.h"
#include "Usage/TargetBaseCleanup.h"

#include <fmt/format.h>

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace tessaro {

namespace {

constexpr std::string_view kTimbreOffForeignProgram = "Importierte Programs bitte über die Bibliothek bearbeiten.";
constexpr std::string_view kTimbreOffUnnamed = "Ohne Namen";

// The edit that turns timbre `timbre` of the base combi `combi` off: status Off against the raw source
// block, every other setting of `stored` (the timbre's stored edit, if any) kept.
CombiTimbreEdit switchedOff(const CombiTimbreEdit* stored, const UUID& baseID, const PCGObjectAddress& combi,
                            int timbre, ByteView rawBlock) {
    CombiTimbreEdit edit = stored != nullptr ? *stored : CombiTimbreEdit{};
    edit.sourceID = baseID;
    edit.bank = combi.bankID;
    edit.index = combi.index;
    edit.timbre = timbre;
    edit.expectedTimbre.assign(rawBlock.begin(), rawBlock.end());
    edit.statusCode = 0;
    edit.validate();
    return edit;
}

std::string timbreKey(const UUID& sourceID, std::int64_t bank, std::int64_t index, std::int64_t timbre) {
    return fmt::format("{}/{}/{}/{}", sourceID.toString(), bank, index, timbre);
}

} // namespace

std::string TargetTimbreOffEntry::id() const {
    return fmt::format("{}/{}", structuredText(combi), timbre);
}

std::size_t distinctCombis(const std::vector<TargetTimbreOffEntry>& entries) {
    std::unordered_set<PCGObjectAddress> combis;
    for (const TargetTimbreOffEntry& entry : entries) {
        combis.insert(entry.combi);
    }
    return combis.size();
}

namespace TargetTimbreOff {

std::string editKey(const CombiTimbreEdit& edit) {
    return timbreKey(edit.sourceID, edit.bank, edit.index, edit.timbre);
}

TargetTimbreOffPlan prepare(const std::set<PCGObjectAddress>& programs, const KronosProject& project) {
    if (programs.empty() || !std::ranges::all_of(programs, TargetBaseCleanup::userProgram)) {
        throw TargetPlanError::invalidAvailableAddress();
    }
    const SourceVersion* found = TargetBaseCleanup::baseSource(project);
    if (found == nullptr || !found->pcgLocationHint) {
        throw TargetPlanError::invalidAvailableAddress();
    }
    const SourceVersion base = *found;
    // One memo of file hashes for the whole preparation: the base is fingerprinted again at the end, and
    // a file whose stamp moved meanwhile is hashed anew.
    const FileHashScope hashes;
    const PCGReadScope reads; // the snapshot and the release check read the base once
    TargetBaseCleanup::requireUnchanged(base);
    const PCGInspectionSnapshot snapshot(*base.pcgLocationHint, PCGInspectionSnapshot::SlotSummaries::omit);

    // Timbres name base addresses, so they are matched against the base programs that hold the slots.
    std::unordered_set<PCGObjectAddress> owners;
    for (const PCGObjectAddress& program : programs) {
        const std::optional<LibraryObjectID> owner = LibraryEditor::immediateOwner(program, project);
        if (owner && owner->sourceID == base.id) {
            owners.insert(owner->address);
        }
    }
    if (owners.size() != programs.size()) {
        throw WholeSetMergeError::blocked(std::string(kTimbreOffForeignProgram));
    }

    const LibraryPhysicalIndex places(project);
    const auto physical = [&](const PCGObjectAddress& address) {
        return places.physical({base.id, address});
    };
    const std::unordered_set<PCGObjectAddress> removedCombis(project.removedCombis.begin(),
                                                              project.removedCombis.end());
    // The first stored edit of each key, and what the plan does to each key it touches: the edit it stores,
    // or none when the timbre's stored edit is only dropped.
    std::unordered_map<std::string, const CombiTimbreEdit*> storedEdits;
    for (const CombiTimbreEdit& edit : project.combiEdits) {
        storedEdits.try_emplace(editKey(edit), &edit);
    }
    std::unordered_set<std::string> touched;
    std::vector<CombiTimbreEdit> added;
    TargetTimbreOffPlan plan;
    plan.expected = project;
    plan.source = base;
    for (const PCGCatalogEntry& entry : snapshot.catalog()) {
        if (entry.address.kind != PCGObjectKind::combi || removedCombis.contains(entry.address)) {
            continue;
        }
        const std::optional<PCGObjectAddress> combiPlace = physical(entry.address);
        if (!combiPlace) {
            continue;
        }
        throwIfCancelled();
        const Bytes raw = snapshot.record(entry.address);
        const Bytes effective = ProjectCombiTableEditor::effectiveRecord(project, base.id, entry.address, raw);
        for (int timbre = 0; timbre < static_cast<int>(PCGCombiReader::kTimbres); ++timbre) {
            const std::size_t offset = PCGCombiReader::kTimbreBlocksOffset +
                                       static_cast<std::size_t>(timbre) * PCGTimbreSettings::kBlockBytes;
            const ByteView block = ByteView(effective).subspan(offset, PCGTimbreSettings::kBlockBytes);
            const int status = block[PCGCombiReader::kTimbreStatusOffset] >> PCGCombiReader::kTimbreStatusShift;
            if (status != 1 && status != 2) {
                continue;
            }
            const PCGObjectAddress program{PCGObjectKind::program,
                                           block[PCGCombiReader::kTimbreProgramBankOffset],
                                           block[PCGCombiReader::kTimbreProgramIndexOffset]};
            const std::optional<PCGObjectAddress> programPlace = physical(program);
            if (!programPlace || !owners.contains(program)) {
                continue;
            }
            const std::string key = timbreKey(base.id, entry.address.bankID, entry.address.index, timbre);
            const auto stored = storedEdits.find(key);
            CombiTimbreEdit edit = switchedOff(stored == storedEdits.end() ? nullptr : stored->second, base.id,
                                               entry.address, timbre,
                                               ByteView(raw).subspan(offset, PCGTimbreSettings::kBlockBytes));
            touched.insert(key);
            // An edit that leaves the source block as it is would only restate the source.
            if (edit.applying(edit.expectedTimbre) != edit.expectedTimbre) {
                added.push_back(std::move(edit));
            }
            const std::optional<PCGCatalogEntry> programEntry = snapshot.entry(program);
            plan.entries.push_back(
                {.combi = *combiPlace,
                 .combiName = entry.name.str(),
                 .timbre = timbre,
                 .program = *programPlace,
                 .programName = programEntry ? programEntry->name.str() : std::string(kTimbreOffUnnamed)});
        }
    }
    // Every stored edit of a touched timbre gives way to the plan's; then all are ordered by key as text.
    std::vector<std::pair<std::string, CombiTimbreEdit>> keyed;
    for (const CombiTimbreEdit& edit : project.combiEdits) {
        if (std::string key = editKey(edit); !touched.contains(key)) {
            keyed.emplace_back(std::move(key), edit);
        }
    }
    for (CombiTimbreEdit& edit : added) {
        keyed.emplace_back(editKey(edit), std::move(edit));
    }
    std::ranges::stable_sort(keyed, {}, &std::pair<std::string, CombiTimbreEdit>::first);
    plan.prepared = project;
    plan.prepared.combiEdits.clear();
    plan.prepared.combiEdits.reserve(keyed.size());
    for (auto& [key, edit] : keyed) {
        plan.prepared.combiEdits.push_back(std::move(edit));
    }

    const TargetUsageSet released = TargetUsageInspector::released(project);
    const bool anySecondary = std::ranges::any_of(released, [](const TargetUsageAddress& address) {
        return std::holds_alternative<PCGSecondaryAddress>(address.value);
    });
    // The index plans where the project's additions land over the stored releases, and refuses releases
    // the new edits protect: a released combi the plan edits, and what only such combis use. It is
    // therefore built over the releases that the project as it was keeps without those combis.
    TargetUsageSet editedReleased;
    for (const TargetTimbreOffEntry& entry : plan.entries) {
        if (released.contains(TargetUsageAddress::primary(entry.combi))) {
            editedReleased.insert(TargetUsageAddress::primary(entry.combi));
        }
    }
    KronosProject indexed = plan.prepared;
    if (!editedReleased.empty() && indexed.exportSettings) {
        TargetUsageSet proposed = released;
        for (const TargetUsageAddress& address : editedReleased) {
            proposed.erase(address);
        }
        const TargetUsageIndex before(project, anySecondary);
        TargetBaseCleanup::storeReleases(*indexed.exportSettings,
                                         TargetBaseCleanup::keptReleases(before, proposed, project));
    }
    const TargetUsageIndex index(indexed, anySecondary);
    const TargetUsageSet kept = TargetBaseCleanup::keptReleases(index, released, plan.prepared);
    if (plan.prepared.exportSettings) {
        TargetBaseCleanup::storeReleases(*plan.prepared.exportSettings, kept);
    }
    plan.prepared.validate();
    TargetBaseCleanup::requireUnchanged(base);

    std::vector<TargetUsageAddress> revoked;
    for (const TargetUsageAddress& address : released) {
        if (!kept.contains(address)) {
            revoked.push_back(address);
        }
    }
    plan.revokedReleases = TargetUsageInspector::unique(revoked);
    return plan;
}

TargetTimbreOffPlan prepare(const TargetUsageReport& report, const KronosProject& project) {
    if (report.projectID != project.id || project.fullSetBaseSourceID != report.sourceID ||
        TargetBaseCleanup::baseSource(project) == nullptr) {
        throw WholeSetMergeError::stalePlan();
    }
    std::set<PCGObjectAddress> programs;
    for (const TargetUsageResult& result : report.results) {
        if (const auto* address = std::get_if<PCGObjectAddress>(&result.address.value);
            address != nullptr && TargetBaseCleanup::userProgram(*address)) {
            programs.insert(*address);
        }
    }
    return prepare(programs, project);
}

void apply(const TargetTimbreOffPlan& plan, const std::filesystem::path& projectURL) {
    TargetBaseCleanup::commitPrepared(plan.expected, plan.prepared, plan.source, projectURL, !plan.entries.empty());
}

} // namespace TargetTimbreOff

} // namespace tessaro
