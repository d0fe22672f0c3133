/*
 * Walks the slots of the project's analysis set lists, works out which program or combi a slot
 * plays, and gathers two lists from them: sounds whose tone controls can switch samples, and slots
 * that need EXs libraries. InventoryReader does the walk on a copy of the project, while
 * reviewedOwner decides which slots count and also serves reviewedOwners, so both follow one
 * filter. Snapshots of source PCGs are opened when a slot first needs them and kept for the rest
 * of the read. Tone cases are keyed by id, so a further slot playing a known case adds just a
 * link.
 */
#include "Review/ExportReviewInventory.h"

#include "Dependencies/DraftDependencyAnalyzer.h"
#include "Document/LibraryPhysicalAddress.h"
#include "Document/ProjectSoundEditor.h"
#include "Document/ProjectSoundName.h"
#include "Document/ToneSelectionFreeze.h"
#include "PCG/PCGInspectionSnapshot.h"
#include "PCG/PCGProgramMetadata.h"
#include "PCG/ValidatedPCGReads.h"
#include "Samples/SampleBankIdentity.h"
#include "Services/AnalysisWorkGate.h"
#include "Services/FileHashEvidence.h"
#include "SoundEditing/ProjectCombiTableEditor.h"
#include "Support/Cancellation.h"
#include "Transfer/PCGSampleInventory.h"

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <unordered_map>

