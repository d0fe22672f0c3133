/*
 * Turns a frozen write plan into a list of byte replacements over one target file, and applies or
 * checks that list. The collector walks the plan in four steps and hands each change to the patch
 * list, which compares the expected bytes with the target before accepting it. Because of that,
 * the target's buffer must stay unchanged until the last patch is in. After collecting, a caller
 * proves the ranges disjoint, applies them to a buffer, which also renews the bank checksums, and
 * can later test written bytes against the same list. Refusals found here share one error,
 * invalidSnapshot.
 */
#include "Export/PCGProjectPatches.h"

#include "Dependencies/ProgramUsage.h"
#include "Document/DraftSetlistName.h"
#include "Document/PCGProjectWriteError.h"
#include "Document/ProjectSoundEditor.h"
#include "Export/PCGProjectWriter.h"
#include "PCG/PCGSecondaryReader.h"
#include "PCG/PCGSetListLayout.h"
#include "Support/Cancellation.h"
#include "Support/Latin1.h"

#include <algorithm>
#include <set>

namespace tessaro {

namespace {

using namespace PCGSetListLayout;
using PCGSlotRewrite::Field;

// The drum track's user pattern number in a combi record: 16 bits, low byte first.
constexpr std::size_t kDrumPatternNumberOffset = 1292;
constexpr std::int64_t kHighestDrumPattern = 999;

// Takes the plan's 64-bit number as it stands, so the range is settled before the callers narrow
// it to int.
bool isSetlistNumber(std::int64_t number) {
    return number >= 0 && number < std::int64_t{kSetlistCount};
}

bool isSlotNumber(std::int64_t number) {
    return number >= 0 && number < std::int64_t{kSlotsPerSetlist};
}

// A view into the record, not a copy: the record must outlive it and hold at least kNameBytes
// bytes. slots() checks both record sizes before it calls this.
ByteView nameOf(ByteView record) {
    return record.first(kNameBytes);
}

// Turns one plan into patches over one target; every step reads the target as it was read.
class Collector {
public:
    Collector(const PCGProjectWritePlan& plan, const PCGFile& target,
              const PCGSlotRewrite::SetlistChunks& chunks)
        : plan_(plan), target_(target), chunks_(chunks), patches_(target.data) {}

    // The steps may run in this order or another without changing the bytes, since the list sorts
    // by offset and refuses conflicting patches; the order only decides which refusal surfaces
    // first. Callable on an expiring collector only, because it moves the list out.
    PCGProjectPatchList collect() && {
        placedObjects();
        secondaryCopies();
        slots();
        setlistNames();
        return std::move(patches_);
    }

private:
    const ProjectObjectPreparation& objects() const { return plan_.report.objectPreparation; }

    // Works on a copy of the prepared record, so the plan keeps its own bytes. The drum pattern
    // number is overwritten only for a combi that has an entry in patternTargets; the others keep
    // the number already in their record.
    Bytes combiStart(const ProjectObjectSnapshot& snapshot) const {
        const auto& plans = objects().combiPlans;
        const auto found =
            std::find_if(plans.begin(), plans.end(),
                         [&](const ProjectCombiReferencePlan& plan) { return plan.id == snapshot.id(); });
        if (found == plans.end() || !found->preparedCombiBytes) {
            throw PCGProjectWriteError::invalidSnapshot();
        }
        Bytes bytes = *found->preparedCombiBytes;
        const auto& targets = plan_.report.secondary.patternTargets;
        if (const auto pattern = targets.find(snapshot.id()); pattern != targets.end()) {
            // Both checks come before the write: the number must be 0–999 and the record at least
            // 1294 bytes long, so that offsets 1292 and 1293 exist.
            if (pattern->second < 0 || pattern->second > kHighestDrumPattern ||
                bytes.size() < kDrumPatternNumberOffset + 2) {
                throw PCGProjectWriteError::invalidSnapshot();
            }
            // Pattern 999 is 0x3E7, so offset 1292 gets 0xE7 and offset 1293 gets 0x03.
            bytes[kDrumPatternNumberOffset] = static_cast<std::uint8_t>(pattern->second & 0xFF);
            bytes[kDrumPatternNumberOffset + 1] = static_cast<std::uint8_t>(pattern->second >> 8);
        }
        return bytes;
    }

