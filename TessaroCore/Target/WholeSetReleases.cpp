/*
 * Decides whether chosen places of a whole-set base may be overwritten and, on saving, writes them
 * into the project's export settings. Both validate overloads check the released list and the
 * base, let ReleaseCheck gather what the remaining base still uses and refuse conflicts, then
 * check the wave-sequence and drum-kit records. Both save overloads go through saveChecked, which
 * loads the document, validates against it and commits only while its bytes are unchanged. A
 * refusal is an exception, thrown before anything is written.
 */
#include "Target/WholeSetReleases.h"

#include "Document/LibraryPhysicalAddress.h"
#include "Document/ProjectCombiEditor.h"
#include "Document/ProjectExportSettingsBuilders.h"
#include "Document/ProjectSoundEditor.h"
#include "Document/WholeSetExportError.h"
#include "Document/WholeSetMergeError.h"
#include "PCG/PCGCombiReader.h"
#include "PCG/PCGInspectionSnapshot.h"
#include "PCG/PCGProgramMetadata.h"
#include "PCG/PCGProgramSecondaryUses.h"
#include "PCG/PCGSecondaryReader.h"
#include "PCG/PCGSetListLayout.h"
#include "PCG/PCGTimbreSettings.h"
#include "PCG/TargetPlanError.h"
#include "Project/ProjectRepository.h"
#include "Project/ProjectStore.h"
#include "Support/Cancellation.h"
#include "Support/Files.h"
#include "Target/TargetInitSlots.h"

#include <algorithm>
#include <atomic>
#include <fmt/format.h>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace tessaro::WholeSetMergeSettings {

namespace {

namespace fs = std::filesystem;
namespace SlotControl = PCGSetListLayout::SlotControl;

// A program whose Tone Adjust switches its samples may reach other wave sequences and drum kits than the
// ones its zones name, so no released one of them can be proven unused.
constexpr std::string_view kDynamicPlaces = "Dynamisch erreichbare WaveSequence-/Drumkit-Plätze";

// Null both when no base is set and when its ID matches no listed source. The pointer aims into
// project.sources and lasts only as long as that vector is left alone.
const SourceVersion* wholeSetBase(const KronosProject& project) {
    if (!project.fullSetBaseSourceID) {
        return nullptr;
    }
    const auto found =
        std::find_if(project.sources.begin(), project.sources.end(),
                     [&](const SourceVersion& source) { return source.id == *project.fullSetBaseSourceID; });
    return found == project.sources.end() ? nullptr : &*found;
}

void checkReleasedList(const std::vector<PCGObjectAddress>& released) {
    std::unordered_set<PCGObjectAddress> seen;
    for (const PCGObjectAddress& address : released) {
        // insert reports false for an address already seen, so a duplicate fails just like an
        // unsupported place.
        if (!address.isSupportedTarget() || !seen.insert(address).second) {
            throw TargetPlanError::invalidAvailableAddress();
        }
    }
}

// The program or combi a base slot's record plays; nothing for a song (bit 1 of the kind bits) or a record
// of another length.
std::optional<PCGObjectAddress> slotObject(const Bytes& record) {
    if (record.size() != PCGSetListLayout::kSlotRecordBytes) {
        return std::nullopt;
    }
    const std::uint8_t kind = record[PCGSetListLayout::kSlotControlOffset] & SlotControl::kKindMask;
    if ((kind & SlotControl::kSongKind) != 0) {
        return std::nullopt;
    }
    // The object's bank and index sit in the two bytes after the kind. With songs already gone, a
    // kind other than combi counts as a program.
    return PCGObjectAddress{kind == SlotControl::kCombiKind ? PCGObjectKind::combi : PCGObjectKind::program,
                            record[PCGSetListLayout::kSlotControlOffset + 1] & SlotControl::kBankIDMask,
                            record[PCGSetListLayout::kSlotControlOffset + 2]};
}

// What the base set and the project's library make of the release: the places that are free anyway, and
// the base's uses of programs, combis, wave sequences and drum kits, each at its physical place.
class ReleaseCheck {
public:
    ReleaseCheck(const std::vector<PCGObjectAddress>& released,
                 const std::vector<PCGSecondaryAddress>& secondary, const KronosProject& project,
                 const UUID& base, const PCGInspectionSnapshot& snapshot)
        : released_(released.begin(), released.end()), secondary_(secondary), project_(project), base_(base),
          snapshot_(snapshot), library_(project) {}