namespace tessaro {

namespace {

// The byte positions below are read without a bounds check of their own; reviewedOwner compares
// the record with this size first.
constexpr std::size_t kReviewedSlotRecordBytes = 542;
constexpr std::size_t kReviewedSlotKindByte = 24;
constexpr std::size_t kReviewedSlotBankByte = 25;
constexpr std::size_t kReviewedSlotIndexByte = 26;
constexpr std::uint8_t kReviewedOtherKindBit = 0x02; // slot kinds 2 and 3 play neither a program nor a combi
constexpr std::uint8_t kReviewedSlotKindMask = 0x03;
constexpr std::uint8_t kReviewedSlotBankMask = 0x1F;

// Timbre blocks follow one another inside the combi record: timbre 3 starts at 4802 + 3 × 188 =
// 5366, and the last one ends at 4802 + 16 × 188 = 7810.
constexpr std::size_t kReviewFirstTimbreOffset = 4'802;
constexpr std::size_t kReviewTimbreBlockBytes = 188;
constexpr std::int64_t kReviewTimbres = 16;
constexpr std::size_t kReviewTimbreProgramIndexByte = 0;
constexpr std::size_t kReviewTimbreProgramBankByte = 1;
constexpr std::size_t kReviewTimbreStatusByte = 2;
// The status sits in the top three bits of its byte, so 0x45 >> 5 gives 2.
constexpr int kReviewTimbreStatusShift = 5;
constexpr std::size_t kReviewTimbreMuteByte = 34;
constexpr std::uint8_t kReviewTimbreMuteBit = 0x80;
constexpr int kReviewStatusInternal = 1; // "INT"
constexpr int kReviewStatusBoth = 2;     // "BTH"

// Program bank codes 6–16 name no program bank of a PCG.
constexpr std::int64_t kReviewFirstUnbankedProgramCode = 6;
constexpr std::int64_t kReviewLastUnbankedProgramCode = 16;
constexpr std::int64_t kReviewObjectsPerBank = 128;

// A decision already taken switches the very controls off that the case is about; the inventory must see
// the sounds as the sources hold them so that a decided case is still listed.
KronosProject reviewWorkingCopy(const KronosProject& project) {
    // The caller's project stays untouched. Other settings of the sound edits survive in the copy,
    // so the sounds are still judged with the user's remaining edits applied.
    KronosProject copy = project;
    for (SoundControlEdit& edit : copy.soundEdits) {
        edit.settings.frozenToneOffsets.reset();
        edit.settings.forcedToneOffsets.reset();
        edit.settings.forcedEXiTone.reset();
    }
    return copy;
}

// Stored decisions are looked up by this text, so changing the format would detach them from their
// cases. A program slot ends in "/-1", which keeps it apart from timbre 0 of a combi.
std::string toneCaseID(const UUID& source, const PCGObjectAddress& owner,
                       std::optional<std::int64_t> timbre) {
    return source.toString() + "/" + (owner.kind == PCGObjectKind::combi ? "combi" : "program") + "/" +
           std::to_string(owner.bankID) + "/" + std::to_string(owner.index) + "/" +
           std::to_string(timbre.value_or(-1));
}

// `timbre` is empty when the slot plays the program directly.
struct PlayedProgram {
    std::optional<std::int64_t> timbre;
    PCGObjectAddress program;
};

// A program yields itself; a combi yields between none and sixteen entries. Two timbres playing
// the same program give two entries, because the controls belong to the timbre. The timbres come
// from the edited record, so a program exchanged by a combi edit is the one reviewed.
std::vector<PlayedProgram> playedProgramsOf(const PCGObjectAddress& owner, ByteView effectiveOwner) {
    if (owner.kind == PCGObjectKind::program) {
        return {{std::nullopt, owner}};
    }
    std::vector<PlayedProgram> targets;
    for (std::int64_t timbre = 0; timbre < kReviewTimbres; ++timbre) {
        const ByteView block =
            slice(effectiveOwner, kReviewFirstTimbreOffset + kReviewTimbreBlockBytes * timbre,
                  kReviewTimbreBlockBytes);
        const int status = block[kReviewTimbreStatusByte] >> kReviewTimbreStatusShift;
        const bool muted = (block[kReviewTimbreMuteByte] & kReviewTimbreMuteBit) != 0;
        if ((status == kReviewStatusInternal || status == kReviewStatusBoth) && !muted) {
            // Bank and index are taken as they stand; addTone drops a target that the source's
            // catalog does not list.
            targets.push_back({timbre,
                               {PCGObjectKind::program, block[kReviewTimbreProgramBankByte],
                                block[kReviewTimbreProgramIndexByte]}});
        }
    }
    return targets;
}

// The program or combi a slot plays when the review looks at it, or nothing for a slot it passes over.
// `open` runs once the slot is known to play a sound of a located source, before the owner is decoded, so
// that a source's PCG is opened (and cancellation checked) only for slots that get that far.
template <typename Open>
std::optional<PCGObjectAddress> reviewedOwner(const KronosProject& project, const DraftSlot& slot,
                                              const SourceVersion*& source, Open&& open) {
    // Without a base source the optional is empty and equals no id, so this passes over nothing.
    if (slot.sourceID == project.fullSetBaseSourceID) {
        return std::nullopt;
    }
    const auto found = std::ranges::find(project.sources, slot.sourceID, &SourceVersion::id);
    if (found == project.sources.end() || !found->pcgLocationHint) {
        return std::nullopt;
    }
    // Must be set before open() runs, because the caller's callback reads the location through
    // this pointer. It points into `project.sources` and holds as long as that vector is
    // unchanged.
    source = &*found;
    // Comes after the source checks, so a record of the wrong size throws only in a slot that
    // would otherwise be examined, and before the first byte is indexed.
    if (slot.rawSlot.size() != kReviewedSlotRecordBytes) {
        throw ProjectError::invalidDraftSlot();
    }
    if ((slot.rawSlot[kReviewedSlotKindByte] & kReviewedOtherKindBit) != 0) {
        return std::nullopt;
    }
    open();
    // Kinds 2 and 3 are gone by now, which leaves 0 for a combi and 1 for a program.
    const bool combi = (slot.rawSlot[kReviewedSlotKindByte] & kReviewedSlotKindMask) == 0;
    // The bank shares its byte with other bits: 0xE3 & 0x1F gives bank 3. The index uses its whole
    // byte.
    const PCGObjectAddress owner{combi ? PCGObjectKind::combi : PCGObjectKind::program,
                                 slot.rawSlot[kReviewedSlotBankByte] & kReviewedSlotBankMask,
                                 slot.rawSlot[kReviewedSlotIndexByte]};
    // Combis are exempt, since the code range concerns program banks. Program bank 7 with index 5
    // is passed over, while index 130 in the same bank goes on as an owner.
    if (!combi && owner.bankID >= kReviewFirstUnbankedProgramCode &&
        owner.bankID <= kReviewLastUnbankedProgramCode && owner.index < kReviewObjectsPerBank) {
        return std::nullopt;
    }
    if (isLibraryAlias(project, slot.sourceID, owner)) {
        return std::nullopt;
    }
    return owner;
}

// Good for one read() only, which moves the collected cases out. It works on its own copy of the
// project, so pointers into that copy stay valid during the walk.
class InventoryReader {
public:
    InventoryReader(const KronosProject& project, bool includeEXs)
        : project_(reviewWorkingCopy(project)), includeEXs_(includeEXs) {
        if (includeEXs_) {
            const std::vector<std::int64_t> installed = confirmedInstalledEXs(project_);
            installed_.insert(installed.begin(), installed.end());
            assumeEXs_ = project_.exportReview && project_.exportReview->assumeEXsAvailable == true;
            // The shell is the project without set lists and library entries; addEXs puts exactly
            // one slot's content back into a copy of it. The omitted slots are emptied too, so
            // that a stored omission does not travel into that one-slot project.
            shell_ = project_;
            shell_.draftSetlists.clear();
            shell_.libraryEntries.clear();
            if (shell_.exportReview) {
                shell_.exportReview->omittedSlots.clear();
            }
        }
    }

