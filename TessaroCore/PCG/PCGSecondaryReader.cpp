/*
 * Finds a wave-sequence or drum-kit record in a PCG chunk tree and lists the samples it refers to.
 * Lookups go through locateSecondaryRecord, which narrows from address to container, bank and
 * record and checks the bank header before slicing. The record functions return a copy of the
 * bytes, recordView a view into the caller's data. samples is a separate step on a whole record:
 * it checks the length, then decodes by kind.
 */
#include "PCG/PCGSecondaryReader.h"

#include "PCG/PCGChunkReader.h"
#include "PCG/PCGSecondaryLayout.h"
#include "Samples/SampleReadError.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace tessaro {

namespace {

// Bank layout: after the 12-byte chunk header come count, record size and bank code, then the records.
constexpr std::size_t kBankCodeOffset = 8; // inside the payload

using PCGSecondaryLayout::kDrumKitKeyBytes;
using PCGSecondaryLayout::kDrumKitKeys;
using PCGSecondaryLayout::kDrumKitKeysOffset;
using PCGSecondaryLayout::kDrumKitSlotsPerKey;
using PCGSecondaryLayout::kEntryBytes;
using PCGSecondaryLayout::kWaveSequenceLengthOffsets;
using PCGSecondaryLayout::kWaveSequencePositionOffsets;
using PCGSecondaryLayout::kWaveSequenceSteps;
using PCGSecondaryLayout::kWaveSequenceStepsOffset;

// Inside an entry: the bank id and the number.
constexpr std::size_t kEntryBankOffset = 1;
constexpr std::size_t kEntryBankBytes = 16;
// The id occupies bytes 1–16 and byte 17 is skipped, which puts the number at 18 and 19.
constexpr std::size_t kEntryNumberOffset = 18;

constexpr std::uint8_t kDrumKitReferenceBit = 0x01;
constexpr std::uint8_t kStepTypeMask = 0x03;
constexpr std::uint8_t kStepTypeReference = 0;
// Rejected as a layout error, but only among the steps in use; later steps are not looked at.
constexpr std::uint8_t kStepTypeInvalid = 3;

std::string_view containerTag(PCGSecondaryKind kind) {
    return kind == PCGSecondaryKind::waveSequence ? "WSQ1" : "DKT1";
}

std::string_view bankTag(PCGSecondaryKind kind) {
    return kind == PCGSecondaryKind::waveSequence ? "WBK1" : "DBK1";
}

std::size_t recordBytes(PCGSecondaryKind kind) {
    return kind == PCGSecondaryKind::waveSequence ? PCGSecondaryReader::kWaveSequenceRecordBytes
                                                  : PCGSecondaryReader::kDrumKitRecordBytes;
}

// The first match wins if a tag occurs twice. The pointer refers into the parent's children, so it
// lasts only as long as that tree stays unchanged.
const PCGChunk* firstChild(const PCGChunk& parent, std::string_view tag) {
    const auto found = std::find_if(parent.children.begin(), parent.children.end(),
                                    [&](const PCGChunk& child) { return child.tag == tag; });
    return found == parent.children.end() ? nullptr : &*found;
}

// The first child carrying the bank code, whatever its tag; children too short for a bank header are
// passed over.
const PCGChunk* bankChunk(const PCGChunk& container, std::uint32_t code, ByteView data) {
    for (const PCGChunk& child : container.children) {
        if (child.payloadBytes < PCGBankHeader::kBytes) {
            continue;
        }
        // Unlike a short child, one whose header lies beyond the data ends the search with an
        // error.
        if (!fits(data.size(), child.payloadOffset(), PCGBankHeader::kBytes)) {
            throw SampleReadError::unsupportedLayout();
        }
        if (BigEndian::u32(data, child.payloadOffset() + kBankCodeOffset) == code) {
            return &child;
        }
    }
    return nullptr;
}

// The bank was found by its code alone, so tag, record count and record size are compared here
// with what the address implies. A wave-sequence bank 3 must be tagged "WBK1" and count 32
// records. As a valid index is below that count, it then also lies within the header's count.
PCGBankHeader checkedHeader(const PCGChunk& bank, ByteView data, const PCGSecondaryAddress& address) {
    const auto header = PCGBankHeader::read(bank, data);
    if (!header || bank.tag != bankTag(address.kind) ||
        header->count != PCGSecondaryLayout::bankRecords(address.kind, address.bank) ||
        header->recordBytes != recordBytes(address.kind)) {
        throw SampleReadError::unsupportedLayout();
    }
    return *header;
}

// Expects position at the first byte of an entry. Besides the id and number it returns where they
// lie, the number as a byte offset and the id as a bit offset: for step 0 at position 40, that is
// 58 and 8 × 41 = 328.
PCGSecondarySample sample(ByteView record, std::size_t element, std::size_t position) {
    const ByteView entry = slice(record, position, kEntryBytes);
    const SampleBankIdentity bank(hexLower(entry.subspan(kEntryBankOffset, kEntryBankBytes)));
    const int number = entry[kEntryNumberOffset] | entry[kEntryNumberOffset + 1] << 8;
    return {static_cast<int>(element), bank, number, position + kEntryNumberOffset,
            8 * (position + kEntryBankOffset)};
}

std::vector<PCGSecondarySample> drumKitSamples(ByteView record) {
    std::vector<PCGSecondarySample> found;
    for (std::size_t element = 0; element < kDrumKitKeys * kDrumKitSlotsPerKey; ++element) {
        // Elements run through the slots of one key before the next key. Element 10 is key 1, slot
        // 2: 24 + 300 × 1 + 34 × 2 = 392.
        const std::size_t position = kDrumKitKeysOffset + kDrumKitKeyBytes * (element / kDrumKitSlotsPerKey) +
                                     kEntryBytes * (element % kDrumKitSlotsPerKey);
        if ((record[position] & kDrumKitReferenceBit) != 0) {
            found.push_back(sample(record, element, position));
        }
    }
    return found;
}

// Positions count from 0, so the number of steps is the highest one plus 1: positions 3, 7, 0 and
// 5 give 8 steps, four zeros give 1.
std::size_t visitedSteps(ByteView record) {
    std::uint8_t lastPosition = 0;
    for (std::size_t offset : kWaveSequencePositionOffsets) {
        // Tested even when a length byte selects all steps, so a position of 64 or more fails the
        // record either way.
        if (record[offset] >= kWaveSequenceSteps) {
            throw SampleReadError::unsupportedLayout();
        }
        lastPosition = std::max(lastPosition, record[offset]);
    }
    const bool allSteps = std::any_of(kWaveSequenceLengthOffsets.begin(), kWaveSequenceLengthOffsets.end(),
                                      [&](std::size_t offset) { return record[offset] != 0; });
    return allSteps ? kWaveSequenceSteps : std::size_t{lastPosition} + 1;
}

std::vector<PCGSecondarySample> waveSequenceSamples(ByteView record) {
    const std::size_t steps = visitedSteps(record);
    std::vector<PCGSecondarySample> found;
    for (std::size_t step = 0; step < steps; ++step) {
        const std::size_t position = kWaveSequenceStepsOffset + kEntryBytes * step;
        const std::uint8_t type = record[position] & kStepTypeMask;
        if (type == kStepTypeInvalid) {
            throw SampleReadError::unsupportedLayout();
        }
        // Types 1 and 2 add nothing, but the step number still advances, so the elements returned
        // can have gaps.
        if (type == kStepTypeReference) {
            found.push_back(sample(record, step, position));
        }
    }
    return found;
}

} // namespace

