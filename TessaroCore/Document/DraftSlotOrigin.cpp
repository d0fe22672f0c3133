/*
 * Rebuilds the slot record as it stood before any edit. original() checks the origin first and
 * then takes one of two paths: a direct object is looked up in a fresh snapshot and its record
 * composed by neutral(), while a set-list copy is located through its summary and cut out of the
 * PCG bytes. Both paths meet again where the name is decoded from the record just obtained.
 * Nothing is kept between calls.
 */
#include "Document/DraftSlotOrigin.h"

#include "Document/DraftDependencyError.h"
#include "Document/PCGDraftSlotReader.h"
#include "Document/ProjectError.h"
#include "PCG/PCGChunkReader.h"
#include "PCG/PCGInspectionSnapshot.h"
#include "PCG/PCGSetListLayout.h"
#include "Support/Latin1.h"

#include <algorithm>

namespace tessaro::DraftSlotOrigin {

namespace {

using namespace PCGSetListLayout;

constexpr std::size_t kKindByte = kSlotControlOffset;
constexpr std::size_t kBankByte = kSlotControlOffset + 1;
constexpr std::size_t kIndexByte = kSlotControlOffset + 2;
constexpr std::size_t kVolumeByte = kSlotControlOffset + 4;
constexpr std::uint8_t kFullVolume = 127;

// The record of a set-list copy, found through its summary; the same bounds as a slot taken over from
// the file, since summaries and bytes handed in by a caller are not checked against each other.
Bytes setlistRecord(const DraftSlot& slot, ByteView data, std::span<const PCGSlotSummary> slots) {
    // Summaries lie in one flat list, set list after set list: with 128 slots each, set list 2,
    // slot 5 is entry 2 × 128 + 5 = 261. original() has refused negative numbers before these
    // casts.
    const std::size_t position = static_cast<std::size_t>(slot.sourceSetlist) * kSlotsPerSetlist +
                                 static_cast<std::size_t>(slot.sourceSlot);
    if (position >= slots.size()) {
        throw PCGSetListError::unsupportedLayout();
    }
    return PCGSetListReader::draftSlot(slots[position], slot.sourceID, data).rawSlot;
}

Bytes setlistRecord(const DraftSlot& slot, const std::filesystem::path& url, std::optional<ByteView> data,
                    std::optional<std::span<const PCGSlotSummary>> slots) {
    // Declared outside the branch because `data` is only a view into this file's bytes; the file
    // must live until the record has been copied out.
    std::shared_ptr<const PCGFile> file;
    if (!data) {
        file = PCGChunkReader::readShared(url);
        data = ByteView(file->data);
    }
    if (slots) {
        return setlistRecord(slot, *data, *slots);
    }
    // The caller's bytes were read from `url` too, so a refusal of them names that file.
    const auto summaries = namingFile(url, [&] {
        // A file read here brings its parsed chunk tree along; bytes from the caller have to be
        // parsed first.
        return file ? PCGSetListReader::readShared(file->root, *data)
                    : std::make_shared<const std::vector<PCGSlotSummary>>(
                          PCGSetListReader::read(PCGChunkReader::read(*data), *data));
    });
    return setlistRecord(slot, *data, *summaries);
}

Bytes directRecord(const DirectSlotObject& object, const std::filesystem::path& url) {
    const PCGInspectionSnapshot snapshot(url, PCGInspectionSnapshot::SlotSummaries::omit);
    // neutral() builds from the stored expectedRecord, not from the snapshot, so this comparison
    // is what ties the result to the file's present content.
    if (snapshot.record(object.address) != object.expectedRecord) {
        throw DraftDependencyError::changedReference();
    }
    return neutral(object);
}

} // namespace

bool validAddress(const DraftSlot& slot) noexcept {
    return slot.hasValidOrigin();
}

Bytes neutral(const DirectSlotObject& object) {
    const PCGObjectAddress& address = object.address;
    if (!address.isSupportedSource() || object.expectedRecord.size() < kNameBytes) {
        throw ProjectError::invalidDraftSlot();
    }
    Bytes record(kSlotRecordBytes, 0);
    std::copy_n(object.expectedRecord.begin(), kNameBytes, record.begin() + kSlotNameOffset);
    record[kKindByte] =
        address.kind == PCGObjectKind::program ? SlotControl::kProgramKind : SlotControl::kCombiKind;
    record[kBankByte] = static_cast<std::uint8_t>(address.bankID);
    record[kIndexByte] = static_cast<std::uint8_t>(address.index);
    record[kVolumeByte] = kFullVolume;
    return record;
}

DraftSlot original(const DraftSlot& slot, const std::filesystem::path& url, std::optional<ByteView> data,
                   std::optional<std::span<const PCGSlotSummary>> slots) {
    if (!validAddress(slot)) {
        throw ProjectError::invalidDraftSlot();
    }
    DraftSlot result = slot;
    result.rawSlot =
        slot.directObject ? directRecord(*slot.directObject, url) : setlistRecord(slot, url, data, slots);
    result.name = Latin1::decodeName(ByteView(result.rawSlot).first(kNameBytes));
    return result;
}

} // namespace tessaro::DraftSlotOrigin