    ExportReviewInventory read() {
        for (const DraftSetlist& setlist : project_.analysisSetlists()) {
            for (const PositionedSlot& positioned : setlist.positionedSlots()) {
                visit(setlist, positioned);
            }
        }
        ExportReviewInventory inventory;
        inventory.tone.reserve(cases_.size());
        // The map iterates in id order, which gives `tone` its promised ascending order without a
        // sort.
        for (auto& [id, toneCase] : cases_) {
            inventory.tone.push_back(std::move(toneCase));
        }
        inventory.exs = std::move(exs_);
        return inventory;
    }

private:
    void visit(const DraftSetlist& setlist, const PositionedSlot& positioned) {
        const DraftSlot& slot = positioned.slot;
        const SourceVersion* source = nullptr;
        // reviewedOwner runs this callback after it has set `source`. Cancellation is checked
        // before the PCG is opened, so a cancelled read does not start on another file.
        const std::optional<PCGObjectAddress> reviewed = reviewedOwner(project_, slot, source, [&] {
            throwIfCancelled();
            snapshot(slot.sourceID, *source->pcgLocationHint);
        });
        if (!reviewed) {
            return;
        }
        const PCGObjectAddress owner = *reviewed;
        const bool combi = owner.kind == PCGObjectKind::combi;
        // The lookup cannot miss: an address comes back only after the callback has stored this
        // source's snapshot. From here on the local name hides the member function snapshot().
        const PCGInspectionSnapshot& snapshot = *bySource_.at(slot.sourceID);
        // Both forms are needed: the source's bytes become the case's expected record, while the
        // edited bytes decide what is played and which controls are in force.
        const Bytes ownerRecord = snapshot.record(owner);
        const Bytes effectiveOwner =
            combi ? ProjectCombiTableEditor::effectiveRecord(project_, slot.sourceID, owner, ownerRecord)
                  : effective(slot.sourceID, owner, ownerRecord);
        const ReviewSlotLink link{slot.id, setlist.id, setlist.name, positioned.position, slot.name};
        for (const PlayedProgram& target : playedProgramsOf(owner, effectiveOwner)) {
            addTone(slot, snapshot, owner, ownerRecord, effectiveOwner, target, link);
        }
        // Independent of the tone cases: a slot without one can still need EXs libraries.
        if (includeEXs_) {
            addEXs(setlist, slot, link);
        }
    }

    Bytes effective(const UUID& source, const PCGObjectAddress& address, ByteView record) const {
        return ProjectSoundEditor::apply(project_.soundEdits, source, address, record, record);
    }

