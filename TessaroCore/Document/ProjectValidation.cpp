// KronosProject::validate(): the single statement of a well-formed working project. The rules run in a
// fixed order and the first broken one decides the error, so callers and tests can rely on which error a
// project with several faults gives.

#include "Document/CombiEditError.h"
#include "Document/CombiVariantError.h"
#include "Document/DraftSetlistName.h"
#include "Document/DraftSlotEditor.h"
#include "Document/DraftSlotFindings.h"
#include "Document/DraftSlotOrigin.h"
#include "Document/KronosProject.h"
#include "Document/LibraryPhysicalAddress.h"
#include "Document/ProjectCombiVariant.h"
#include "Document/ProjectDocument.h"
#include "Document/RedirectChainEnds.h"
#include "PCG/PCGSetListLayout.h"
#include "PCG/PCGSetListReader.h"
#include "PCG/SoundEditError.h"
#include "PCG/TargetPlanError.h"
#include "Support/FlatHashSet.h"
#include "Support/ParallelWork.h"
#include "Support/PartitionedHashSet.h"
#include "Support/ScratchMemory.h"

#include <algorithm>
#include <array>
#include <new>
#include <string_view>
#include <utility>

namespace tessaro {

namespace {

using namespace PCGSetListLayout;

constexpr std::size_t kMaximumToneChoices = 16'384; // one per slot of all 128 set lists
constexpr std::size_t kMaximumSetlists = 128;
constexpr std::size_t kMaximumSlots = 128;

// Throws the error `make` builds when the rule does not hold; the error is built only then, since most
// rules run once per slot.
template <typename Make>
void requireValid(bool holds, Make make) {
    if (!holds) {
        throw make();
    }
}

// The checks that visit every entry of a long list index it in sets built one cache-sized group at a time
// and ask their questions in batches: a project of a million entries then costs per entry what one of a
// thousand does, where one table over all entries misses the cache on nearly every step.
using IDSet = PartitionedHashSet<UUID>;

// True when no element's key repeats an earlier one's.
template <typename Key, typename Hash = std::hash<Key>, typename List, typename KeyOf>
bool unique(const List& list, KeyOf keyOf) {
    return PartitionedHashSet<Key, Hash>(list.size(), [&](std::size_t index) { return keyOf(list[index]); })
        .distinct();
}

IDSet sourceIDs(const KronosProject& project) {
    return IDSet(project.sources.size(), [&](std::size_t index) { return project.sources[index].id; });
}

IDSet analysisSlotIDs(const KronosProject& project) {
    const std::vector<const DraftSlot*> slots = project.analysisSlots();
    return IDSet(slots.size(), [&](std::size_t index) { return slots[index]->id; });
}

// The draft slots by id, made of a load's findings once for every check that looks a slot up by id. A
// repeated id is only noted: its rule comes after the export review's.
struct SlotIndex {
    FlatHashMap<UUID, UUID> sources; // slot id → the source of the first slot of that id
    bool distinct = true;
};

SlotIndex indexedSlots(const DraftSlotFindings& found) {
    std::size_t slotCount = 0;
    for (const DraftSlotFindings::Setlist& setlist : found.setlists) {
        slotCount += setlist.slots.size();
    }
    SlotIndex index{FlatHashMap<UUID, UUID>(slotCount)};
    for (const DraftSlotFindings::Setlist& setlist : found.setlists) {
        for (const auto& [id, source] : setlist.slots) {
            index.distinct = index.sources.emplace(id, source) && index.distinct;
        }
    }
    return index;
}

// Whether every id of `omitted` is the id of an analysis slot: a draft slot of `slots` or a library entry's.
bool allAnalysisSlots(const KronosProject& project, const SlotIndex& slots,
                      const std::vector<UUID>& omitted) {
    std::optional<FlatHashSet<UUID>> entries;
    for (const UUID& id : omitted) {
        if (slots.sources.contains(id)) {
            continue;
        }
        if (!entries) {
            entries.emplace(project.libraryEntries.size());
            for (const LibraryEntry& entry : project.libraryEntries) {
                entries->insert(entry.slot.id);
            }
        }
        if (!entries->contains(id)) {
            return false;
        }
    }
    return true;
}

// ---- Export review

void validateExportReview(const KronosProject& project, const SlotIndex* slotIndex) {
    if (!project.exportReview) {
        return;
    }
    const ExportReviewSettings& review = *project.exportReview;
    requireValid(unique<UUID>(review.omittedSlots, [](const UUID& id) { return id; }),
                 ProjectError::invalidDraftSlot);
    if (slotIndex != nullptr) {
        requireValid(allAnalysisSlots(project, *slotIndex, review.omittedSlots),
                     ProjectError::invalidDraftSlot);
    } else {
        // Only indexed when there is something to look up.
        const IDSet slots = review.omittedSlots.empty() ? IDSet{} : analysisSlotIDs(project);
        requireValid(slots.containsAll(review.omittedSlots.size(),
                                       [&](std::size_t index) { return review.omittedSlots[index]; }),
                     ProjectError::invalidDraftSlot);
    }
    requireValid(review.toneChoices.size() <= kMaximumToneChoices, ProjectError::invalidDraftSlot);
}

// ---- Removed programs of the whole-set base

void validateRemovedPrograms(const KronosProject& project) {
    constexpr auto invalid = TargetPlanError::invalidAvailableAddress;
    requireValid(
        unique<PCGObjectAddress>(project.removedPrograms, [](const PCGObjectAddress& a) { return a; }),
        invalid);
    for (const PCGObjectAddress& address : project.removedPrograms) {
        requireValid(address.kind == PCGObjectKind::program && address.isSupportedTarget(), invalid);
    }
    if (project.removedPrograms.empty()) {
        return;
    }
    requireValid(project.fullSetBaseSourceID.has_value(), invalid);
    FlatHashSet<PCGObjectAddress> removed(project.removedPrograms.size());
    for (const PCGObjectAddress& address : project.removedPrograms) {
        removed.insert(address);
    }
    for (const SoundControlEdit& edit : project.soundEdits) {
        requireValid(edit.sourceID != *project.fullSetBaseSourceID || !removed.contains(edit.address),
                     invalid);
    }
}

// ---- Target library

UUID effectiveSource(const KronosProject& project, const LibraryRedirect& redirect) {
    return redirect.sourceID.value_or(project.fullSetBaseSourceID.value_or(project.id));
}

void validateLibraryEntries(const KronosProject& project, const IDSet& sources) {
    constexpr auto invalid = TargetPlanError::invalidPinnedAddress;
    const auto& entries = project.libraryEntries;
    requireValid(unique<UUID>(entries, [](const LibraryEntry& e) { return e.slot.id; }) &&
                     unique<PCGObjectAddress>(entries, [](const LibraryEntry& e) { return e.target; }) &&
                     unique<LibraryObjectID>(entries, [](const LibraryEntry& e) { return e.identity(); }),
                 invalid);
    for (const LibraryEntry& entry : entries) {
        const PCGObjectAddress source = entry.identity().address;
        requireValid(sources.contains(entry.slot.sourceID) && entry.slot.rawSlot.size() == kSlotRecordBytes &&
                         entry.target.isSupportedTarget() && source.isSupportedSource() &&
                         source.kind == entry.target.kind,
                     invalid);
    }
}

void validateLibraryRelocations(const KronosProject& project) {
    constexpr auto invalid = TargetPlanError::invalidPinnedAddress;
    const auto& relocations = project.libraryRelocations;
    requireValid(
        unique<PCGObjectAddress>(relocations, [](const LibraryRelocation& r) { return r.original; }) &&
            unique<PCGObjectAddress>(relocations, [](const LibraryRelocation& r) { return r.target; }),
        invalid);
    for (const LibraryRelocation& relocation : relocations) {
        requireValid(relocation.original.isSupportedTarget() && relocation.target.isSupportedTarget() &&
                         relocation.original.kind == relocation.target.kind,
                     invalid);
    }
}

// A library object as one number once its address is known to be a supported source address (bank and
// index below 256): the place of its source in the project's list of sources above the packed address.
// Equal objects give equal numbers, since a source id always finds the first source that carries it.
std::uint64_t objectNumber(std::uint32_t sourcePosition, const PCGObjectAddress& address) {
    return std::uint64_t{sourcePosition} << 32 | std::uint64_t{address.kind == PCGObjectKind::combi} << 16 |
           static_cast<std::uint64_t>(address.bankID) << 8 | static_cast<std::uint64_t>(address.index);
}

// The library's redirects: shapes, sources, repeats and chains. Every rule gives the same error, so they
// run in the order that lets the later ones work on numbers: the redirect list is read once, the sources
// are asked about in one batch, and the repeats and chains are found among 64-bit numbers instead of ids
// with addresses. Every redirected object must resolve; a redirect chain that comes back to an object it
// met fails. A redirect without an effective source matches nothing.
void validateRedirects(const KronosProject& project, const IDSet& sources) {
    constexpr auto invalid = TargetPlanError::invalidPinnedAddress;
    const auto& redirects = project.libraryRedirects;
    const std::size_t count = redirects.size();
    // Each redirect's effective source and its replacement's source, asked for side by side in one batch
    // (question 2i and 2i + 1), so that the list is read once for both (the set copies each question once
    // anyway); they give the same error.
    const ScratchArray<std::uint32_t> found = sources.positions(2 * count, [&](std::size_t question) {
        const LibraryRedirect& redirect = redirects[question / 2];
        return question % 2 == 0 ? effectiveSource(project, redirect) : redirect.replacement.sourceID;
    });
    requireValid(std::find(found.begin(), found.end(), IDSet::npos) == found.end(), invalid);
    // The shapes are checked and both numbers made in one pass: a list of a million redirects lies far
    // outside the processor's caches, and each pass over it costs as much as the work done on the way. A
    // number made of an unsupported address is never used.
    ScratchArray<std::uint64_t> originals(count);
    ScratchArray<std::uint64_t> replacements(count);
    bool shapesHold = true;
    for (std::size_t index = 0; index < count; ++index) {
        const LibraryRedirect& redirect = redirects[index];
        const PCGObjectAddress& replacement = redirect.replacement.address;
        shapesHold = shapesHold && redirect.original.isSupportedSource() && replacement.isSupportedSource() &&
                     replacement.kind == redirect.original.kind;
        originals[index] = objectNumber(found[2 * index], redirect.original);
        replacements[index] = objectNumber(found[2 * index + 1], replacement);
    }
    requireValid(shapesHold, invalid);
    // Repeats count among all redirects; when all of them apply, the chains' own set of originals tells.
    const bool allApply = project.fullSetBaseSourceID.has_value();
    if (!allApply) {
        requireValid(PartitionedHashSet<std::uint64_t, ChainNumberHash>(
                         count, [&](std::size_t index) { return originals[index]; })
                         .distinct(),
                     invalid);
    }
    const RedirectChainEnds chains = redirectChainEnds<std::uint64_t, ChainNumberHash>(
        count, [&](std::size_t index) { return allApply || redirects[index].sourceID.has_value(); },
        [&](std::size_t index) { return originals[index]; },
        [&](std::size_t index) { return replacements[index]; });
    requireValid(chains.originalsDistinct &&
                     std::find(chains.ends.begin(), chains.ends.end(), kChainLoops) == chains.ends.end(),
                 invalid);
}

void validateLibrary(const KronosProject& project, const IDSet& sources) {
    if (project.secondaryLibrary) {
        project.secondaryLibrary->validate(sources);
        requireValid(!project.fullSetBaseSourceID ||
                         project.secondaryLibrary->baseSourceID == *project.fullSetBaseSourceID,
                     ProjectError::sourceVersionMismatch);
    }
    validateLibraryEntries(project, sources);
    validateLibraryRelocations(project);

    constexpr auto invalid = TargetPlanError::invalidPinnedAddress;
    requireValid(unique<PCGObjectAddress>(project.removedCombis, [](const PCGObjectAddress& a) { return a; }),
                 invalid);
    FlatHashSet<PCGObjectAddress> relocated(project.libraryRelocations.size());
    for (const LibraryRelocation& relocation : project.libraryRelocations) {
        relocated.insert(relocation.target);
    }
    for (const LibraryEntry& entry : project.libraryEntries) {
        requireValid(!relocated.contains(entry.target), invalid);
    }
    for (const PCGObjectAddress& address : project.removedCombis) {
        requireValid(address.kind == PCGObjectKind::combi && address.isSupportedTarget(), invalid);
    }
    validateRedirects(project, sources);
}

void validateFullSetBase(const KronosProject& project, const IDSet& sources) {
    if (!project.fullSetBaseSourceID) {
        return;
    }
    // The first source of that id, as a scan in stored order finds it.
    const std::uint32_t at = sources.position(*project.fullSetBaseSourceID);
    const SourceVersion* base = at == IDSet::npos ? nullptr : &project.sources[at];
    requireValid(!project.emptyTarget && base != nullptr && !base->combiVariant &&
                     base->archiveRelativePath.has_value(),
                 ProjectError::sourceVersionMismatch);
}

// ---- Sound and combi edits

struct SoundEditKey {
    UUID sourceID;
    PCGObjectAddress address;
    bool operator==(const SoundEditKey&) const = default;
};

struct SoundEditKeyHash {
    std::size_t operator()(const SoundEditKey& key) const noexcept {
        return std::hash<UUID>{}(key.sourceID) * 1'000'003 ^ std::hash<PCGObjectAddress>{}(key.address);
    }
};

struct TimbreEditKey {
    UUID sourceID;
    std::int64_t bank;
    std::int64_t index;
    std::int64_t timbre;
    bool operator==(const TimbreEditKey&) const = default;
};

struct TimbreEditKeyHash {
    std::size_t operator()(const TimbreEditKey& key) const noexcept {
        std::size_t hash = std::hash<UUID>{}(key.sourceID);
        for (const std::int64_t part : {key.bank, key.index, key.timbre}) {
            hash = hash * 1'000'003 ^ std::hash<std::int64_t>{}(part);
        }
        return hash;
    }
};

// Sound edits are checked in blocks of this many, one block per step of a thread: a list of up to this
// many is checked on the calling thread alone, where starting threads costs more than the checks.
constexpr std::size_t kEditsPerBlock = 1'024;

// `sourceAt` is the place of the edit's source in the project's list of sources (the first of its id, as
// a scan in stored order finds it), or IDSet::npos.
void validateSoundEdit(const KronosProject& project, const SoundControlEdit& edit, std::uint32_t sourceAt,
                       const IDSet& sources) {
    edit.validate();
    requireValid(sourceAt != IDSet::npos, ProjectError::missingSource);
    if (edit.settings.effectOverrides) {
        for (const auto& override : *edit.settings.effectOverrides) {
            requireValid(sources.contains(override.donorSourceID), ProjectError::missingSource);
        }
    }
    // An own combi variant may carry edits of programs and of its own combi only.
    const SourceVersion& source = project.sources[sourceAt];
    if (source.combiVariant && edit.address.kind == PCGObjectKind::combi) {
        requireValid(source.combiVariant->address == edit.address, CombiVariantError::invalidOrigin);
    }
}

void validateEdits(const KronosProject& project, const IDSet& sources) {
    if (project.externalLibraryProfile) {
        project.externalLibraryProfile->validate();
    }
    const auto& soundEdits = project.soundEdits;
    const std::size_t edits = soundEdits.size();
    const std::size_t blocks = (edits + kEditsPerBlock - 1) / kEditsPerBlock;
    // `visit(index)` for every edit, a block of them per step of a thread.
    const auto eachEdit = [&](auto visit) {
        forEachInParallel(
            blocks,
            [&](std::size_t block) {
                const std::size_t end = std::min(edits, (block + 1) * kEditsPerBlock);
                for (std::size_t index = block * kEditsPerBlock; index < end; ++index) {
                    visit(index);
                }
            },
            blocks < 2 ? 1 : parallelWorkers());
    };
    // The edits' sources are asked for in one batch before any edit is checked; each answer is used only
    // where a check in list order asks for it.
    const ScratchArray<std::uint32_t> sourcePositions = [&] {
        // The keys are copied out of the edits in one pass, for the repeat check and the batch of sources
        // alike: each edit carries its settings, so every further pass over a long list of edits would
        // read far more memory than the keys fill.
        ScratchArray<SoundEditKey> keys(edits);
        eachEdit([&](std::size_t index) {
            ::new (&keys[index]) SoundEditKey{soundEdits[index].sourceID, soundEdits[index].address};
        });
        requireValid(
            unique<SoundEditKey, SoundEditKeyHash>(keys, [](const SoundEditKey& key) { return key; }),
            SoundEditError::invalidSettings);
        return sources.positions(edits, [&](std::size_t index) { return keys[index].sourceID; });
    }();
    // Each edit carries a whole record to check; a long list is checked in blocks on several threads, and
    // the failure of the first broken edit is the one reported, as in a check in list order.
    eachEdit([&](std::size_t index) {
        validateSoundEdit(project, soundEdits[index], sourcePositions[index], sources);
    });
    FlatHashSet<TimbreEditKey, TimbreEditKeyHash> timbreKeys(project.combiEdits.size());
    for (const CombiTimbreEdit& edit : project.combiEdits) {
        requireValid(timbreKeys.insert({edit.sourceID, edit.bank, edit.index, edit.timbre}),
                     CombiEditError::invalidEdit);
    }
    for (const CombiTimbreEdit& edit : project.combiEdits) {
        edit.validate();
        requireValid(sources.contains(edit.sourceID), ProjectError::missingSource);
    }
}

// ---- Sources and the resource graph

// A resource's identity seen in place, without copying its texts.
struct ResourceIdentityView {
    UUID sourceID;
    std::string_view kind;
    std::string_view originalAddress;
    bool operator==(const ResourceIdentityView&) const = default;

