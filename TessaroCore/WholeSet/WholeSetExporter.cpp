/*
 * Builds the bytes of a complete set from the project's base set and lists which ranges differ
 * from it. render() copies the base into a Rendering, then runs the merge additions, programs and
 * combis, wave sequences and drum kits, and set lists over it, each reading originals from the
 * base and writing through patch(). Because the originals come from the base and not from the
 * buffer, sounds can trade places without overwriting each other. Checksums follow once the last
 * patch is in, a changed pattern chunk is swapped in after that, and finish() reads the result
 * back. clearedPrograms() works out separately, without writing, which base programs end up empty.
 */
#include "WholeSet/WholeSetExporter.h"

#include "CompactExport/CompactPCGReferences.h"
#include "Document/DraftSetlistName.h"
#include "Document/DraftSlotOrigin.h"
#include "Document/LibraryPhysicalAddress.h"
#include "Document/ProjectSoundEditor.h"
#include "Document/WholeSetMergePlan.h"
#include "PCG/PCGBankLookup.h"
#include "PCG/PCGCatalogReader.h"
#include "PCG/PCGChunkReader.h"
#include "PCG/PCGDrumPatternReader.h"
#include "PCG/PCGProgramSecondaryUses.h"
#include "PCG/PCGSecondaryCatalogReader.h"
#include "PCG/PCGSecondaryReader.h"
#include "PCG/PCGSetListReader.h"
#include "PCG/PCGSetlistSettings.h"
#include "PCG/TargetPlanError.h"
#include "Project/LibraryLayout.h"
#include "Slots/PCGSlotEditValidator.h"
#include "SoundEditing/ProjectCombiTableEditor.h"
#include "SoundEditing/ProjectSoundEditorSources.h"
#include "Support/Latin1.h"
#include "WholeSet/WholeSetMergePlan.h"

#include <algorithm>
#include <fmt/format.h>
#include <map>
#include <memory>
#include <optional>
#include <unordered_set>

