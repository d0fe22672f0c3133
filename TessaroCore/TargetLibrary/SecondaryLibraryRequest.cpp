/*
 * Carries a library edit as drag text and JSON, and works out what the edit would meet before
 * anything is changed. A preview first settles that the request, the project and the source file
 * still match, then finds the slot acted on, and last judges whether that slot is free. The owner
 * check and the reference search use the planned copies of one allocation snapshot, so their
 * answers describe the same state. The source's fingerprint is taken before the object is read and
 * compared again at the end, which ties the name shown to one state of the file.
 */
#include "TargetLibrary/SecondaryLibraryRequest.h"

#include "Dependencies/ExportReviewProjection.h"
#include "Document/WholeSetMergeError.h"
#include "Library/LibraryDragCoding.h"
#include "Library/LibraryEditor.h"
#include "PCG/PCGChunkReader.h"
#include "PCG/PCGSecondaryCatalogReader.h"
#include "PCG/PCGSecondaryReader.h"
#include "PCG/TargetPlanError.h"
#include "Project/SourceFingerprint.h"
#include "Samples/FingerprintError.h"
#include "Support/JSONCoding.h"
#include "Support/SourceArchiveError.h"
#include "WholeSet/WholeSetMergePlan.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <set>

namespace tessaro {

namespace {

constexpr std::string_view kUnnamedSecondary = "Ohne Namen";
constexpr std::string_view kDynamicMove =
    "Vor dem Verschieben müssen dynamische Tone-Adjust-Klangquellenwechsel "
    "in Aufgaben und Lösungen geklärt werden.";
constexpr std::string_view kNoBreakSpace = "\u00A0";

// The source's metadata fingerprint as its files are now.
std::string currentFingerprint(const std::filesystem::path& pcg) {
    return SourceFingerprint::calculate(SourceFingerprint::metadataFiles(pcg));
}

// The catalog's reading of the name, trimmed of no-break spaces too, which a typed name may carry.
std::string secondaryObjectName(const Bytes& record) {
    std::string name = PCGSecondaryCatalogReader::name(record);
    // Passes repeat until one removes nothing, because stripping one blank can uncover another.
    // For a tab, a space and "Pad", the first pass removes the tab, the second the space, and the
    // third changes nothing and ends the loop. Erasing by `blank.size()` matters because the
    // no-break space is longer than one byte.
    bool trimmed = true;
    while (trimmed) {
        trimmed = false;
        for (const std::string_view blank : {std::string_view(" "), std::string_view("\t"), kNoBreakSpace}) {
            if (name.starts_with(blank)) {
                name.erase(0, blank.size());
                trimmed = true;
            }
            if (name.ends_with(blank)) {
                name.erase(name.size() - blank.size());
                trimmed = true;
            }
        }
    }
    return name.empty() ? std::string(kUnnamedSecondary) : name;
}

// An absent slot fails before it is dereferenced, and the lower bound of 1 shuts out the preset
// bank.
bool userSlotOfKind(const std::optional<PCGSecondaryAddress>& slot, PCGSecondaryKind kind) {
    return slot && slot->valid() && slot->bank >= 1 && slot->bank <= PCGSecondaryLayout::kUserBanks &&
           slot->kind == kind;
}

} // namespace

std::string SecondaryLibraryRequest::dragText() const {
    return LibraryDragText::encode(*this, kDragPrefix);
}

std::optional<SecondaryLibraryRequest> SecondaryLibraryRequest::fromDragText(std::string_view text) {
    return LibraryDragText::decode<SecondaryLibraryRequest>(text, kDragPrefix);
}

void SecondaryLibraryRequest::checkDrop(const KronosProject& project, const LibraryDropFiles& files) const {
    LibraryDragText::checkFile(project, projectID, sourceID, sourcePath, files);
}

void to_json(nlohmann::json& json, const SecondaryLibraryRequest& request) {
    json = nlohmann::json{{"projectID", request.projectID},
                          {"sourcePath", request.sourcePath},
                          {"address", request.address},
                          {"mode", request.mode}};
    // An absent optional leaves its key out instead of writing null.
    if (request.sourceID) {
        json["sourceID"] = *request.sourceID;
    }
    if (request.physicalSource) {
        json["physicalSource"] = *request.physicalSource;
    }
    if (request.sourceFingerprint) {
        json["sourceFingerprint"] = *request.sourceFingerprint;
    }
}

void from_json(const nlohmann::json& json, SecondaryLibraryRequest& request) {
    // Fields are assigned one by one, so a missing required key throws with the request partly
    // filled; use it only after a normal return.
    request.projectID = JSONCoding::requiredValue<UUID>(json, "projectID");
    request.sourcePath = JSONCoding::requiredValue<std::string>(json, "sourcePath");
    request.address = JSONCoding::requiredValue<PCGSecondaryAddress>(json, "address");
    request.mode = JSONCoding::requiredValue<LibraryEditMode>(json, "mode");
    request.sourceID = JSONCoding::optionalValue<UUID>(json, "sourceID");
    request.physicalSource = JSONCoding::optionalValue<PCGSecondaryAddress>(json, "physicalSource");
    request.sourceFingerprint = JSONCoding::optionalValue<std::string>(json, "sourceFingerprint");
}

namespace SecondaryLibraryEditor {

std::optional<SecondaryLibraryID> owner(const PCGSecondaryAddress& slot, const KronosProject& project,
                                        const std::vector<PCGSecondaryCopy>& copies) {
    const SecondaryLibraryState state = project.secondaryLibrary
                                            ? *project.secondaryLibrary
                                            : SecondaryLibraryState{LibraryEditor::base(project).id};
    const auto entry = std::ranges::find(state.entries, slot, &SecondaryLibraryEntry::target);
    if (entry != state.entries.end()) {
        return entry->identity;
    }
    // A copy whose source is the base is passed over, so that a base object is identified through
    // `baselineOwner` below and not through the plan.
    const auto copy = std::ranges::find_if(copies, [&](const PCGSecondaryCopy& planned) {
        return planned.target == slot && planned.sourceID != state.baseSourceID;
    });
    if (copy != copies.end()) {
        return SecondaryLibraryID{copy->sourceID, copy->source};
    }
    if (const std::optional<PCGSecondaryAddress> original = state.baselineOwner(slot)) {
        return SecondaryLibraryID{state.baseSourceID, *original};
    }
    return std::nullopt;
}

SecondaryLibraryPreview preview(const SecondaryLibraryRequest& request,
                                const std::optional<PCGSecondaryAddress>& target,
                                const KronosProject& project) {
    // These tests come first because they need neither the project's validation nor any file
    // access.
    if (request.projectID != project.id || !request.address.valid()) {
        throw WholeSetMergeError::stalePlan();
    }
    project.validate();
    const SourceVersion base = LibraryEditor::base(project);
    const std::filesystem::path sourceFile(request.sourcePath);
    const std::string fingerprint = currentFingerprint(sourceFile);
    if (request.sourceID) {
        const auto version = std::ranges::find(project.sources, *request.sourceID, &SourceVersion::id);
        // This compares the file with the fingerprint stored in the project; the next check
        // compares it with the one the caller saw. Either can fail alone, and a request without
        // the ID or the fingerprint skips the matching check.
        if (version != project.sources.end() &&
            currentFingerprint(sourceFile) != version->metadataFingerprint) {
            throw FingerprintError::sourceChanged();
        }
    }
    if (request.sourceFingerprint && *request.sourceFingerprint != fingerprint) {
        throw SourceArchiveError::changed();
    }
    const std::string sourceName =
        secondaryObjectName(PCGSecondaryReader::record(request.address, sourceFile));

    std::optional<KronosProject> derived;
    const WholeSetAllocationSnapshot allocation =
        WholeSetMergePlan::allocationSnapshot(ExportReview::exportView(project, derived));

    std::optional<PCGSecondaryAddress> slot = target;
    if (request.mode != LibraryEditMode::copy) {
        // A move or delete must prove that the slot still holds the requested object. If an entry
        // from another source has since taken the slot, `owner` returns a different pair and the
        // request is stale. The tests for missing values must stay ahead of the `owner` call,
        // which dereferences both optionals.
        if (!request.physicalSource || request.physicalSource->bank < 1 || !request.sourceID ||
            owner(*request.physicalSource, project, allocation.secondary) !=
                std::optional(SecondaryLibraryID{*request.sourceID, request.address})) {
            throw WholeSetMergeError::stalePlan();
        }
        if (request.mode == LibraryEditMode::move) {
            // The uses are those of the slot being left, not of the target. One use without a
            // resource is enough to block the move.
            const std::vector<SecondaryLibraryUse> moving =
                references(*request.physicalSource, project, allocation.secondary, allocation.primary);
            if (std::ranges::any_of(moving, [](const SecondaryLibraryUse& use) { return !use.resource; })) {
                throw WholeSetMergeError::blocked(std::string(kDynamicMove));
            }
        } else {
            // A delete acts on the object's own slot, so `target` is ignored here, though the
            // preview still returns it as passed in.
            slot = request.physicalSource;
        }
    }
    if (!userSlotOfKind(slot, request.address.kind) || !base.pcgLocationHint) {
        throw TargetPlanError::invalidAvailableAddress();
    }
    // The base must hold the slot; its bytes are not needed here.
    PCGSecondaryReader::record(*slot, std::filesystem::path(*base.pcgLocationHint));

    const SecondaryLibraryState state =
        project.secondaryLibrary ? *project.secondaryLibrary : SecondaryLibraryState{base.id};
    // Starts from the slots released in the export settings and removes every target already taken
    // by a planned copy, a library entry or a relocation. Without export settings the set stays
    // empty, so the slot acted on counts as occupied and no free slot is proposed.
    std::set<std::pair<PCGSecondaryKind, std::int64_t>> free;
    if (project.exportSettings) {
        for (const PCGSecondaryAddress& released : project.exportSettings->secondaryAddresses) {
            free.insert({released.kind, released.numericIndex()});
        }
    }
    const auto take = [&free](const PCGSecondaryAddress& used) {
        free.erase({used.kind, used.numericIndex()});
    };
    std::ranges::for_each(allocation.secondary, take, &PCGSecondaryCopy::target);
    std::ranges::for_each(state.entries, take, &SecondaryLibraryEntry::target);
    std::ranges::for_each(state.relocations, take, &SecondaryLibraryRelocation::target);

    std::optional<PCGSecondaryAddress> proposedFree;
    // The set is ordered by kind and then by number, so the first match is the lowest free slot of
    // that kind. The object's present slot is skipped, since a move to it would change nothing.
    for (const auto& [kind, numeric] : free) {
        const PCGSecondaryAddress candidate = PCGSecondaryAddress::fromNumeric(kind, numeric);
        if (kind == request.address.kind && candidate != request.physicalSource) {
            proposedFree = candidate;
            break;
        }
    }

    std::vector<SecondaryLibraryUse> uses =
        references(*slot, project, allocation.secondary, allocation.primary);
    // A released slot that something still uses counts as occupied too. This is computed before
    // `uses` is moved into the result below.
    const bool occupied = !free.contains({slot->kind, slot->numericIndex()}) || !uses.empty();
    // A change since the first fingerprint means that the name read above may not belong to the
    // fingerprint returned, so the preview is dropped.
    if (currentFingerprint(sourceFile) != fingerprint) {
        throw SourceArchiveError::changed();
    }
    return {UUID::random(), request,      target,  sourceName,  std::move(uses),
            occupied,       proposedFree, project, fingerprint, allocation.secondary};
}

} // namespace SecondaryLibraryEditor

} // namespace tessaro