    // A program without a prepared version starts from its source bytes, so a missing entry is
    // normal here, unlike a combi without prepared bytes.
    Bytes programStart(const ProjectObjectSnapshot& snapshot) const {
        const auto& prepared = plan_.report.secondary.preparedPrograms;
        const auto found = prepared.find(snapshot.id());
        return found != prepared.end() ? found->second : snapshot.sourceBytes;
    }

    void placedObjects() {
        // Built once: asking the project for every program alone would walk all its slots each time.
        const ProgramUsage::PerformanceIndex performances(plan_.project);
        for (const ProjectObjectSnapshot& snapshot : objects().snapshots) {
            throwIfCancelled();
            const TargetPlacement& placement = snapshot.placement;
            const PCGRecordLocation location =
                PCGProjectWriter::locate(placement.targetAddress, target_.data, target_.root);
            const PCGObjectKind kind = placement.sourceAddress.kind;
            const bool combi = kind == PCGObjectKind::combi;
            // A combi's prepared record was read as exported, its sound edit included, before its
            // references were renumbered; it must not get the edit a second time.
            const Bytes edited =
                combi ? combiStart(snapshot)
                      : ProjectSoundEditor::apply(plan_.project.soundEdits, placement.sourceVersionID,
                                                  placement.sourceAddress, snapshot.sourceBytes,
                                                  programStart(snapshot));
            // A combi counts as a performance sound without a lookup; a program does so only when
            // the index holds its address together with its source version.
            const bool performance =
                combi || performances.contains(placement.sourceAddress, placement.sourceVersionID);
            Bytes record = plan_.karmaWaveformPolicy.apply(
                edited, kind, performance ? SoundUse::performance : SoundUse::insideCombisOnly);
            if (record.size() != snapshot.targetBytes.size()) {
                throw PCGProjectWriteError::invalidSnapshot();
            }
            patches_.patch(location.offset, snapshot.targetBytes, std::move(record), *location.bank);
        }
    }

    void secondaryCopies() {
        for (const PCGSecondaryCopy& copy : plan_.report.secondary.copies) {
            // A copy that needs no write adds no patch, so it does not mark its bank for a new
            // checksum either.
            if (!copy.requiresWrite()) {
                continue;
            }
            const PCGSecondaryRecord place =
                PCGSecondaryReader::record(copy.target, target_.data, target_.root);
            patches_.patch(place.offset, copy.expectedTarget, copy.preparedSource, place.bank);
        }
    }

    void slots() {
        const PCGChunk& bank = *chunks_.bank;
        const PCGChunk& directory = *chunks_.directory;
        for (const ProjectSlotPreparation& slot : plan_.report.slotPreparations) {
            // Checked before any place is worked out: outside 0–127 there is no slot of the target.
            if (!isSetlistNumber(slot.targetSetlist) || !isSlotNumber(slot.targetSlot) ||
                !slot.preparedSlot || slot.preparedSlot->size() != kSlotRecordBytes ||
                slot.expectedTarget.size() != kSlotRecordBytes) {
                throw PCGProjectWriteError::invalidSnapshot();
            }
            // Narrowing is lossless only because of the range check above: a slot number of
            // 4294967296 would otherwise turn into 0 and address a real slot.
            const int setlist = static_cast<int>(slot.targetSetlist);
            const int number = static_cast<int>(slot.targetSlot);
            const Bytes& prepared = *slot.preparedSlot;
            patches_.patch(PCGSlotRewrite::slotRecord(bank, setlist, number).offset, slot.expectedTarget,
                           prepared, bank);
            // The slot's name stands twice, at the start of its record and in the directory. The
            // expected directory bytes come from the expected record, so a target whose two names
            // differ is refused.
            const ByteView name = nameOf(prepared);
            patches_.patch(PCGSlotRewrite::directorySlotName(directory, setlist, number).offset,
                           nameOf(slot.expectedTarget), Bytes(name.begin(), name.end()), directory);
        }
    }