    // The order matters: collectFree fills `removed_` and `scanZones_`, and collectEdited fills
    // `soundEdits_`, all of which collectRemainingUses reads. The refusals follow once the sets
    // are complete, and their order decides which error is reported when several apply.
    void run() {
        collectFree();
        for (const PCGObjectAddress& address : released_) {
            if (!snapshot_.entry(address)) {
                throw TargetPlanError::invalidAvailableAddress();
            }
        }
        collectEdited();
        collectSlotUses();
        collectRemainingUses();
        refuseEditedPlaces();
        refuseUsedPlaces();
        refuseUsedSecondaryPlaces();
    }

private:
    std::optional<PCGObjectAddress> physical(const PCGObjectAddress& address) const {
        return library_.physical({base_, address});
    }

    void collectFree() {
        const TargetInitSlots init =
            TargetInitSlots::read(snapshot_.data(), snapshot_.root(), snapshot_.catalog());
        removed_.insert(project_.removedPrograms.begin(), project_.removedPrograms.end());
        removed_.insert(project_.removedCombis.begin(), project_.removedCombis.end());
        // An Init object that was removed from the project does not make its place free by itself.
        // The others are entered where the library has put them, since releases are judged there.
        for (const PCGObjectAddress& address : init.primary) {
            if (removed_.contains(address)) {
                continue;
            }
            if (const auto place = physical(address)) {
                freePrimary_.insert(*place);
            }
        }
        for (const LibraryEntry& entry : project_.libraryEntries) {
            freePrimary_.insert(entry.target);
        }
        freeSecondary_.insert(init.secondary.begin(), init.secondary.end());
        if (const auto& library = project_.secondaryLibrary) {
            for (const SecondaryLibraryEntry& entry : library->entries) {
                freeSecondary_.insert(entry.target);
            }
            for (const SecondaryLibraryRelocation& relocation : library->relocations) {
                // A relocated record has left its original place. If drum kit 56 was moved
                // elsewhere, 56 is free, and programs that named it count as users of the new
                // place instead.
                freeSecondary_.insert(relocation.original);
            }
            freeSecondary_.insert(library->removed.begin(), library->removed.end());
        }
        // Must come last, as it needs `freeSecondary_` complete. With no secondary releases, or
        // only free ones, it stays false, and programs with a sample-switching Tone Adjust then do
        // not block the release.
        scanZones_ =
            std::any_of(secondary_.begin(), secondary_.end(), [&](const PCGSecondaryAddress& address) {
                return !freeSecondary_.contains(address);
            });
    }

    // Edits to other sources are skipped because their addresses count in another file's
    // numbering. Sound edits are grouped by address in project order for effectiveRecord; combi
    // edits need only their place marked, as the exporter takes the whole list.
    void collectEdited() {
        for (const SoundControlEdit& edit : project_.soundEdits) {
            if (edit.sourceID == base_) {
                soundEdits_[edit.address].push_back(edit);
                addEdited(edit.address);
            }
        }
        for (const CombiTimbreEdit& edit : project_.combiEdits) {
            if (edit.sourceID == base_) {
                addEdited({PCGObjectKind::combi, edit.bank, edit.index});
            }
        }
    }

    void addEdited(const PCGObjectAddress& address) {
        addUsed(address);
        if (const auto place = physical(address)) {
            editedPlaces_.insert(*place);
        }
    }

    void addUsed(const PCGObjectAddress& address) {
        // An object without a physical place is dropped: there is no place left to protect.
        if (const auto place = physical(address)) {
            usedPlaces_.insert(*place);
        }
    }

    void collectSlotUses() {
        for (const DraftSetlist& setlist : project_.draftSetlists) {
            for (const DraftSlot& slot : setlist.slots) {
                // Only slots taken from the base hold addresses that physical() can resolve with
                // `base_`.
                if (slot.sourceID != base_) {
                    continue;
                }
                if (const auto object = slotObject(slot.rawSlot)) {
                    addUsed(*object);
                }
            }
        }
    }

    // Every base object that stays in the set, read as the export would write it.
    void collectRemainingUses() {
        for (const PCGCatalogEntry& entry : snapshot_.catalog()) {
            // The loop may read and decode a record for each catalog entry, so cancellation is
            // checked on every round.
            throwIfCancelled();
            if (removed_.contains(entry.address)) {
                continue;
            }
            const auto place = physical(entry.address);
            // The catalog address is translated before the comparison: an object listed at 17/5
            // but moved to 18/3 is skipped when 18/3 is released. What a released object plays
            // does not count, so a combi and a program only it uses can be released together.
            if (!place || released_.contains(*place)) {
                continue;
            }
            // Uses are taken from the edited record because an edit may have changed which
            // programs it refers to.
            const Bytes record = effectiveRecord(entry.address);
            if (entry.address.kind == PCGObjectKind::combi) {
                collectTimbreUses(record);
                continue;
            }
            addUsed(PCGProgramMetadata::drumTrackProgram(record));
            if (scanZones_ && entry.engine == PCGProgramEngine::hd1) {
                collectZoneUses(record, entry.address);
            }
        }
    }