namespace tessaro::WholeSetExporter {

namespace {

namespace fs = std::filesystem;

// The set-list section as the renderer writes it.
constexpr std::size_t kSetlists = 128;
constexpr std::size_t kSlotsPerSetlist = 128;
// The layout adds up exactly: 24 bytes before the slots, 128 slots of 542 bytes (69,376) and the
// 16-byte tail make 69,416. A change to one of these sizes has to be carried into the others.
constexpr std::size_t kSetlistRecordBytes = 69'416;
// 28 leading bytes plus 128 entries of 28 bytes: 28 + 3,584 = 3,612.
constexpr std::size_t kDirectoryRecordBytes = 3'612;
constexpr std::size_t kSlotRecordBytes = 542;
constexpr std::size_t kSlotsOffset = 24;          // in a set-list record
constexpr std::size_t kDirectorySlotsOffset = 28; // in a directory record
// Each entry starts with the 24-byte slot name; the renderer leaves the remaining 4 bytes as the
// base has them.
constexpr std::size_t kDirectorySlotStride = 28;
constexpr std::size_t kNameBytes = 24;
constexpr std::size_t kSettingsTailOffset = 69'400; // the 16-byte settings tail of a set-list record
constexpr std::size_t kSlotTypeByte = 24;
constexpr std::size_t kSlotBankByte = 25;
constexpr std::size_t kSlotIndexByte = 26;
// A slot with this bit set is copied without looking up a program or combi for it.
constexpr std::uint8_t kSongSlotBit = 0x02;
// The bank number takes the low five bits of its byte. The upper three carry something else and
// must survive a rewrite.
constexpr std::uint8_t kSlotBankBits = 0x1F;
constexpr std::size_t kChecksumByte = 11; // of a chunk header
// The root chunk's big-endian payload size: bytes 20–23, counting everything after byte 27.
constexpr std::size_t kRootSizeOffset = 20;
constexpr std::size_t kRootSizeEnd = 28;

// The slot a set list holds where nothing is placed: a program reference to bank 6, index 0, unnamed,
// silent.
Bytes emptySlotRecord() {
    Bytes record(kSlotRecordBytes, 0);
    record[kSlotTypeByte] = 1;
    record[kSlotBankByte] = 6;
    return record;
}

// The 24-byte name field of a set-list name that the project's store would accept.
Bytes label(std::string_view name) {
    const std::string checked = DraftSetlistName::checked(name);
    Bytes field = *Latin1::encode(checked);
    // Shorter names are padded with zeros, so no letters of the base's longer name stay behind in
    // the field.
    field.resize(kNameBytes, 0);
    return field;
}

// A matching source without a PCG location does not count, so callers may dereference
// pcgLocationHint without checking. The reference points into project.sources and holds only as
// long as the project does.
const SourceVersion& baseSource(const KronosProject& project) {
    if (project.fullSetBaseSourceID) {
        for (const SourceVersion& source : project.sources) {
            if (source.id == *project.fullSetBaseSourceID && source.pcgLocationHint) {
                return source;
            }
        }
    }
    throw WholeSetExportError::missingBase();
}

bool contains(const std::vector<PCGObjectAddress>& addresses, const PCGObjectAddress& address) {
    return std::find(addresses.begin(), addresses.end(), address) != addresses.end();
}

// One step only, and the first match wins: with A moved to B and B moved to C, A gives B, not C.
// An address without a relocation stays where it is.
PCGObjectAddress relocated(const KronosProject& project, const PCGObjectAddress& address) {
    for (const LibraryRelocation& relocation : project.libraryRelocations) {
        if (relocation.original == address) {
            return relocation.target;
        }
    }
    return address;
}

bool removed(const KronosProject& project, const PCGObjectAddress& address) {
    return contains(project.removedPrograms, address) || contains(project.removedCombis, address);
}

// One rendering: the base, the buffer being written and what changed.
class Rendering {
public:
    // The output copies the base into memory asked for in large pages: a whole bank is tens of
    // megabytes, and fresh memory of that size is otherwise faulted in page by page.
    explicit Rendering(std::shared_ptr<const Bytes> base)
        : base_(std::move(base)), output_(copiedBytes(*base_)) {}

    ByteView base() const noexcept { return *base_; }

    // The only way bytes enter the output before the checksums: compared with the base, never with the
    // output, so each place written once is recorded exactly when it differs.
    void patch(std::uint64_t offset, ByteView bytes, const PCGChunk& bank) {
        // Offsets are those of the base file. They fit the output as well because the one step
        // that changes its length works at the very end of the file and runs last.
        const ByteView before = slice(*base_, offset, bytes.size());
        // Bytes equal to the base are skipped, not written back. A second patch to a place could
        // therefore leave the first one standing, which is why the later steps pass over places
        // the merge has filled.
        if (std::equal(before.begin(), before.end(), bytes.begin(), bytes.end())) {
            return;
        }
        changes_.push_back(change(offset, before, bytes));
        std::copy(bytes.begin(), bytes.end(), output_.begin() + static_cast<std::ptrdiff_t>(offset));
        // Keyed by offset, so a bank patched a hundred times is summed once.
        touched_.try_emplace(bank.offset, bank);
    }

    // Each touched bank's checksum byte set to the sum of its new payload, recorded where it moved.
    void repairChecksums() {
        for (const auto& [offset, bank] : touched_) {
            // Summed over the output, so this has to run after the last patch; a later one would
            // leave its bank with a stale checksum.
            const std::uint8_t sum = PCGByteChecksum::payloadSum(bank, output_);
            const std::uint64_t at = offset + kChecksumByte;
            // Patches can cancel out in the sum, in which case the byte stays and no change is
            // listed for it.
            if (output_[at] != sum) {
                const std::uint8_t value[] = {sum};
                changes_.push_back(change(at, slice(*base_, at, 1), value));
                output_[at] = sum;
            }
        }
    }