namespace PCGSecondaryReader {

namespace {

// Borrows from its sources: bytes points into the caller's data and bank into the chunk tree, so
// both must outlive it.
struct LocatedSecondaryRecord {
    ByteView bytes;
    std::uint64_t offset = 0;
    const PCGChunk* bank = nullptr;
};

LocatedSecondaryRecord locateSecondaryRecord(const PCGSecondaryAddress& address, ByteView data, const PCGChunk& root) {
    // Comes first because the casts below rely on it: a valid bank is 0–14 and a valid index below
    // 150, so neither is cut short.
    if (!address.valid()) {
        throw SampleReadError::invalidReference();
    }
    const PCGChunk* container = firstChild(root, containerTag(address.kind));
    // A missing container or bank means that the address names nothing in this file, hence
    // invalidReference; a bank that is present but malformed gives unsupportedLayout.
    if (container == nullptr) {
        throw SampleReadError::invalidReference();
    }
    const PCGChunk* bank =
        bankChunk(*container, PCGBankCode::secondaryCode(static_cast<int>(address.bank)), data);
    if (bank == nullptr) {
        throw SampleReadError::invalidReference();
    }
    const PCGBankHeader header = checkedHeader(*bank, data, address);
    const std::uint64_t offset = header.recordOffset(static_cast<std::uint32_t>(address.index));
    return {slice(data, offset, header.recordBytes), offset, bank};
}

} // namespace

PCGSecondaryRecord record(const PCGSecondaryAddress& address, ByteView data, const PCGChunk& root) {
    const LocatedSecondaryRecord located = locateSecondaryRecord(address, data, root);
    return {Bytes(located.bytes.begin(), located.bytes.end()), located.offset, *located.bank};
}

// The view is usable only while the memory behind data is, so callers that keep the bytes need
// record instead.
ByteView recordView(const PCGSecondaryAddress& address, ByteView data, const PCGChunk& root) {
    return locateSecondaryRecord(address, data, root).bytes;
}

Bytes record(const PCGSecondaryAddress& address, const std::filesystem::path& path) {
    return namingFile(path, [&] {
        const PCGFile file = PCGChunkReader::read(path);
        // The file's bytes and tree are local to this lambda, so the result has to be the copy
        // made by record, not a view.
        return record(address, file.data, file.root).bytes;
    });
}

std::vector<PCGSecondarySample> samples(ByteView record, PCGSecondaryKind kind) {
    // The decoders index the record without checks and depend on this test. The last step ends at
    // 40 + 64 × 34 = 2,216, exactly the record's length; the last drum-kit slot ends at 24 + 127 ×
    // 300 + 8 × 34 = 38,396 of 38,424.
    if (record.size() != recordBytes(kind)) {
        throw SampleReadError::unsupportedLayout();
    }
    return kind == PCGSecondaryKind::drumKit ? drumKitSamples(record) : waveSequenceSamples(record);
}

} // namespace PCGSecondaryReader

} // namespace tessaro
