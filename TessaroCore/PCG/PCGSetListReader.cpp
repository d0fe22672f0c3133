#include "PCG/PCGSetListReader.h"

#include "PCG/PCGChunkReader.h"
#include "PCG/PCGSetListLayout.h"
#include "PCG/ValidatedPCGReads.h"
#include "Support/Cancellation.h"
#include "Support/Latin1.h"

#include <algorithm>
#include <array>

namespace tessaro {

namespace {

using namespace PCGSetListLayout;

// A slot names its object with five bits of bank id and one byte of index, so a flat table over every
// key a slot can name replaces a map. Banks of more records than a slot can address are refused.
constexpr std::size_t kBankIDs = 32;
constexpr std::uint32_t kMaximumIndexedRecords = 256;
constexpr std::size_t kObjectKeys = 2 * kBankIDs * kMaximumIndexedRecords;

using Control = std::array<std::uint8_t, kSlotControlBytes>;

ByteView name(ByteView data, std::uint64_t offset) {
    return slice(data, offset, kNameBytes);
}

// Every program and combi of the file by kind, bank id and index. It keeps the file offset of each
// record's name, so names are decoded only for the objects that slots refer to, and each of those once:
// a full bank's 16,384 slots play a few thousand objects, most of them many times.
class ObjectIndex {
public:
    ObjectIndex() : nameOffsets_(kObjectKeys, kAbsent), decodedAt_(kObjectKeys, kNotDecoded) {}

    // False when the key is taken already.
    bool insert(PCGObjectKind kind, int bankID, std::uint32_t index, std::uint64_t nameOffset) {
        std::uint64_t& slot = nameOffsets_[key(kind, bankID, index)];
        if (slot != kAbsent) {
            return false;
        }
        slot = nameOffset;
        return true;
    }

    // Sets `target` to the name of the object, or to absent when the file holds none at that address.
    void assignName(ByteView data, PCGObjectKind kind, int bankID, int index,
                    std::optional<std::string>& target) const {
        const std::size_t at = key(kind, bankID, static_cast<std::uint32_t>(index));
        const std::uint64_t offset = nameOffsets_[at];
        if (offset == kAbsent) {
            target.reset();
            return;
        }
        std::uint32_t& decoded = decodedAt_[at];
        if (decoded == kNotDecoded) {
            decoded = static_cast<std::uint32_t>(names_.size());
            names_.push_back(Latin1::decodeName(tessaro::name(data, offset)));
        }
        target = names_[decoded];
    }

private:
    static constexpr std::uint64_t kAbsent = 0; // no record lies at the start of a file
    static constexpr std::uint32_t kNotDecoded = UINT32_MAX;

    // Bank ids 0–31 and indexes 0–255: every key a slot can name and every record a bank may hold.
    static std::size_t key(PCGObjectKind kind, int bankID, std::uint32_t index) {
        const std::size_t kindPart = kind == PCGObjectKind::combi ? 1 : 0;
        return (kindPart * kBankIDs + static_cast<std::size_t>(bankID)) * kMaximumIndexedRecords + index;
    }