    // The candidate's "DPI1" in place of the base's last chunk, with the root size that follows from it.
    void replaceLastChunk(const PCGChunk& baseChunk, ByteView chunk) {
        const std::uint64_t length = PCGChunk::kHeaderBytes + baseChunk.payloadBytes;
        const ByteView before = slice(*base_, baseChunk.offset, length);
        if (std::equal(before.begin(), before.end(), chunk.begin(), chunk.end())) {
            return;
        }
        WholeSetByteChange replaced = change(baseChunk.offset, before, chunk);
        // Other changes keep their length, so one number describes both sides. This chunk may grow
        // or shrink, and the base's length has to be recorded beside the new one.
        replaced.originalLength = static_cast<std::int64_t>(length);
        changes_.push_back(std::move(replaced));
        // Cuts off everything from the chunk's start, which is right only while the chunk is the
        // last thing in the file. renderPatterns checks that it is the root's last child before
        // calling.
        output_.resize(baseChunk.offset);
        output_.insert(output_.end(), chunk.begin(), chunk.end());
        // An output of 1,028 bytes has a root payload of 1,000, written below as 00 00 03 E8.
        const std::uint64_t rootPayload = output_.size() - kRootSizeEnd;
        // The size field has four bytes, so a larger payload could not be stated in it.
        if (rootPayload > UINT32_MAX) {
            throw WholeSetExportError::invalidOutput();
        }
        Bytes size(4);
        for (std::size_t i = 0; i < 4; ++i) {
            size[i] = static_cast<std::uint8_t>(rootPayload >> (8 * (3 - i)));
        }
        // A new chunk of the same length leaves the size as it was, and then no change is listed.
        const ByteView baseSize = slice(*base_, kRootSizeOffset, 4);
        if (!std::equal(baseSize.begin(), baseSize.end(), size.begin(), size.end())) {
            changes_.push_back(change(kRootSizeOffset, baseSize, size));
            std::copy(size.begin(), size.end(), output_.begin() + kRootSizeOffset);
        }
    }

    WholeSetRendering finish() && {
        // The finished bytes are parsed afresh instead of reusing the base's chunk tree, so a
        // broken size or chunk header shows up here as an error and not in the written set.
        const PCGChunk root = PCGChunkReader::read(output_);
        PCGSetListReader::validate(root, output_);
        // Changes were collected step by step, not by position. The root size at byte 20, for
        // instance, is added last of all but belongs near the front.
        std::stable_sort(changes_.begin(), changes_.end(),
                         [](const WholeSetByteChange& left, const WholeSetByteChange& right) {
                             return left.offset < right.offset;
                         });
        // Moves the members out, so the object is spent afterwards; the && on the method makes
        // callers say so with std::move.
        return {std::move(base_), std::move(output_), std::move(changes_)};
    }

private:
    static WholeSetByteChange change(std::uint64_t offset, ByteView before, ByteView after) {
        return {static_cast<std::int64_t>(offset), static_cast<std::int64_t>(after.size()), hash(before),
                hash(after), std::nullopt};
    }