    Bytes effectiveRecord(const PCGObjectAddress& address) const {
        const Bytes original = snapshot_.record(address);
        const auto edits = soundEdits_.find(address);
        // The span only views the vector inside `soundEdits_`, so that map must not change while
        // the record is built. An address without edits gets an empty span.
        const std::span<const SoundControlEdit> soundEdits =
            edits == soundEdits_.end() ? std::span<const SoundControlEdit>() : edits->second;
        if (address.kind == PCGObjectKind::combi) {
            return ProjectCombiEditor::exportedRecord(soundEdits, project_.combiEdits, base_, address,
                                                      original);
        }
        return ProjectSoundEditor::apply(soundEdits, base_, address, original, original);
    }

    void collectTimbreUses(ByteView record) {
        for (std::size_t timbre = 0; timbre < PCGCombiReader::kTimbres; ++timbre) {
            // Timbre blocks lie back to back: timbre 2 starts two block lengths after
            // kTimbreBlocksOffset.
            const std::size_t offset =
                PCGCombiReader::kTimbreBlocksOffset + PCGTimbreSettings::kBlockBytes * timbre;
            const PCGTimbreReference reference = PCGCombiReader::timbre(
                record.subspan(offset, PCGTimbreSettings::kBlockBytes), static_cast<int>(timbre), offset);
            if (reference.requiresInternalProgram()) {
                addUsed({PCGObjectKind::program, reference.programBankID, reference.programIndex});
            }
        }
    }

    void collectZoneUses(const Bytes& effective, const PCGObjectAddress& address) {
        const auto& library = project_.secondaryLibrary;
        // asInSource keeps the base file's numbers in the record, so the uses found below can be
        // mapped through physical() exactly once. Another numbering would make that lookup
        // translate twice.
        const Bytes record = library
                                 ? library->preparingProgram(effective, base_, address, PCGProgramEngine::hd1,
                                                             SecondaryLibraryState::Numbering::asInSource)
                                 : effective;
        // Thrown while uses are still being collected, so it takes precedence over the refusals
        // for edited and used places.
        if (PCGProgramMetadata{record, PCGProgramEngine::hd1}.programToneAdjustChangesSampleSelection()) {
            throw WholeSetMergeError::protectedAddress(std::string(kDynamicPlaces));
        }
        for (const PCGSecondaryUse& use : SecondaryLibraryEditor::programUses(record)) {
            std::optional<PCGSecondaryAddress> place;
            if (library) {
                place = library->physical({base_, use.address});
            }
            // Without a library, or when it knows no place for the use, the number in the record
            // itself is marked, so the use is not lost.
            usedSecondary_.insert(place.value_or(use.address));
        }
    }

    void refuseEditedPlaces() const {
        for (const PCGObjectAddress& address : released_) {
            // Free places are not consulted here: an edited sound blocks its place even if that
            // place held an Init object.
            if (editedPlaces_.contains(address)) {
                throw WholeSetMergeError::protectedAddress(
                    fmt::format("Bearbeiteter Klang {}", structuredText(address)));
            }
        }
    }

    void refuseUsedPlaces() const {
        for (const PCGObjectAddress& address : released_) {
            // A place that is used but free may still be overwritten, for example an Init program
            // that a remaining combi plays.
            if (usedPlaces_.contains(address) && !freePrimary_.contains(address)) {
                throw WholeSetMergeError::protectedAddress(
                    fmt::format("{} {}/{}", toString(address.kind), address.bankID, address.index));
            }
        }
    }

    void refuseUsedSecondaryPlaces() const {
        // Iterates the caller's vector, so the first conflict in list order is named, unlike the
        // sorted programs and combis.
        for (const PCGSecondaryAddress& address : secondary_) {
            if (usedSecondary_.contains(address) && !freeSecondary_.contains(address)) {
                throw WholeSetMergeError::protectedAddress(
                    fmt::format("{} {}", toString(address.kind), address.numericIndex()));
            }
        }
    }

    const std::set<PCGObjectAddress> released_; // address order: the first refused place is named
    const std::vector<PCGSecondaryAddress>& secondary_;
    const KronosProject& project_;
    const UUID base_;
    const PCGInspectionSnapshot& snapshot_;
    const LibraryPhysicalIndex library_;