    std::vector<std::uint64_t> nameOffsets_;
    // The names decoded so far, and where each key's name lies among them.
    mutable std::vector<std::uint32_t> decodedAt_;
    mutable std::vector<std::string> names_;
};

void verifyChecksums(const PCGChunk& chunk, ByteView data) {
    if (PCGByteChecksum::isChecksummed(chunk.tag)) {
        // A tree that does not belong to these bytes is refused rather than read past the buffer.
        if (!fits(data.size(), chunk.payloadOffset(), chunk.payloadBytes)) {
            throw PCGSetListError::unsupportedLayout();
        }
        if (PCGByteChecksum::payloadSum(chunk, data) != chunk.headerBytes[3]) {
            throw PCGSetListError::checksumMismatch(chunk.tag);
        }
    }
    for (const PCGChunk& child : chunk.children) {
        verifyChecksums(child, data);
    }
}

void indexBanks(const PCGChunk& root, ByteView data, std::string_view tag, ObjectIndex& index) {
    const PCGObjectKind kind = tag == "CBK1" ? PCGObjectKind::combi : PCGObjectKind::program;
    for (const PCGChunk* chunk : root.descendants(tag)) {
        const std::optional<PCGBankHeader> bank = PCGBankHeader::read(*chunk, data);
        if (!bank || bank->count < 1 || bank->count > kMaximumIndexedRecords) {
            throw PCGSetListError::invalidBank(std::string(tag));
        }
        const std::optional<int> bankID = kind == PCGObjectKind::combi
                                              ? PCGBankCode::combiBankID(bank->code)
                                              : PCGBankCode::programBankID(bank->code);
        if (!bankID) {
            throw PCGSetListError::invalidBank(std::string(tag));
        }
        for (std::uint32_t record = 0; record < bank->count; ++record) {
            if (!index.insert(kind, *bankID, record, bank->recordOffset(record))) {
                throw PCGSetListError::duplicateObject();
            }
        }
    }
}

// The one chunk of `tag` in the whole tree, with 128 records of `recordBytes` and bank code `code`.
PCGBankHeader soleBank(const PCGChunk& root, ByteView data, std::string_view tag, std::uint32_t recordBytes,
                       std::uint32_t code) {
    const std::vector<const PCGChunk*> chunks = root.descendants(tag);
    if (chunks.size() != 1) {
        throw PCGSetListError::bankMissing(std::string(tag));
    }
    const std::optional<PCGBankHeader> bank = PCGBankHeader::read(*chunks.front(), data);
    if (!bank || bank->count != kSetlistCount || bank->recordBytes != recordBytes || bank->code != code) {
        throw PCGSetListError::invalidBank(std::string(tag));
    }
    return *bank;
}

bool sameName(ByteView data, std::uint64_t first, std::uint64_t second) {
    const ByteView a = name(data, first);
    const ByteView b = name(data, second);
    return std::equal(a.begin(), a.end(), b.begin());
}

void verifyMirror(ByteView data, const PCGBankHeader& setlists, const PCGBankHeader& directory) {
    for (std::uint32_t setlist = 0; setlist < kSetlistCount; ++setlist) {
        const std::uint64_t record = setlists.recordOffset(setlist);
        const std::uint64_t entry = directory.recordOffset(setlist);
        if (!sameName(data, entry + kDirectorySetlistNameOffset, record + kSetlistNameOffset)) {
            throw PCGSetListError::nameMirror(static_cast<int>(setlist));
        }
        for (std::uint32_t slot = 0; slot < kSlotsPerSetlist; ++slot) {
            if (!sameName(data, entry + directorySlotNameOffset(slot),
                          record + slotOffsetInSetlist(slot) + kSlotNameOffset)) {
                throw PCGSetListError::nameMirror(static_cast<int>(setlist));
            }
        }
    }
}

Control control(ByteView data, std::uint64_t slotOffset) {
    const ByteView bytes = slice(data, slotOffset + kSlotControlOffset, kSlotControlBytes);
    Control result;
    std::copy(bytes.begin(), bytes.end(), result.begin());
    return result;
}

int transposeField(const PCGSlotControl::Bytes6& bytes) {
    return (bytes[1] >> SlotControl::kTransposeBitsShift) << SlotControl::kTransposeLowBits |
           bytes[5] >> SlotControl::kTransposeBitsShift;
}

void assignReference(const Control& bytes, const ObjectIndex& index, ByteView data,
                     std::optional<PCGObjectReference>& target) {
    const int kind = bytes[0] & SlotControl::kKindMask;
    if (kind == SlotControl::kSongKind) {
        target.reset();
        return;
    }
    PCGObjectReference& result = target ? *target : target.emplace();
    result.kind = kind == SlotControl::kCombiKind ? PCGObjectKind::combi : PCGObjectKind::program;
    result.bankID = bytes[1] & SlotControl::kBankIDMask;
    result.index = bytes[2];
    index.assignName(data, result.kind, result.bankID, result.index, result.objectName);
}

void assignHex(const Control& bytes, std::string& target) {
    static constexpr char kDigits[] = "0123456789abcdef";
    char text[2 * kSlotControlBytes];
    for (std::size_t i = 0; i < kSlotControlBytes; ++i) {
        text[2 * i] = kDigits[bytes[i] >> 4];
        text[2 * i + 1] = kDigits[bytes[i] & 0x0F];
    }
    target.assign(text, sizeof text);
}

// Every field of `summary` is set, so a summary may be filled in place or filled again for the next slot.
void fillSummary(PCGSlotSummary& summary, ByteView data, const ObjectIndex& index,
                 const std::string& setlistName, std::uint32_t setlist, std::uint32_t slot,
                 std::uint64_t slotOffset, const Control& bytes) {
    summary.setlist = static_cast<int>(setlist);
    summary.setlistName = setlistName;
    summary.slot = static_cast<int>(slot);
    summary.name = Latin1::decodeName(name(data, slotOffset + kSlotNameOffset));
    summary.comment = Latin1::decodeField(slice(data, slotOffset + kSlotCommentOffset, kSlotCommentBytes));
    summary.offset = slotOffset;
    assignReference(bytes, index, data, summary.reference);
    summary.settings = PCGSlotControl::settings(bytes);
    assignHex(bytes, summary.rawControlHex);
}

// The set-list bank and the index of the objects slots may name, once the layout around the slots is
// proven: checksums, banks, the one set-list bank and its name directory mirroring it.
struct CheckedLayout {
    PCGBankHeader setlists;
    ObjectIndex index;
};

CheckedLayout checkedLayout(const PCGChunk& root, ByteView data) {
    verifyChecksums(root, data);
    throwIfCancelled();
    ObjectIndex index;
    for (std::string_view tag : {"PBK1", "MBK1", "CBK1"}) {
        indexBanks(root, data, tag, index);
    }
    const PCGBankHeader setlists = soleBank(root, data, "SBK1", kSetlistRecordBytes, kSetlistBankCode);
    const PCGBankHeader directory = soleBank(root, data, "SDB1", kDirectoryRecordBytes, kDirectoryBankCode);
    verifyMirror(data, setlists, directory);
    return {setlists, std::move(index)};
}

// Checks the control bytes of every slot in order. With `Summaries` each slot is handed to `take` as a
// filler of its summary, one at a time, so the summary is made where it is kept.
enum class Summaries { none, made };

constexpr std::size_t kSlotsAhead = 4;

template <Summaries made, typename Take>
void walkSlots(ByteView data, const CheckedLayout& layout, Take&& take) {
    for (std::uint32_t setlist = 0; setlist < kSetlistCount; ++setlist) {
        throwIfCancelled();
        const std::uint64_t record = layout.setlists.recordOffset(setlist);
        const std::string setlistName =
            made == Summaries::made ? Latin1::decodeName(name(data, record + kSetlistNameOffset)) : "";
        for (std::uint32_t slot = 0; slot < kSlotsPerSetlist; ++slot) {
            const std::uint64_t slotOffset = record + slotOffsetInSetlist(slot);
            // Slot records lie 542 bytes apart, further than the processor looks ahead by itself, and the
            // checksums have long pushed them out of the cache: while summaries are made, the record a few
            // slots on is asked for now, so that it has arrived when its turn comes.
            if constexpr (made == Summaries::made) {
                constexpr std::size_t kAhead = kSlotsAhead * kSlotRecordBytes;
                if (data.size() - slotOffset > kAhead) {
                    __builtin_prefetch(data.data() + slotOffset + kAhead);
                }
            }
            const Control bytes = control(data, slotOffset);
            if (!PCGSlotControl::isValid(bytes)) {
                throw PCGSetListError::invalidSlot(static_cast<int>(setlist), static_cast<int>(slot));
            }
            if constexpr (made == Summaries::made) {
                take([&](PCGSlotSummary& summary) {
                    fillSummary(summary, data, layout.index, setlistName, setlist, slot, slotOffset, bytes);
                });
            }
        }
    }
}

std::vector<PCGSlotSummary> materialised(const PCGChunk& root, ByteView data) {
    const CheckedLayout layout = checkedLayout(root, data);
    std::vector<PCGSlotSummary> slots;
    slots.reserve(kSlotCount);
    walkSlots<Summaries::made>(data, layout, [&](auto&& fill) { fill(slots.emplace_back()); });
    return slots;
}

} // namespace

namespace PCGSlotControl {

bool isValid(const Bytes6& bytes) noexcept {
    const int field = transposeField(bytes);
    return (bytes[0] & SlotControl::kKindMask) <= SlotControl::kSongKind &&
           (field <= SlotControl::kMaximumTranspose ||
            field >= SlotControl::kTransposeFieldValues - SlotControl::kMaximumTranspose) &&
           bytes[3] <= SlotControl::kMaximumHoldSeconds && (bytes[4] & SlotControl::kVolumeForbiddenBit) == 0;
}

PCGSlotSettings settings(const Bytes6& bytes) noexcept {
    const int field = transposeField(bytes);
    PCGSlotSettings result;
    result.colorIndex = bytes[0] >> SlotControl::kColorShift & SlotControl::kColorMask;
    result.fontIndex = (bytes[5] & SlotControl::kFontFourBit) != 0 ? SlotControl::kFontFour
                                                                   : bytes[0] >> SlotControl::kFontShift;
    result.holdSeconds = bytes[3];
    result.volume = bytes[4];
    result.transpose =
        field <= SlotControl::kMaximumTranspose ? field : field - SlotControl::kTransposeFieldValues;
    result.keyboardTrack = bytes[5] & SlotControl::kKeyboardTrackMask;
    return result;
}

bool plays(ByteView slotRecord, const PCGObjectAddress& object) noexcept {
    if (slotRecord.size() != kSlotRecordBytes) {
        return false;
    }
    const ByteView bytes = slotRecord.subspan(kSlotControlOffset, kSlotControlBytes);
    const int kind =
        object.kind == PCGObjectKind::program ? SlotControl::kProgramKind : SlotControl::kCombiKind;
    return (bytes[0] & SlotControl::kKindMask) == kind &&
           (bytes[1] & SlotControl::kBankIDMask) == object.bankID && bytes[2] == object.index;
}

} // namespace PCGSlotControl

namespace PCGSetListReader {

std::vector<PCGSlotSummary> read(const PCGChunk& root, ByteView data) {
    // Without a memo the summaries are the caller's alone: handed over, not copied out of a shared one.
    if (PCGReadScope::current() == nullptr) {
        return materialised(root, data);
    }
    return *readShared(root, data);
}

std::shared_ptr<const std::vector<PCGSlotSummary>> readShared(const PCGChunk& root, ByteView data) {
    ValidatedPCGReads* reads = PCGReadScope::current();
    if (reads != nullptr) {
        if (auto remembered = reads->lookup(root, data)) {
            return remembered;
        }
    }
    auto slots = std::make_shared<const std::vector<PCGSlotSummary>>(materialised(root, data));
    if (reads != nullptr) {
        reads->insert(root, data, slots);
    }
    return slots;
}

std::vector<PCGObjectAddress> playedObjects(const PCGChunk& root, ByteView data) {
    const PCGBankHeader setlists = soleBank(root, data, "SBK1", kSetlistRecordBytes, kSetlistBankCode);
    std::vector<PCGObjectAddress> played;
    played.reserve(kSlotCount);
    for (std::uint32_t setlist = 0; setlist < kSetlistCount; ++setlist) {
        throwIfCancelled();
        const std::uint64_t record = setlists.recordOffset(setlist);
        for (std::uint32_t slot = 0; slot < kSlotsPerSetlist; ++slot) {
            const Control bytes = control(data, record + slotOffsetInSetlist(slot));
            if (!PCGSlotControl::isValid(bytes)) {
                throw PCGSetListError::invalidSlot(static_cast<int>(setlist), static_cast<int>(slot));
            }
            const int kind = bytes[0] & SlotControl::kKindMask;
            if (kind != SlotControl::kSongKind) {
                const PCGObjectKind object =
                    kind == SlotControl::kCombiKind ? PCGObjectKind::combi : PCGObjectKind::program;
                played.push_back({object, bytes[1] & SlotControl::kBankIDMask, bytes[2]});
            }
        }
    }
    return played;
}

void validate(const PCGChunk& root, ByteView data) {
    const ValidatedPCGReads* reads = PCGReadScope::current();
    if (reads != nullptr && reads->lookup(root, data) != nullptr) {
        return;
    }
    walkSlots<Summaries::none>(data, checkedLayout(root, data), [](auto&&) {});
}

bool allSlots(const PCGChunk& root, ByteView data, const std::function<bool(const PCGSlotSummary&)>& test) {
    if (const ValidatedPCGReads* reads = PCGReadScope::current()) {
        if (const auto remembered = reads->lookup(root, data)) {
            return std::all_of(remembered->begin(), remembered->end(), test);
        }
    }
    bool all = true;
    PCGSlotSummary slot; // filled again for every slot
    walkSlots<Summaries::made>(data, checkedLayout(root, data), [&](auto&& fill) {
        fill(slot);
        all = all && test(slot);
    });
    return all;
}

std::vector<PCGSlotSummary> read(const std::filesystem::path& path) {
    return namingFile(path, [&] {
        const PCGFile file = PCGChunkReader::read(path);
        return read(file.root, file.data);
    });
}

void validate(const std::filesystem::path& path) {
    namingFile(path, [&] {
        const PCGFile file = PCGChunkReader::read(path);
        validate(file.root, file.data);
    });
}

} // namespace PCGSetListReader

} // namespace tessaro