    std::shared_ptr<const Bytes> base_;
    Bytes output_;
    std::vector<WholeSetByteChange> changes_;
    // The chunks are copies, so the map does not depend on how long a caller's chunk reference
    // lives.
    std::map<std::uint64_t, PCGChunk> touched_; // by file offset; bank chunks have no children
};

// Two objects at one address would silently overwrite each other, so the second claim ends the
// export.
void requireUnclaimed(std::set<PCGObjectAddress>& occupied, const PCGObjectAddress& address) {
    if (!occupied.insert(address).second) {
        throw TargetPlanError::pinnedAddressConflict();
    }
}

// Base programs and combis at their library places with the project's edits; the places nothing holds
// any more emptied.
void renderObjects(const KronosProject& project, const UUID& base, const PCGChunk& root,
                   const std::set<PCGObjectAddress>& merged, Rendering& rendering) {
    // Originals are read from the base throughout. When two programs swap places, the second one
    // still finds its own record although the first has already been written over it in the
    // output.
    const ByteView data = rendering.base();
    const std::vector<PCGCatalogEntry> catalog = PCGCatalogReader::entries(root, data);
    std::set<PCGObjectAddress> occupied;
    // Targets of library entries are claimed first, so a base object that would land on one is
    // reported as a conflict.
    for (const LibraryEntry& entry : project.libraryEntries) {
        occupied.insert(entry.target);
    }
    for (const PCGCatalogEntry& entry : catalog) {
        if (removed(project, entry.address)) {
            continue;
        }
        const PCGObjectAddress physical = relocated(project, entry.address);
        requireUnclaimed(occupied, physical);
        const ByteView original = PCGBankLookup::locate(entry.address, data, root).record(data);
        // Looked up by the object's address in the base, not by its new place, since the project's
        // edits are filed under the source and that address.
        Bytes record =
            entry.address.kind == PCGObjectKind::combi
                ? ProjectCombiTableEditor::effectiveRecord(project, base, entry.address, original)
                : ProjectSoundEditor::apply(project.soundEdits, base, entry.address, original, original);
        // Takes the edited record, so program references are adjusted after the edits and not
        // undone by them.
        record = LibraryLayout::references(record, entry.address.kind, project);
        if (entry.address.kind == PCGObjectKind::program && project.secondaryLibrary) {
            // Applies to programs alone, and last, on the record as edited so far. An entry
            // without a known engine is treated as HD-1.
            record = project.secondaryLibrary->preparingProgram(
                record, base, entry.address, entry.engine.value_or(PCGProgramEngine::hd1),
                SecondaryLibraryState::Numbering::physicalSlot);
        }
        // Places are looked up in the base as well: moving a sound changes which record sits in a
        // slot, not where the slot lies in the file.
        const PCGRecordLocation place = PCGBankLookup::locate(physical, data, root);
        // The merge's addition already stands where this object would go; the edits above still had to
        // fit.
        if (!merged.contains(physical)) {
            rendering.patch(place.offset, record, *place.bank);
        }
    }
    // Needs the complete set of claimed places, hence a second pass. If a program moves from index
    // 5 to 9 and nothing takes its place, 5 is emptied here; if another program moves into 5, it
    // is left alone.
    for (const PCGCatalogEntry& entry : catalog) {
        if (occupied.contains(entry.address) || merged.contains(entry.address)) {
            continue;
        }
        const PCGRecordLocation place = PCGBankLookup::locate(entry.address, data, root);
        rendering.patch(place.offset,
                        LibraryLayout::empty(place.record(data), entry.address.kind, entry.engine),
                        *place.bank);
    }
}

// Same rule as for programs and combis: the first matching relocation, applied once.
PCGSecondaryAddress relocated(const SecondaryLibraryState& state, const PCGSecondaryAddress& address) {
    for (const SecondaryLibraryRelocation& relocation : state.relocations) {
        if (relocation.original == address) {
            return relocation.target;
        }
    }
    return address;
}

// Wave sequences and drum kits where the secondary library puts them, unchanged; left places emptied.
void renderSecondary(const SecondaryLibraryState& state, const PCGChunk& root,
                     const std::unordered_set<PCGSecondaryAddress>& merged, Rendering& rendering) {
    const ByteView data = rendering.base();
    const std::vector<PCGSecondaryCatalogEntry> catalog = PCGSecondaryCatalogReader::entries(root, data);
    std::unordered_set<PCGSecondaryAddress> occupied;
    for (const SecondaryLibraryEntry& entry : state.entries) {
        occupied.insert(entry.target);
    }
    for (const PCGSecondaryCatalogEntry& entry : catalog) {
        if (std::find(state.removed.begin(), state.removed.end(), entry.address) != state.removed.end()) {
            continue;
        }
        const PCGSecondaryAddress physical = relocated(state, entry.address);
        // The claim is made before the merge is considered, so two base objects aimed at one place
        // are a conflict even where the merge has already filled it.
        if (!occupied.insert(physical).second) {
            throw TargetPlanError::pinnedAddressConflict();
        }
        if (merged.contains(physical)) {
            continue;
        }
        const PCGSecondaryRecord record = PCGSecondaryReader::record(entry.address, data, root);
        const PCGSecondaryRecord place = PCGSecondaryReader::record(physical, data, root);
        rendering.patch(place.offset, record.bytes, place.bank);
    }
    // As in renderObjects, places can be emptied only once the first pass has claimed everything
    // that stays.
    for (const PCGSecondaryCatalogEntry& entry : catalog) {
        if (occupied.contains(entry.address) || merged.contains(entry.address)) {
            continue;
        }
        const PCGSecondaryRecord record = PCGSecondaryReader::record(entry.address, data, root);
        rendering.patch(record.offset, SecondaryLibraryEditor::empty(record.bytes, entry.address.kind),
                        record.bank);
    }
}

} // namespace

namespace {

// One set list of the draft (or none) written over the base's: name, 128 slots, settings tail.
struct SetlistSection {
    // Both pointers lead into the chunk tree passed to setlistSection, so that tree must outlive
    // this struct.
    const PCGChunk* setlists = nullptr;
    const PCGChunk* directory = nullptr;
};

// Returns the first chunk inside "STL1" and inside "SLD1", the ones that hold the records. If
// either is missing there is nowhere to write the set lists, and the export stops.
SetlistSection setlistSection(const PCGChunk& root) {
    const PCGChunk* section = PCGBankLookup::firstChild(root, "SLS1");
    const PCGChunk* setlists = section == nullptr ? nullptr : PCGBankLookup::firstChild(*section, "STL1");
    const PCGChunk* directory = section == nullptr ? nullptr : PCGBankLookup::firstChild(*section, "SLD1");
    if (setlists == nullptr || directory == nullptr || setlists->children.empty() ||
        directory->children.empty()) {
        throw WholeSetExportError::invalidOutput();
    }
    return {&setlists->children.front(), &directory->children.front()};
}

// The record a base slot of the draft writes: its own bytes, checked against the slot it was taken from,
// pointing at where its program or combi lies now.
Bytes baseSlotRecord(const LibraryPhysicalIndex& library, const UUID& base, const DraftSlot& slot,
                     const fs::path& baseURL, ByteView data, std::span<const PCGSlotSummary> summaries) {
    const DraftSlot original = DraftSlotOrigin::original(slot, baseURL, data, summaries);
    PCGSlotEditValidator::validate(original, slot);
    Bytes record = slot.rawSlot;
    // Guards the fixed byte positions read below and the copy into the set-list record, which
    // would otherwise run into the next slot.
    if (record.size() != kSlotRecordBytes) {
        throw WholeSetExportError::invalidOutput();
    }
    if ((record[kSlotTypeByte] & kSongSlotBit) != 0) {
        return record;
    }
    // The song bit is clear by now, so this comes down to the lowest bit: 0 is a combi, 1 a
    // program.
    const PCGObjectKind kind =
        (record[kSlotTypeByte] & 0x03) == 0 ? PCGObjectKind::combi : PCGObjectKind::program;
    const PCGObjectAddress address{kind, record[kSlotBankByte] & kSlotBankBits, record[kSlotIndexByte]};
    // Without a known place the slot keeps the reference it has.
    if (const std::optional<PCGObjectAddress> physical = library.physical({base, address})) {
        // Replaces the bank and keeps the upper bits: a byte of 0x46 means bank 6 with 0x40 beside
        // it, and a move to bank 3 gives 0x43.
        record[kSlotBankByte] = static_cast<std::uint8_t>((record[kSlotBankByte] & ~kSlotBankBits) |
                                                          (physical->bankID & kSlotBankBits));
        record[kSlotIndexByte] = static_cast<std::uint8_t>(physical->index);
    }
    return record;
}

void renderSetlists(const KronosProject& project, const UUID& base, const fs::path& baseURL,
                    const PCGChunk& root, std::span<const PCGSlotSummary> summaries,
                    const WholeSetMergePlan::Plan* merge, Rendering& rendering) {
    const ByteView data = rendering.base();
    const SetlistSection section = setlistSection(root);
    const Bytes emptySlot = emptySlotRecord();
    // Built once and reused for up to 16,384 slots.
    const LibraryPhysicalIndex library(project);
    for (std::size_t setlist = 0; setlist < kSetlists; ++setlist) {
        // The records start 12 bytes into the payload. Set list 2 therefore begins at 12 + 2 ×
        // 69,416 = 138,844, its directory record at 12 + 2 × 3,612 = 7,236.
        const std::uint64_t setlistOffset =
            section.setlists->payloadOffset() + 12 + kSetlistRecordBytes * setlist;
        const std::uint64_t directoryOffset =
            section.directory->payloadOffset() + 12 + kDirectoryRecordBytes * setlist;
        const ByteView baseSetlist = slice(data, setlistOffset, kSetlistRecordBytes);
        const ByteView baseDirectory = slice(data, directoryOffset, kDirectoryRecordBytes);
        // Both records start as copies of the base's, so bytes not written below, such as the end
        // of each directory entry, pass through unchanged.
        Bytes setlistRecord(baseSetlist.begin(), baseSetlist.end());
        Bytes directoryRecord(baseDirectory.begin(), baseDirectory.end());
        // A set list beyond the end of the draft keeps its base name and settings, but its slots
        // are all emptied below.
        const DraftSetlist* draft =
            setlist < project.draftSetlists.size() ? &project.draftSetlists[setlist] : nullptr;

        // Summaries run slot by slot through the set lists, so entry 128 × n is the first slot of
        // set list n and carries that list's name.
        std::string baseName = summaries[kSlotsPerSetlist * setlist].setlistName.str();
        if (baseName.empty()) {
            baseName = fmt::format("Setlist {:03d}", setlist);
        }
        // Only a changed name goes through label(), which may refuse it. An unchanged one keeps
        // its base bytes, whatever they are.
        if (draft != nullptr && draft->name != baseName) {
            const Bytes name = label(draft->name);
            std::copy(name.begin(), name.end(), setlistRecord.begin());
            std::copy(name.begin(), name.end(), directoryRecord.begin());
        }
        for (std::size_t position = 0; position < kSlotsPerSetlist; ++position) {
            const std::optional<DraftSlot> slot =
                draft == nullptr ? std::nullopt : draft->slot(static_cast<std::int64_t>(position));
            Bytes record = emptySlot;
            if (slot && slot->sourceID == base) {
                record = baseSlotRecord(library, base, *slot, baseURL, data, summaries);
            } else if (slot) {
                // A slot of another source plays what the merge placed for it, prepared by the plan.
                if (merge == nullptr) {
                    throw WholeSetExportError::invalidOutput();
                }
                const auto prepared = merge->slots.find(slot->id);
                if (prepared == merge->slots.end() || prepared->second.size() != kSlotRecordBytes) {
                    throw WholeSetExportError::invalidOutput();
                }
                record = prepared->second;
            }
            std::copy(record.begin(), record.end(),
                      setlistRecord.begin() +
                          static_cast<std::ptrdiff_t>(kSlotsOffset + kSlotRecordBytes * position));
            // The directory repeats the first 24 bytes of the slot record, its name. Slot 3 lies
            // at 24 + 3 × 542 = 1,650 in the set list and at 28 + 3 × 28 = 112 in the directory;
            // both must be written together or the names drift apart.
            std::copy_n(
                record.begin(), kNameBytes,
                directoryRecord.begin() +
                    static_cast<std::ptrdiff_t>(kDirectorySlotsOffset + kDirectorySlotStride * position));
        }
        if (draft != nullptr && draft->settings) {
            // The settings are laid over the tail already in the record, which is still the base's
            // at this point.
            const Bytes tail = draft->settings->applying(
                ByteView(setlistRecord).subspan(kSettingsTailOffset, PCGSetlistSettings::kTailBytes));
            std::copy(tail.begin(), tail.end(),
                      setlistRecord.begin() + static_cast<std::ptrdiff_t>(kSettingsTailOffset));
        }
        // A whole record is one patch, so a single changed slot is listed as a change of 69,416
        // bytes. Passing the enclosing chunk as the bank puts it on the list for checksum repair.
        rendering.patch(setlistOffset, setlistRecord, *section.setlists);
        rendering.patch(directoryOffset, directoryRecord, *section.directory);
    }
}

// True when some edit names at least one EXi tone or sample zone. A setting that is present but
// empty does not count.
bool editsEXiTones(const KronosProject& project) {
    return std::any_of(
        project.soundEdits.begin(), project.soundEdits.end(), [](const SoundControlEdit& edit) {
            const SoundCommonSettings& settings = edit.settings;
            return (settings.forcedEXiTone && !settings.forcedEXiTone->empty()) ||
                   (settings.disabledEXiSampleZones && !settings.disabledEXiSampleZones->empty());
        });
}

} // namespace

namespace {

// The merge's programs, combis, wave sequences and drum kits copied from the candidate over the base.
void renderAdditions(const WholeSetMergePlan::Plan& merge, const PCGChunk& root,
                     const PCGChunk& candidateRoot, Rendering& rendering) {
    const ByteView data = rendering.base();
    const ByteView candidate = merge.candidate;
    // Each object has the same address in the candidate and in the base, but possibly another
    // offset, so it is located in both files.
    for (const PCGObjectAddress& address : merge.primary) {
        const PCGRecordLocation place = CompactPCGReferences::locate(address, data, root);
        const PCGRecordLocation added = CompactPCGReferences::locate(address, candidate, candidateRoot);
        rendering.patch(place.offset, added.record(candidate), *place.bank);
    }
    for (const PCGSecondaryAddress& address : merge.secondary) {
        const PCGSecondaryRecord place = PCGSecondaryReader::record(address, data, root);
        const PCGSecondaryRecord added = PCGSecondaryReader::record(address, candidate, candidateRoot);
        rendering.patch(place.offset, added.bytes, place.bank);
    }
}

// The user drum patterns of the candidate replace the base's. Both must end in "DPI1": the change list
// and the manifest's later offsets rely on the one chunk that changes length being the file's last.
void renderPatterns(const WholeSetMergePlan::Plan& merge, const PCGChunk& root, Rendering& rendering) {
    const PCGChunk candidateRoot = PCGChunkReader::read(merge.candidate);
    if (root.children.empty() || candidateRoot.children.empty() || root.children.back().tag != "DPI1" ||
        candidateRoot.children.back().tag != "DPI1") {
        throw WholeSetExportError::invalidOutput();
    }
    const PCGChunk& added = candidateRoot.children.back();
    // The slice includes the chunk's header and with it the candidate's own checksum byte, so this
    // chunk needs no repair and can be replaced after repairChecksums().
    rendering.replaceLastChunk(root.children.back(), slice(merge.candidate, added.offset,
                                                           PCGChunk::kHeaderBytes + added.payloadBytes));
}

} // namespace

WholeSetRendering render(const KronosProject& project, const WholeSetMergePlan::Plan* merge) {
    const SourceVersion& source = baseSource(project);
    // Checked before the base file is read, so a missing plan is reported without that work.
    if (merge == nullptr && WholeSetMergePlan::hasAdditions(project)) {
        throw WholeSetExportError::additionsNeedMerge();
    }
    if (editsEXiTones(project)) {
        ProjectSoundEditor::verify(project);
    }
    const fs::path baseURL = *source.pcgLocationHint;
    // Shared with the rest of the export inside its read scope, which lists the cleared programs of the
    // same base without reading and validating it again.
    const std::shared_ptr<const PCGFile> file = PCGChunkReader::readShared(baseURL);
    const std::shared_ptr<const std::vector<PCGSlotSummary>> summaries =
        PCGSetListReader::readShared(file->root, file->data);
    const PCGChunk& root = file->root;
    // This pointer shares ownership of the whole file but points at its bytes. The returned
    // rendering thereby keeps the base alive without copying it.
    Rendering rendering(std::shared_ptr<const Bytes>(file, &file->data));
    std::set<PCGObjectAddress> primary;
    std::unordered_set<PCGSecondaryAddress> secondary;
    if (merge != nullptr) {
        const PCGChunk candidateRoot = PCGChunkReader::read(merge->candidate);
        renderAdditions(*merge, root, candidateRoot, rendering);
        // From here on these sets tell the later steps which places belong to the merge. Without a
        // plan they stay empty and nothing is passed over.
        primary.insert(merge->primary.begin(), merge->primary.end());
        secondary.insert(merge->secondary.begin(), merge->secondary.end());
    }
    renderObjects(project, source.id, root, primary, rendering);
    if (project.secondaryLibrary) {
        renderSecondary(*project.secondaryLibrary, root, secondary, rendering);
    }
    renderSetlists(project, source.id, baseURL, root, *summaries, merge, rendering);
    // Has to stand between the last patch and the pattern chunk, whose bytes never pass through
    // patch().
    rendering.repairChecksums();
    if (merge != nullptr && merge->patternsChanged) {
        renderPatterns(*merge, root, rendering);
    }
    return std::move(rendering).finish();
}

std::vector<PCGObjectAddress> clearedPrograms(const KronosProject& project,
                                              const std::set<PCGObjectAddress>& overwritten) {
    const SourceVersion* source = nullptr;
    // A project without a usable base has nothing to clear, so this one error becomes an empty
    // answer. Reading the file happens outside the try, and its errors do reach the caller.
    try {
        source = &baseSource(project);
    } catch (const WholeSetExportError&) {
        return {};
    }
    const std::shared_ptr<const PCGFile> file = PCGChunkReader::readShared(*source->pcgLocationHint);
    PCGSetListReader::readShared(file->root, file->data); // the full validation, shared with render()
    const std::vector<PCGCatalogEntry> catalog = PCGCatalogReader::entries(file->root, file->data);
    // Gathers the same places renderObjects treats as taken or merged, but without reporting
    // conflicts. The two have to stay in step, or the list would name programs that the written
    // set still holds.
    std::set<PCGObjectAddress> kept = overwritten;
    for (const LibraryEntry& entry : project.libraryEntries) {
        kept.insert(entry.target);
    }
    for (const PCGCatalogEntry& entry : catalog) {
        if (!removed(project, entry.address)) {
            kept.insert(relocated(project, entry.address));
        }
    }
    std::vector<PCGObjectAddress> cleared;
    // Walks the base's catalog, so a place that was empty in the base to begin with is not
    // reported as cleared. Combis are left out although renderObjects empties them too.
    for (const PCGCatalogEntry& entry : catalog) {
        if (entry.address.kind == PCGObjectKind::program && !kept.contains(entry.address)) {
            cleared.push_back(entry.address);
        }
    }
    return cleared;
}

} // namespace tessaro::WholeSetExporter