    // A place a draft set list leaves free is free in the set list it becomes: the base's slot there,
    // which the user never saw in that set list, gives way to the free-place record, so the exported set
    // read back into a working set shows the same gaps.
    void freePlaces(const PCGSetlistNameEdit& edit) {
        const PCGChunk& bank = *chunks_.bank;
        const PCGChunk& directory = *chunks_.directory;
        // Gathers the slots the plan fills in this set list. With slots 0 and 5 taken, the other
        // 126 of the 128 places get a free record and a zeroed directory name. Skipping the taken
        // ones is essential: a second, different patch at the same offset would be refused.
        std::set<std::int64_t> taken;
        for (const ProjectSlotPreparation& slot : plan_.report.slotPreparations) {
            if (slot.targetSetlist == edit.setlist) {
                taken.insert(slot.targetSlot);
            }
        }
        const auto empty = PCGSetListLayout::emptySlotRecord();
        for (int number = 0; number < static_cast<int>(kSlotsPerSetlist); ++number) {
            if (taken.contains(number)) {
                continue;
            }
            const Field record = PCGSlotRewrite::slotRecord(bank, edit.setlist, number);
            const Field name = PCGSlotRewrite::directorySlotName(directory, edit.setlist, number);
            // Needed before slicing: patch() makes the same range check, but only after the
            // current bytes have been cut out of the target.
            if (!PCGSlotRewrite::lies(record, bank, target_.data) ||
                !PCGSlotRewrite::lies(name, directory, target_.data)) {
                throw PCGProjectWriteError::invalidSnapshot();
            }
            // The expected bytes are read from the target itself, so whatever the slot holds is
            // replaced. The directory name is read separately and need not match the name in the
            // record.
            const ByteView current = slice(target_.data, record.offset, record.length);
            patches_.patch(record.offset, current, Bytes(empty.begin(), empty.end()), bank);
            patches_.patch(name.offset, slice(target_.data, name.offset, kNameBytes), Bytes(kNameBytes, 0),
                           directory);
        }
    }

    void setlistNames() {
        const PCGChunk& bank = *chunks_.bank;
        const PCGChunk& directory = *chunks_.directory;
        const std::vector<DraftSetlist>& drafts = plan_.project.draftSetlists;
        for (std::size_t position = 0; position < plan_.setlistNames.size(); ++position) {
            const PCGSetlistNameEdit& edit = plan_.setlistNames[position];
            // Edits and draft set lists run in parallel: the edit at a position takes its settings
            // from the draft at the same position, so reordering one list alone would mix them up.
            if (!isSetlistNumber(edit.setlist) || position >= drafts.size()) {
                throw PCGProjectWriteError::invalidSnapshot();
            }
            if (plan_.freesUnplacedSlots) {
                freePlaces(edit);
            }
            const Bytes field = PCGProjectPatches::setlistNameField(edit.replacement);
            patches_.patch(PCGSlotRewrite::setlistName(bank, edit.setlist).offset, edit.expectedRawName,
                           field, bank);
            // Compared against the same raw name as the bank's field, so the bank and the
            // directory must agree in the target before either is renamed.
            patches_.patch(PCGSlotRewrite::directorySetlistName(directory, edit.setlist).offset,
                           edit.expectedRawName, field, directory);
            // A draft without settings leaves the target's tail bytes alone. With settings, the
            // new tail is built from the current one and must keep its length, or patch() refuses
            // it.
            if (const std::optional<PCGSetlistSettings>& settings = drafts[position].settings) {
                const Field tail = PCGSlotRewrite::setlistTail(bank, edit.setlist);
                if (!PCGSlotRewrite::lies(tail, bank, target_.data)) {
                    throw PCGProjectWriteError::invalidSnapshot();
                }
                const ByteView current = slice(target_.data, tail.offset, tail.length);
                patches_.patch(tail.offset, current, settings->applying(current), bank);
            }
        }
    }