    // Cheap exclusions come first, then the question whether the controls can change the sample
    // choice, then the lookup for a known case; the detailed inspection runs once per case.
    void addTone(const DraftSlot& slot, const PCGInspectionSnapshot& snapshot, const PCGObjectAddress& owner,
                 const Bytes& ownerRecord, const Bytes& effectiveOwner, const PlayedProgram& target,
                 const ReviewSlotLink& link) {
        // For a program slot this repeats the check in reviewedOwner; it matters for the programs
        // behind combi timbres, which were not checked there.
        if (isLibraryAlias(project_, slot.sourceID, target.program)) {
            return;
        }
        const auto entry = std::ranges::find(snapshot.catalog(), target.program, &PCGCatalogEntry::address);
        if (entry == snapshot.catalog().end() || !entry->engine) {
            return;
        }
        const Bytes programRecord = snapshot.record(target.program);
        const PCGProgramMetadata program{effective(slot.sourceID, target.program, programRecord),
                                         *entry->engine};
        const bool timbre = target.timbre.has_value();
        // Start of the reviewed controls inside the owner's record, 0 when the owner is the
        // program itself.
        const std::size_t base =
            timbre ? kReviewFirstTimbreOffset + kReviewTimbreBlockBytes * *target.timbre : 0;
        // A view into `effectiveOwner`, not a copy, so it must not outlive that record.
        const ByteView controls =
            timbre ? slice(effectiveOwner, base, kReviewTimbreBlockBytes) : ByteView(effectiveOwner);
        const bool qualifies = timbre ? program.combiToneAdjustChangesSampleSelection(controls)
                                      : program.programToneAdjustChangesSampleSelection();
        if (!qualifies) {
            return;
        }
        std::string id = toneCaseID(slot.sourceID, owner, target.timbre);
        // An equal id means the same source, owner and timbre, so the first slot's findings hold
        // for this one too. Name and other fields stay as the first slot set them.
        if (const auto known = cases_.find(id); known != cases_.end()) {
            known->second.links.push_back(link);
            return;
        }
        // Gets the edited controls but the program record as the source holds it.
        const ToneSelectionFreeze::Inspection inspection =
            ToneSelectionFreeze::inspect(controls, *entry->engine, timbre, ByteView(programRecord));
        ToneReviewCase toneCase;
        toneCase.id = id;
        toneCase.sourceID = slot.sourceID;
        toneCase.owner = owner;
        toneCase.program = target.program;
        toneCase.timbre = target.timbre;
        toneCase.name =
            ProjectSoundName::name(slot.sourceID, owner, &project_, fallbackName(snapshot, owner, slot));
        toneCase.controls = inspection.labels;
        toneCase.explanation = inspection.reason;
        toneCase.canDisable = inspection.safe;
        toneCase.links = {link};
        toneCase.expectedRecord = ownerRecord;
        // Inspection offsets count from the start of the controls. For timbre 2 the base is 4802 +
        // 2 × 188 = 5178, so offset 10 becomes 5188 in the combi record.
        for (const std::int64_t offset : inspection.offsets) {
            toneCase.offsets.push_back(offset + static_cast<std::int64_t>(base));
        }
        if (*entry->engine == PCGProgramEngine::exi && !toneCase.offsets.empty()) {
            // The EXi patch takes ascending offsets; sorting a copy leaves the case's own list in
            // inspection order.
            std::vector<std::int64_t> sorted = toneCase.offsets;
            std::ranges::sort(sorted);
            toneCase.exiDisable = EXiToneDisable{target.timbre, target.program, programRecord,
                                                 Bytes(controls.begin(), controls.end()), std::move(sorted)};
        }
        cases_.emplace(std::move(id), std::move(toneCase));
    }

    // The catalog name wins; the slot's name stands in when the catalog does not list the owner.
    static std::string fallbackName(const PCGInspectionSnapshot& snapshot, const PCGObjectAddress& owner,
                                    const DraftSlot& slot) {
        const auto entry = std::ranges::find(snapshot.catalog(), owner, &PCGCatalogEntry::address);
        return entry == snapshot.catalog().end() ? slot.name : entry->name.str();
    }

    // Runs the dependency analysis on a project reduced to this slot, so that the libraries found
    // can be attributed to it alone.
    void addEXs(const DraftSetlist& setlist, const DraftSlot& slot, const ReviewSlotLink& link) {
        KronosProject single = shell_;
        const auto isThisSlot = [&](const LibraryEntry& entry) { return entry.slot.id == slot.id; };
        // A slot that comes from the library must go back as a library entry; another slot gets a
        // throwaway set list with a random id. The result still names the real list, because
        // `link` was built before.
        if (std::ranges::none_of(project_.libraryEntries, isThisSlot)) {
            single.draftSetlists = {DraftSetlist{UUID::random(), setlist.name, {slot}, std::nullopt}};
        } else {
            std::ranges::copy_if(project_.libraryEntries, std::back_inserter(single.libraryEntries),
                                 isThisSlot);
        }
        const std::vector<TargetDemand> demands = DraftDependencyAnalyzer::inspect(slot, single).demands;
        // The set removes libraries demanded several times and puts the numbers in ascending
        // order.
        std::set<std::int64_t> required;
        for (const PCGSampleRequirement& need : PCGSampleInventory::collect(single, demands)) {
            if (need.bank.domain().kind == SampleBankIdentity::Domain::Kind::exs) {
                required.insert(need.bank.domain().exsNumber);
            }
        }
        // A slot that needs no EXs library gets no entry at all.
        if (required.empty()) {
            return;
        }
        EXsReviewCase exsCase{link, {required.begin(), required.end()}, {}};
        // With 1, 4 and 7 required and 4 installed, `missing` is 1 and 7. When the libraries are
        // assumed available it stays empty, but the case is still listed.
        if (!assumeEXs_) {
            std::ranges::copy_if(exsCase.required, std::back_inserter(exsCase.missing),
                                 [&](std::int64_t number) { return !installed_.contains(number); });
        }
        exs_.push_back(std::move(exsCase));
    }