    static ResourceIdentityView of(const Resource& resource) {
        return {resource.sourceID, resource.kind, resource.originalAddress};
    }
};

struct ResourceIdentityViewHash {
    std::size_t operator()(const ResourceIdentityView& identity) const noexcept {
        std::size_t hash = std::hash<UUID>{}(identity.sourceID);
        hash = hash * 1'000'003 ^ std::hash<std::string_view>{}(identity.kind);
        return hash * 1'000'003 ^ std::hash<std::string_view>{}(identity.originalAddress);
    }
};

void validateGraph(const KronosProject& project, const IDSet& sources) {
    const IDSet resources(project.resources.size(),
                          [&](std::size_t index) { return project.resources[index].id; });
    requireValid(resources.distinct(), ProjectError::duplicateResource);
    requireValid(unique<UUID>(project.roots, [](const ProjectRoot& root) { return root.id; }),
                 ProjectError::duplicateRoot);
    requireValid(
        unique<ResourceIdentityView, ResourceIdentityViewHash>(project.resources, ResourceIdentityView::of),
        ProjectError::duplicateResourceIdentity);
    for (const Resource& resource : project.resources) {
        requireValid(sources.contains(resource.sourceID), ProjectError::missingSource);
    }
    for (const ProjectRoot& root : project.roots) {
        requireValid(resources.contains(root.resourceID), ProjectError::missingResource);
    }
    for (const Dependency& dependency : project.dependencies) {
        requireValid(resources.contains(dependency.ownerID) && resources.contains(dependency.requiredID),
                     ProjectError::missingDependencyEndpoint);
    }
}

// ---- Draft set lists and their slots

void validateSetlistShapes(const KronosProject& project, const DraftSlotFindings& found) {
    for (const DraftSetlist& setlist : project.draftSetlists) {
        if (setlist.settings) {
            setlist.settings->validate();
        }
    }
    requireValid(unique<UUID>(project.draftSetlists, [](const DraftSetlist& s) { return s.id; }),
                 ProjectError::duplicateDraftSetlist);
    requireValid(project.draftSetlists.size() <= kMaximumSetlists, ProjectError::draftSetlistFull);
    for (const DraftSetlist& setlist : project.draftSetlists) {
        requireValid(setlist.slots.size() <= kMaximumSlots, ProjectError::draftSetlistFull);
    }
    const bool known = found.describe(project.draftSetlists);
    for (std::size_t at = 0; at < project.draftSetlists.size(); ++at) {
        if (known && found.setlists[at].positionsHold) {
            continue;
        }
        const DraftSetlist& setlist = project.draftSetlists[at];
        std::array<bool, DraftSetlist::kPositions> taken{};
        for (std::size_t index = 0; index < setlist.slots.size(); ++index) {
            const std::int64_t position =
                setlist.slots[index].targetPosition.value_or(static_cast<std::int64_t>(index));
            requireValid(position >= 0 && position < DraftSetlist::kPositions &&
                             !std::exchange(taken[static_cast<std::size_t>(position)], true),
                         ProjectError::invalidDraftPosition);
        }
    }
    // Each name by the rule its editors enforce, so that a document edited by hand cannot keep a name the
    // export would refuse, or a character the instrument cannot show, until the export comes.
    for (std::size_t index = 0; index < project.draftSetlists.size(); ++index) {
        try {
            DraftSetlistName::checked(project.draftSetlists[index].name);
        } catch (const ProjectError& error) {
            throw error.namingSetlist(index + 1);
        }
    }
}

// The slot id a "draft-slot" resource names: only the upper-case text of an id counts.
std::optional<UUID> namedSlot(std::string_view originalAddress) {
    const bool upperCase = std::none_of(originalAddress.begin(), originalAddress.end(),
                                        [](char c) { return c >= 'a' && c <= 'z'; });
    return upperCase ? UUID::fromString(originalAddress) : std::nullopt;
}

// `slotIndex` is that of `findings` when they were gathered.
void validateDraftSlots(const KronosProject& project, const IDSet& sources, const DraftSlotFindings& findings,
                        const SlotIndex* slotIndex) {
    std::size_t slotCount = 0;
    for (const DraftSetlist& setlist : project.draftSetlists) {
        slotCount += setlist.slots.size();
    }
    const bool known = slotIndex != nullptr;
    FlatHashMap<UUID, UUID> ownIndex;
    // slot id → the slot's source
    const FlatHashMap<UUID, UUID>& slotSources = known ? slotIndex->sources : ownIndex;
    if (known) {
        requireValid(slotIndex->distinct, ProjectError::duplicateDraftSlot);
    } else {
        ownIndex = FlatHashMap<UUID, UUID>(slotCount);
        for (const DraftSetlist& setlist : project.draftSetlists) {
            for (const DraftSlot& slot : setlist.slots) {
                requireValid(ownIndex.emplace(slot.id, slot.sourceID), ProjectError::duplicateDraftSlot);
            }
        }
    }
    FlatHashMap<UUID, const Resource*> resources(project.resources.size());
    for (const Resource& resource : project.resources) {
        resources.emplace(resource.id, &resource);
    }
    for (const ProjectRoot& root : project.roots) {
        if (root.role != ProjectRoot::kDraftSlotSamplesRole) {
            continue;
        }
        const Resource* const* resource = resources.find(root.resourceID);
        const bool found = resource != nullptr && (*resource)->kind == Resource::kDraftSlotKind;
        const std::optional<UUID> slotID = found ? namedSlot((*resource)->originalAddress) : std::nullopt;
        const UUID* slotSource = slotID ? slotSources.find(*slotID) : nullptr;
        requireValid(slotSource != nullptr && *slotSource == (*resource)->sourceID,
                     ProjectError::missingDraftSlot);
    }
    if (known) {
        for (const DraftSlotFindings::Setlist& setlist : findings.setlists) {
            for (const UUID& source : setlist.sources) {
                requireValid(sources.contains(source), ProjectError::missingSource);
            }
        }
    } else {
        for (const DraftSetlist& setlist : project.draftSetlists) {
            for (const DraftSlot& slot : setlist.slots) {
                requireValid(sources.contains(slot.sourceID), ProjectError::missingSource);
            }
        }
    }
    if (findings.rule != KronosProject::SlotRule::unchecked) {
        requireValid(findings.rule == KronosProject::SlotRule::holds, ProjectError::invalidDraftSlot);
        return;
    }
    // Every slot's record is read here, so a large project's set lists are checked on several threads; all
    // these rules give the same error, so which slot fails first does not matter.
    forEachInParallel(
        project.draftSetlists.size(),
        [&](std::size_t index) {
            for (const DraftSlot& slot : project.draftSetlists[index].slots) {
                requireValid(KronosProject::slotHoldsOwnRule(slot), ProjectError::invalidDraftSlot);
            }
        },
        ProjectDocument::workersFor(slotCount));
}

} // namespace

// The stored name is the record's name as the PCG reader reads it (trimmed by the one name rule, so a name
// padded with no-break spaces in the file still matches); the control bytes decode by the rule the reader
// applies.
bool KronosProject::slotHoldsOwnRule(const DraftSlot& slot) {
    return DraftSlotOrigin::validAddress(slot) && slot.rawSlot.size() == kSlotRecordBytes &&
           DraftSlotEditor::nameMatchesRecord(slot) && slot.hasDecodableSettings();
}

void KronosProject::validate() const {
    validate(SlotRule::unchecked);
}

void KronosProject::validate(SlotRule known) const {
    ProjectValidation::validate(*this, DraftSlotFindings{known});
}

bool DraftSlotFindings::describe(const std::vector<DraftSetlist>& draftSetlists) const {
    return setlists.size() == draftSetlists.size() &&
           std::equal(draftSetlists.begin(), draftSetlists.end(), setlists.begin(),
                      [](const DraftSetlist& setlist, const Setlist& findings) {
                          return setlist.slots.size() == findings.slots.size();
                      });
}

void ProjectValidation::validate(const KronosProject& project, const DraftSlotFindings& found) {
    // The checks' tables of a large project reuse one another's memory.
    const ScratchScope scratch;
    const std::optional<SlotIndex> slotIndex =
        found.describe(project.draftSetlists) ? std::optional<SlotIndex>(indexedSlots(found)) : std::nullopt;
    validateExportReview(project, slotIndex ? &*slotIndex : nullptr);
    validateRemovedPrograms(project);
    requireValid(project.schemaVersion == KronosProject::currentSchema,
                 [&] { return ProjectError::unsupportedSchema(project.schemaVersion); });
    const IDSet sources = sourceIDs(project);
    validateLibrary(project, sources);
    validateFullSetBase(project, sources);
    validateEdits(project, sources);
    requireValid(sources.size() == project.sources.size(), ProjectError::duplicateSource);
    ProjectCombiVariant::validate(project, found);
    validateGraph(project, sources);
    validateSetlistShapes(project, found);
    validateDraftSlots(project, sources, found, slotIndex ? &*slotIndex : nullptr);
}

} // namespace tessaro