    const PCGProjectWritePlan& plan_;
    const PCGFile& target_;
    const PCGSlotRewrite::SetlistChunks& chunks_;
    PCGProjectPatchList patches_;
};

} // namespace

void PCGProjectPatchList::patch(std::uint64_t offset, ByteView expected, Bytes replacement,
                                const PCGChunk& bank) {
    const Field field{offset, expected.size()};
    if (replacement.size() != expected.size() || !PCGSlotRewrite::lies(field, bank, target_) ||
        !PCGSlotRewrite::holds(target_, field, expected)) {
        throw PCGProjectWriteError::invalidSnapshot();
    }
    // try_emplace leaves its argument unmoved when the key already exists, which is why the
    // comparison below can still read the replacement. Plain emplace does not promise that.
    const auto [existing, added] = patches_.try_emplace(offset, std::move(replacement));
    if (!added) {
        // Two planned changes of the same bytes must agree; the first one stays.
        if (existing->second != replacement) {
            throw PCGProjectWriteError::invalidSnapshot();
        }
        return;
    }
    // Keyed by the bank's offset, so a bank with many patches is recorded once and gets one
    // checksum renewal.
    banks_.try_emplace(bank.offset, bank);
}

// The map ascends by offset, so comparing neighbours is enough. After a 24-byte patch at 100, the
// next may start at 124 but not at 120.
void PCGProjectPatchList::requireDisjoint() const {
    std::uint64_t end = 0;
    for (const auto& [offset, bytes] : patches_) {
        if (offset < end) {
            throw PCGProjectWriteError::invalidSnapshot();
        }
        end = offset + bytes.size();
    }
}

void PCGProjectPatchList::applyTo(Bytes& data) const {
    for (const auto& [offset, bytes] : patches_) {
        PCGSlotRewrite::put(data, {offset, bytes.size()}, bytes);
    }
    // Runs after all patches are in, so each checksum is computed over the final bytes. A
    // cancellation here leaves the buffer patched with some checksums still old, so it must not be
    // used as output.
    for (const auto& [offset, bank] : banks_) {
        throwIfCancelled();
        PCGSlotRewrite::renewChecksum(data, bank);
    }
}

// With a shift from 5000 by 40, a patch at 4000 is looked for at 4000 and one at 6000 at 6040. An
// empty list is held by any bytes.
bool PCGProjectPatchList::heldBy(ByteView written, const PCGOutputShift& shift) const {
    return std::all_of(patches_.begin(), patches_.end(), [&](const auto& entry) {
        return PCGSlotRewrite::holds(written, {shift.map(entry.first), entry.second.size()}, entry.second);
    });
}

namespace PCGProjectPatches {

PCGProjectPatchList collect(const PCGProjectWritePlan& plan, const PCGFile& target,
                            const PCGSlotRewrite::SetlistChunks& chunks) {
    return Collector(plan, target, chunks).collect();
}

// The name is checked before it is encoded, so a refused name throws and never reaches value().
// "Live" gives 4 letters followed by 20 zero bytes.
Bytes setlistNameField(const std::string& name) {
    // The rule passed, so the name has a Latin-1 form of at most 24 bytes.
    Bytes field = Latin1::encode(DraftSetlistName::checked(name)).value();
    field.resize(kNameBytes, 0);
    return field;
}

} // namespace PCGProjectPatches

} // namespace tessaro
