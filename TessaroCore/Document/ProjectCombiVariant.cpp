#include "Document/ProjectCombiVariant.h"

#include "Document/CombiVariantError.h"
#include "Document/DraftSlotFindings.h"
#include "Document/KronosProject.h"
#include "PCG/PCGSetListLayout.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace tessaro::ProjectCombiVariant {

namespace {

using SourceMap = std::unordered_map<UUID, const SourceVersion*>;

namespace SlotControl = PCGSetListLayout::SlotControl;

constexpr std::size_t kSlotKindByte = PCGSetListLayout::kSlotControlOffset;
constexpr std::size_t kSlotBankByte = PCGSetListLayout::kSlotControlOffset + 1;
constexpr std::size_t kSlotIndexByte = PCGSetListLayout::kSlotControlOffset + 2;

void requireVariant(bool condition) {
    if (!condition) {
        throw CombiVariantError::invalidOrigin();
    }
}

bool sameArchivedFiles(const SourceVersion& variant, const SourceVersion& parent) {
    return variant.metadataFingerprint == parent.metadataFingerprint && variant.contentFingerprint &&
           parent.contentFingerprint && *variant.contentFingerprint == *parent.contentFingerprint &&
           variant.archiveRelativePath && parent.archiveRelativePath;
}

// Follows the parent links from `parent` until a version without origin or with a parent outside the
// project; meeting any version twice, the variant included, is a cycle. Each step visits a new version,
// so the walk ends after at most one step per source.
bool parentChainEnds(const SourceVersion& variant, const SourceVersion& parent, const SourceMap& sources) {
    std::unordered_set<UUID> visited{variant.id};
    const SourceVersion* current = &parent;
    while (current != nullptr) {
        if (!visited.insert(current->id).second) {
            return false;
        }
        if (!current->combiVariant) {
            return true;
        }
        const auto next = sources.find(current->combiVariant->parentSourceID);
        current = next == sources.end() ? nullptr : next->second;
    }
    return true;
}

// A slot of the variant plays the variant's combi; a slot that plays a program of the variant directly
// is left alone. `combi` is a supported address, so a slot that names it plays a readable combi.
bool slotFits(const DraftSlot& slot, const PCGObjectAddress& combi) {
    if (slot.directObject && slot.directObject->address.kind == PCGObjectKind::program) {
        return true;
    }
    const Bytes& raw = slot.rawSlot;
    return raw.size() == PCGSetListLayout::kSlotRecordBytes &&
           (raw[kSlotKindByte] & SlotControl::kKindMask) == SlotControl::kCombiKind &&
           (raw[kSlotBankByte] & SlotControl::kBankIDMask) == combi.bankID &&
           raw[kSlotIndexByte] == combi.index;
}

void validateVariant(const KronosProject& project, const SourceVersion& variant, const SourceMap& sources,
                     const DraftSlotFindings& found) {
    const CombiVariantOrigin& origin = *variant.combiVariant;
    const auto parentEntry = sources.find(origin.parentSourceID);
    requireVariant(parentEntry != sources.end() && origin.parentSourceID != variant.id);
    const SourceVersion& parent = *parentEntry->second;
    requireVariant(origin.address.kind == PCGObjectKind::combi && origin.address.isSupportedSource());
    requireVariant(sameArchivedFiles(variant, parent));
    requireVariant(!parent.combiVariant || parent.combiVariant->address == origin.address);
    requireVariant(parentChainEnds(variant, parent, sources));
    const bool gathered = found.describe(project.draftSetlists);
    for (std::size_t index = 0; index < project.draftSetlists.size(); ++index) {
        const DraftSetlist& setlist = project.draftSetlists[index];
        if (gathered) {
            const std::vector<UUID>& slotSources = found.setlists[index].sources;
            if (std::find(slotSources.begin(), slotSources.end(), variant.id) == slotSources.end()) {
                continue; // no slot of this set list comes from the variant
            }
        }
        for (const DraftSlot& slot : setlist.slots) {
            requireVariant(slot.sourceID != variant.id || slotFits(slot, origin.address));
        }
    }
    for (const CombiTimbreEdit& edit : project.combiEdits) {
        requireVariant(edit.sourceID != variant.id ||
                       (edit.bank == origin.address.bankID && edit.index == origin.address.index));
    }
}

} // namespace

PCGObjectAddress address(const DraftSlot& slot) {
    const Bytes& raw = slot.rawSlot;
    if (raw.size() != PCGSetListLayout::kSlotRecordBytes ||
        (raw[kSlotKindByte] & SlotControl::kKindMask) != SlotControl::kCombiKind) {
        throw CombiVariantError::unsupportedSlot();
    }
    const PCGObjectAddress combi{PCGObjectKind::combi, raw[kSlotBankByte] & SlotControl::kBankIDMask,
                                 raw[kSlotIndexByte]};
    if (!combi.isSupportedSource()) {
        throw CombiVariantError::unsupportedSlot();
    }
    return combi;
}

void validate(const KronosProject& project) {
    validate(project, DraftSlotFindings{});
}

void validate(const KronosProject& project, const DraftSlotFindings& found) {
    // Most projects hold no own variant: then there is nothing to index.
    if (std::none_of(project.sources.begin(), project.sources.end(),
                     [](const SourceVersion& source) { return source.combiVariant.has_value(); })) {
        return;
    }
    SourceMap sources;
    for (const SourceVersion& source : project.sources) {
        sources.emplace(source.id, &source);
    }
    for (const SourceVersion& source : project.sources) {
        if (source.combiVariant) {
            validateVariant(project, source, sources, found);
        }
    }
}

} // namespace tessaro::ProjectCombiVariant