    // Looks up by source id first, then by content. The file has to be opened before its bytes can
    // be compared, so a duplicate is read once and then dropped in favour of the earlier snapshot.
    // The returned reference lasts as long as the reader.
    const PCGInspectionSnapshot& snapshot(const UUID& source, const std::string& location) {
        if (const auto known = bySource_.find(source); known != bySource_.end()) {
            return *known->second;
        }
        auto opened = std::make_shared<const PCGInspectionSnapshot>(
            std::filesystem::path(location), PCGInspectionSnapshot::SlotSummaries::omit);
        // Sources copied from one file are held once.
        const auto same = std::ranges::find_if(
            opened_, [&](const auto& earlier) { return earlier->hasSameValidatedBytes(*opened); });
        if (same != opened_.end()) {
            opened = *same;
        } else {
            opened_.push_back(opened);
        }
        return *bySource_.emplace(source, std::move(opened)).first->second;
    }

    KronosProject project_;
    bool includeEXs_;
    KronosProject shell_{};
    std::set<std::int64_t> installed_;
    bool assumeEXs_ = false;
    // Several ids may share one snapshot here, while `opened_` holds each distinct content once
    // and is what new files are compared with.
    std::unordered_map<UUID, std::shared_ptr<const PCGInspectionSnapshot>> bySource_;
    std::vector<std::shared_ptr<const PCGInspectionSnapshot>> opened_;
    std::map<std::string, ToneReviewCase> cases_; // ordered by id as text
    std::vector<EXsReviewCase> exs_;
};

} // namespace

// Uses the inventory's own filter with an empty callback, which is why no PCG is opened. Slots
// that play the same sound fall together in the set.
std::set<std::pair<UUID, PCGObjectAddress>> reviewedOwners(const KronosProject& project) {
    std::set<std::pair<UUID, PCGObjectAddress>> owners;
    for (const DraftSlot* slot : project.analysisSlots()) {
        const SourceVersion* source = nullptr;
        if (const auto owner = reviewedOwner(project, *slot, source, [] {})) {
            owners.emplace(slot->sourceID, *owner);
        }
    }
    return owners;
}

// A base id that no longer matches a source falls through to the export settings. The pointer
// leads into `project` and must not outlive it.
const SourceVersion* reviewTargetSource(const KronosProject& project) {
    if (project.fullSetBaseSourceID) {
        const auto base =
            std::ranges::find(project.sources, *project.fullSetBaseSourceID, &SourceVersion::id);
        if (base != project.sources.end()) {
            return &*base;
        }
    }
    return project.exportSettings ? &project.exportSettings->baseSource : nullptr;
}

// A profile with a different fingerprint describes another target, so its libraries count as not
// installed rather than as unknown.
std::vector<std::int64_t> confirmedInstalledEXs(const KronosProject& project) {
    const SourceVersion* target = reviewTargetSource(project);
    if (target == nullptr || !project.externalLibraryProfile ||
        project.externalLibraryProfile->targetFingerprint != target->metadataFingerprint) {
        return {};
    }
    return project.externalLibraryProfile->installedEXs;
}

ExportReviewInventory ExportReviewInventory::readScoped(const KronosProject& project, bool includeEXs) {
    return InventoryReader(project, includeEXs).read();
}

ExportReviewInventory readInventoryInGate(const KronosProject& project, bool includeEXs) {
    return AnalysisWorkGate::perform([&] {
        // One memo of file hashes and validated reads for all slots: every slot's dependency analysis
        // checks its source's fingerprint and set lists, which must not mean reading a source once per slot.
        const FileHashScope hashes;
        const PCGReadScope reads;
        return ExportReviewInventory::readScoped(project, includeEXs);
    });
}

ExportReviewInventory ExportReviewInventory::read(const KronosProject& project) {
    return readInventoryInGate(project, true);
}

// Passing false also spares the reader the installed libraries and the shell project.
std::vector<ToneReviewCase> ExportReviewInventory::controllerCases(const KronosProject& project) {
    return readInventoryInGate(project, false).tone;
}

} // namespace tessaro