    std::unordered_set<PCGObjectAddress> removed_;
    std::unordered_set<PCGObjectAddress> freePrimary_;
    std::unordered_set<PCGSecondaryAddress> freeSecondary_;
    bool scanZones_ = false;
    std::unordered_map<PCGObjectAddress, std::vector<SoundControlEdit>> soundEdits_;
    std::unordered_set<PCGObjectAddress> editedPlaces_;
    std::unordered_set<PCGObjectAddress> usedPlaces_;
    std::unordered_set<PCGSecondaryAddress> usedSecondary_;
};

std::atomic<ValidatedObserver>& validatedObserver() {
    // A function-local static is created on first use, and the atomic lets tests swap the observer
    // without a lock.
    static std::atomic<ValidatedObserver> observer{nullptr};
    return observer;
}

// The released wave sequences and drum kits, judged against the base as the snapshot read it: the same
// bytes every other step of the validation judged.
void checkSecondaryRecords(const std::vector<PCGSecondaryAddress>& secondary,
                           const PCGInspectionSnapshot& snapshot) {
    for (const PCGSecondaryAddress& address : secondary) {
        if (!address.valid() || address.bank < 1) {
            throw TargetPlanError::invalidAvailableAddress();
        }
        // The returned record is ignored; the call is made for the exception it throws when the
        // file lacks the record.
        PCGSecondaryReader::record(address, snapshot.data(), snapshot.root());
    }
}

// The project's whole-set base, once the released list itself and the base's presence are checked.
const SourceVersion& checkedBase(const std::vector<PCGObjectAddress>& released,
                                 const KronosProject& project) {
    // The list is checked first, so a bad address is reported before the base is opened. The
    // returned reference points into project.sources.
    checkReleasedList(released);
    const SourceVersion* base = wholeSetBase(project);
    if (!base || !base->pcgLocationHint) {
        throw TargetPlanError::invalidAvailableAddress();
    }
    return *base;
}

void saveChecked(const std::vector<PCGObjectAddress>& released,
                 const std::vector<PCGSecondaryAddress>& secondary, const fs::path& projectURL,
                 const KronosProject* expected) {
    // These bytes are the reference for the whole save: both the comparison after validation and
    // the final commit are held to them.
    const Bytes contents = readWholeFile(projectURL, ProjectStore::maximumDocumentBytes);
    KronosProject project = ProjectStore::load(contents, projectURL);
    if (expected && project != *expected) {
        throw WholeSetMergeError::stalePlan();
    }
    // Checked ahead of validate so that a missing base is reported as missingBase and not as an
    // invalid address. `base` stays valid below because only exportSettings is reassigned, not the
    // sources.
    const SourceVersion* base = wholeSetBase(project);
    if (!base || !base->archiveRelativePath) {
        throw WholeSetExportError::missingBase();
    }
    validate(released, secondary, project);
    project.exportSettings = ProjectExportSettingsBuilders::forWholeSetRelease(
        *base, *base->archiveRelativePath, released, secondary);
    if (const ValidatedObserver observer = validatedObserver().load()) {
        observer(projectURL);
    }
    // Validation can take a while, and another writer may have changed the document meanwhile; its
    // result would then describe an outdated project.
    if (readWholeFile(projectURL, ProjectStore::maximumDocumentBytes) != contents) {
        throw WholeSetMergeError::stalePlan();
    }
    // Last chance to cancel before the document is replaced.
    throwIfCancelled();
    ProjectRepository::replaceExpectingContents(project, projectURL, contents);
}

} // namespace

void validate(const std::vector<PCGObjectAddress>& released,
              const std::vector<PCGSecondaryAddress>& secondary, const KronosProject& project) {
    const SourceVersion& base = checkedBase(released, project);
    // The base's slots are validated but not decoded: nothing here reads them.
    const PCGInspectionSnapshot snapshot(*base.pcgLocationHint, PCGInspectionSnapshot::SlotSummaries::omit);
    // The temporary check borrows `snapshot` and is gone after this statement; the same snapshot
    // then serves the record check. Conflicts over used places are therefore reported before
    // invalid secondary addresses.
    ReleaseCheck(released, secondary, project, base.id, snapshot).run();
    checkSecondaryRecords(secondary, snapshot);
}

void validate(const std::vector<PCGObjectAddress>& released,
              const std::vector<PCGSecondaryAddress>& secondary, const KronosProject& project,
              const PCGInspectionSnapshot& base) {
    // checkedBase is evaluated before the ReleaseCheck constructor runs, so list and base are
    // verified first here too.
    ReleaseCheck(released, secondary, project, checkedBase(released, project).id, base).run();
    checkSecondaryRecords(secondary, base);
}

void save(const std::vector<PCGObjectAddress>& released, const std::vector<PCGSecondaryAddress>& secondary,
          const fs::path& projectURL) {
    saveChecked(released, secondary, projectURL, nullptr);
}

void save(const std::vector<PCGObjectAddress>& released, const std::vector<PCGSecondaryAddress>& secondary,
          const fs::path& projectURL, const KronosProject& expected) {
    saveChecked(released, secondary, projectURL, &expected);
}

ValidatedObserver replaceValidatedObserver(ValidatedObserver observer) noexcept {
    // exchange swaps in one step and hands back the former observer, so a test can restore it
    // afterwards.
    return validatedObserver().exchange(observer);
}

} // namespace tessaro::WholeSetMergeSettings
