/*
 * Switches missing user GEs off by rewriting the project's sound edits directly, where the
 * automatic choice only returns a batch. For each fitting issue it gathers the sounds the slots
 * need, reads each source record and replaces the sound's edit when a GE-number parameter holds
 * the missing number. Every new edit is in the project before the next sound or issue is handled,
 * so a sound with two missing GEs keeps the first fix when it gets the second.
 */
#include "Dependencies/DraftDependencyAnalyzer.h"
#include "Dependencies/ProgramUsage.h"
#include "Dependencies/TargetDemandCollection.h"
#include "Document/LibraryPhysicalAddress.h"
#include "EasyExport/EasyExport.h"
#include "PCG/SoundEditError.h"
#include "PCG/SoundParameterCatalog.h"
#include "SoundEditing/ProjectSoundEditorSources.h"
#include "Support/Latin1.h"

#include <algorithm>
#include <fmt/format.h>
#include <set>

namespace tessaro {

namespace {

// User KARMA GEs: banks U-A to U-L of 128 each. Preset GEs below always exist on the instrument.
constexpr std::int64_t kFirstUserGE = 2048;
// 2048 + 12 × 128 − 1, the last GE of the twelfth bank.
constexpr std::int64_t kLastUserGE = 3583;
constexpr std::size_t kRecordNameBytes = 24;

// The user GE a "GE/<n>" requirement names; nothing for any other address.
std::optional<std::int64_t> missingUserGE(const ExportRequirement& requirement) {
    if (requirement.family != ExportRequirementFamily::karma) {
        return std::nullopt;
    }
    const std::vector<std::string_view> parts = addressParts(requirement.address);
    if (parts.size() != 2 || parts[0] != "GE") {
        return std::nullopt;
    }
    const std::optional<std::int64_t> number = readDecimalInteger(parts[1]);
    // Both ends belong to the range: "GE/2048" and "GE/3583" give their number, "GE/2047" gives
    // nothing.
    if (!number || *number < kFirstUserGE || *number > kLastUserGE) {
        return std::nullopt;
    }
    return number;
}

// The programs and combis of `source` that the project's slots need, in address order.
std::set<PCGObjectAddress> neededObjects(const KronosProject& project, const UUID& source) {
    // One analysis serves all slots of the call. Its errors are not caught here, unlike in the
    // automatic choice, and end the whole fix.
    const DraftDependencyAnalyzer::ProjectAnalysis analysis(project);
    std::vector<std::vector<TargetDemand>> lists;
    for (const DraftSlot* slot : project.analysisSlots()) {
        if (slot->sourceID == source) {
            lists.push_back(DraftDependencyAnalyzer::inspect(*slot, analysis).demands);
        }
    }
    std::set<PCGObjectAddress> addresses;
    for (const TargetDemand& demand : TargetPlanner::mergeDemands(lists)) {
        // Demands on other sources are dropped, since the issue speaks of this source's GEs only.
        if (demand.sourceVersionID == source) {
            addresses.insert(demand.sourceAddress);
        }
    }
    return addresses;
}

// The one stored edit of the sound, or null; two are a broken project.
const SoundControlEdit* storedEdit(const KronosProject& project, const UUID& source,
                                   const PCGObjectAddress& address) {
    // The search goes on after a hit, as only a full walk can find a second edit. The pointer
    // leads into `project.soundEdits` and is invalid once that vector changes.
    const SoundControlEdit* found = nullptr;
    for (const SoundControlEdit& edit : project.soundEdits) {
        if (edit.sourceID == source && edit.address == address) {
            if (found != nullptr) {
                throw SoundEditError::invalidSettings();
            }
            found = &edit;
        }
    }
    return found;
}

// Switches KARMA off in the sound and points its GE-number parameters that hold `ge` at GE 0. Returns
// whether the sound uses the GE at all.
bool disableGE(KronosProject& project, const UUID& source, const PCGObjectAddress& address, ByteView current,
               std::int64_t ge) {
    // `current` is the unedited source record, `effective` the same record with the stored edit
    // applied.
    const SoundControlEdit* existing = storedEdit(project, source, address);
    Bytes effective(current.begin(), current.end());
    if (existing != nullptr) {
        existing->validate();
        // `effective` still equals `current` here. The edit holds the bytes it was made against,
        // and its settings must not be applied to others.
        if (existing->expectedRecord != effective) {
            throw SoundEditError::changedSource();
        }
        effective = existing->settings.applying(current);
    }
    std::vector<std::string> keys;
    for (const SoundParameterDefinition& definition : SoundParameterCatalog::definitions(effective, std::nullopt)) {
        // The value is read with the edit applied, so a parameter an earlier pass set to 0 no
        // longer matches and the sound is not reported again.
        if (definition.label.ends_with("· GE Number") && definition.editable() && definition.value(effective) == ge) {
            keys.push_back(definition.key());
        }
    }
    if (keys.empty()) {
        return false;
    }
    // Building on the stored settings keeps the sound's other edits; only a sound without an edit
    // starts from its record.
    SoundCommonSettings settings =
        existing != nullptr ? existing->settings : SoundCommonSettings::readOf(current, project, source, address);
    std::vector<SoundParameterChange> changes = settings.parameterChanges.value_or(std::vector<SoundParameterChange>{});
    for (const std::string& key : keys) {
        // Leaves one change per key: a stored change of this key to 2050 is replaced by one to 0.
        std::erase_if(changes, [&](const SoundParameterChange& change) { return change.key == key; });
        changes.push_back({key, 0});
    }
    settings.parameterChanges = std::move(changes);
    settings.karmaEnabled = false;
    settings.karmaLatch = false;
    // The edit stores `current`, not `effective`, so that the comparison above holds when the
    // sound is edited again.
    const SoundControlEdit edit{source, address, Bytes(current.begin(), current.end()), std::move(settings)};
    // Checked before the old edit is erased, so a failure leaves the stored edits as they were.
    // `existing` must not be used after the erase.
    edit.validate();
    std::erase_if(project.soundEdits, [&](const SoundControlEdit& stored) {
        return stored.sourceID == source && stored.address == address;
    });
    project.soundEdits.push_back(edit);
    return true;
}

} // namespace

namespace EasyExport {

std::vector<EasyExportAction> disableMissingGEs(const std::vector<ExportPreparationIssue>& issues,
                                                KronosProject& project) {
    std::vector<EasyExportAction> actions;
    for (const ExportPreparationIssue& issue : issues) {
        const ExportRequirement& requirement = issue.requirement;
        const std::optional<std::int64_t> ge = missingUserGE(requirement);
        if (!ge || !requirement.sourceID || requirement.sourceID == project.fullSetBaseSourceID) {
            continue;
        }
        const auto source = std::ranges::find(project.sources, *requirement.sourceID, &SourceVersion::id);
        if (source == project.sources.end()) {
            continue;
        }
        const SourceVersion version = *source; // the project's sources do not change here, its edits do
        // The set is complete before the first edit is written, so changing the project inside the
        // loop does not disturb the walk.
        for (const PCGObjectAddress& address : neededObjects(project, version.id)) {
            if (isLibraryAlias(project, version.id, address) ||
                (address.kind == PCGObjectKind::program &&
                 !ProgramUsage::hasPerformance(address, version.id, project))) {
                continue;
            }
            // Read from the source version, without the project's edits, as disableGE expects it.
            const Bytes current = ProjectSoundEditor::record(version, address);
            if (!disableGE(project, version.id, address, current, *ge)) {
                continue;
            }
            const std::string object = structuredText(address);
            const std::size_t nameBytes = std::min(current.size(), kRecordNameBytes);
            // The object is part of the id because one issue can change several sounds; with equal
            // ids appendReplacingIDs would keep only the last.
            actions.push_back({requirement.id + "/disableMissingGE/" + object, EasyExportAction::Kind::disableMissingGE,
                               requirement.sourceID, fmt::format("{}/GE/{}", object, *ge),
                               {Latin1::decodeField(ByteView(current).first(nameBytes))}, true});
        }
    }
    return actions;
}

} // namespace EasyExport

} // namespace tessaro
