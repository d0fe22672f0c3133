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
// bank a slot can name replaces a map. Banks of more records than a slot can address are refused.
constexpr std::size_t kBankIDs = 32;
constexpr std::uint32_t kMaximumIndexedRecords = 256;

// How many slots ahead the walk asks for the record of the object a slot plays.
constexpr std::uint32_t kSlotsAhead = 4;

using Control = std::array<std::uint8_t, kSlotControlBytes>;

// One set-list record and its entry in the name directory, each checked once to lie inside the file.
struct SetlistRecord {
    std::uint32_t setlist;
    std::uint64_t offset; // of the record in the file
    ByteView bytes;       // kSetlistRecordBytes
    ByteView entry;       // kDirectoryRecordBytes

    ByteView slot(std::uint32_t slot) const {
        return bytes.subspan(slotOffsetInSetlist(slot), kSlotRecordBytes);
    }
};

Control control(ByteView slotRecord) {
    const ByteView bytes = slotRecord.subspan(kSlotControlOffset, kSlotControlBytes);
    Control result;
    std::copy(bytes.begin(), bytes.end(), result.begin());
    return result;
}

PCGObjectKind objectKind(const Control& bytes) {
    return (bytes[0] & SlotControl::kKindMask) == SlotControl::kCombiKind ? PCGObjectKind::combi
                                                                          : PCGObjectKind::program;
}

bool playsSong(const Control& bytes) {
    return (bytes[0] & SlotControl::kKindMask) == SlotControl::kSongKind;
}

// Every program and combi bank of the file by kind and bank id; a record is found from its bank's header.
// Names are decoded only for the objects that slots refer to, and each of those once: a full bank's 16,384
// slots play a few thousand objects, most of them many times.
class ObjectIndex {
public:
    // False when the file holds a bank of this kind and id already: the two would share every index.
    bool insert(PCGObjectKind kind, int bankID, const PCGBankHeader& header) {
        Bank& bank = banks_[key(kind, bankID)];
        if (bank.present) {
            return false;
        }
        bank = {header, records_, true};
        records_ += header.count;
        return true;
    }

    // Sets `target` to the name of the object, or to absent when the file holds none at that address.
    void assignName(ByteView data, PCGObjectKind kind, int bankID, int index,
                    std::optional<std::string>& target) const {
        const Bank& bank = banks_[key(kind, bankID)];
        const auto record = static_cast<std::uint32_t>(index);
        if (!bank.holds(record)) {
            target.reset();
            return;
        }
        // Sized once per file, on the first name asked for: a validation alone asks for none.
        if (decodedAt_.empty()) {
            decodedAt_.assign(records_, kNotDecoded);
        }
        std::uint32_t& decoded = decodedAt_[bank.firstRecord + record];
        if (decoded == kNotDecoded) {
            decoded = static_cast<std::uint32_t>(names_.size());
            names_.push_back(Latin1::decodeName(slice(data, bank.header.recordOffset(record), kNameBytes)));
        }
        target = names_[decoded];
    }

    // The file offset of the record of the object the control bytes `bytes` name, absent for a song, an
    // address the file holds nothing at and an object whose name was decoded already.
    std::optional<std::uint64_t> undecodedRecord(const Control& bytes) const {
        if (playsSong(bytes)) {
            return std::nullopt;
        }
        const Bank& bank = banks_[key(objectKind(bytes), bytes[1] & SlotControl::kBankIDMask)];
        const std::uint32_t record = bytes[2];
        if (!bank.holds(record) ||
            (!decodedAt_.empty() && decodedAt_[bank.firstRecord + record] != kNotDecoded)) {
            return std::nullopt;
        }
        return bank.header.recordOffset(record);
    }

private:
    static constexpr std::uint32_t kNotDecoded = UINT32_MAX;

    struct Bank {
        PCGBankHeader header;
        std::uint32_t firstRecord = 0; // where the bank's records begin in decodedAt_
        bool present = false;

        bool holds(std::uint32_t record) const noexcept { return present && record < header.count; }
    };

    // Bank ids 0–31 of each kind: every bank a slot can name.
    static std::size_t key(PCGObjectKind kind, int bankID) {
        const std::size_t kindPart = kind == PCGObjectKind::combi ? 1 : 0;
        return kindPart * kBankIDs + static_cast<std::size_t>(bankID);
    }

    std::array<Bank, 2 * kBankIDs> banks_{};
    std::uint32_t records_ = 0; // of every bank held
    // The names decoded so far, and where each record's name lies among them.
    mutable std::vector<std::uint32_t> decodedAt_;
    mutable std::vector<std::string> names_;
};

// Compares the checksum of every checksummed chunk in pre-order and refuses the first that is wrong. The
// sum of the chunk `setlists` points to, when one is given, is taken by `setlistsSum`.
template <typename SetlistsSum>
void verifyChecksums(const PCGChunk& chunk, ByteView data, const PCGChunk* setlists,
                     SetlistsSum& setlistsSum) {
    if (PCGByteChecksum::isChecksummed(chunk.tag)) {
        // A tree that does not belong to these bytes is refused rather than read past the buffer.
        if (!fits(data.size(), chunk.payloadOffset(), chunk.payloadBytes)) {
            throw PCGSetListError::unsupportedLayout();
        }
        const std::uint8_t sum =
            &chunk == setlists ? setlistsSum() : PCGByteChecksum::payloadSum(chunk, data);
        if (sum != chunk.headerBytes[3]) {
            throw PCGSetListError::checksumMismatch(chunk.tag);
        }
    }
    for (const PCGChunk& child : chunk.children) {
        verifyChecksums(child, data, setlists, setlistsSum);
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
        if (!index.insert(kind, *bankID, *bank)) {
            throw PCGSetListError::duplicateObject();
        }
    }
}

struct SoleBank {
    const PCGChunk* chunk;
    PCGBankHeader header;
};

// The one chunk of `tag` in the whole tree, with 128 records of `recordBytes` and bank code `code`.
SoleBank soleBank(const PCGChunk& root, ByteView data, std::string_view tag, std::uint32_t recordBytes,
                  std::uint32_t code) {
    const std::vector<const PCGChunk*> chunks = root.descendants(tag);
    if (chunks.size() != 1) {
        throw PCGSetListError::bankMissing(std::string(tag));
    }
    const std::optional<PCGBankHeader> bank = PCGBankHeader::read(*chunks.front(), data);
    if (!bank || bank->count != kSetlistCount || bank->recordBytes != recordBytes || bank->code != code) {
        throw PCGSetListError::invalidBank(std::string(tag));
    }
    return {chunks.front(), *bank};
}

int transposeField(const PCGSlotControl::Bytes6& bytes) {
    return (bytes[1] >> SlotControl::kTransposeBitsShift) << SlotControl::kTransposeLowBits |
           bytes[5] >> SlotControl::kTransposeBitsShift;
}

void assignReference(const Control& bytes, const ObjectIndex& index, ByteView data,
                     std::optional<PCGObjectReference>& target) {
    if (playsSong(bytes)) {
        target.reset();
        return;
    }
    PCGObjectReference& result = target ? *target : target.emplace();
    result.kind = objectKind(bytes);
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

// The set-list bank, its name directory and the index of the objects slots may name, once their headers
// passed: every program and combi bank, the one set-list bank and the one name directory of fixed shapes.
struct CheckedLayout {
    SoleBank setlists;
    PCGBankHeader directory;
    ObjectIndex index;

    SetlistRecord record(ByteView data, std::uint32_t setlist) const {
        const std::uint64_t offset = setlists.header.recordOffset(setlist);
        return {setlist, offset, slice(data, offset, kSetlistRecordBytes),
                slice(data, directory.recordOffset(setlist), kDirectoryRecordBytes)};
    }
};

CheckedLayout headerLayout(const PCGChunk& root, ByteView data) {
    ObjectIndex index;
    for (std::string_view tag : {"PBK1", "MBK1", "CBK1"}) {
        indexBanks(root, data, tag, index);
    }
    const SoleBank setlists = soleBank(root, data, "SBK1", kSetlistRecordBytes, kSetlistBankCode);
    const SoleBank directory = soleBank(root, data, "SDB1", kDirectoryRecordBytes, kDirectoryBankCode);
    return {setlists, directory.header, std::move(index)};
}

// Every field of `summary` is set, so a summary may be filled in place or filled again for the next slot.
void fillSummary(PCGSlotSummary& summary, ByteView data, const ObjectIndex& index,
                 const SetlistRecord& record, const std::string& setlistName, std::uint32_t slot,
                 const Control& bytes) {
    const ByteView slotRecord = record.slot(slot);
    summary.setlist = static_cast<int>(record.setlist);
    summary.setlistName = setlistName;
    summary.slot = static_cast<int>(slot);
    summary.name = Latin1::decodeName(slotRecord.subspan(kSlotNameOffset, kNameBytes));
    summary.comment = Latin1::decodeField(slotRecord.subspan(kSlotCommentOffset, kSlotCommentBytes));
    summary.offset = record.offset + slotOffsetInSetlist(slot);
    assignReference(bytes, index, data, summary.reference);
    summary.settings = PCGSlotControl::settings(bytes);
    assignHex(bytes, summary.rawControlHex);
}

// Whether the directory entry mirrors every name of its set list byte for byte.
bool mirrors(const SetlistRecord& record) {
    const auto same = [](ByteView a, ByteView b) {
        return std::equal(a.begin(), a.begin() + kNameBytes, b.begin());
    };
    if (!same(record.entry.subspan(kDirectorySetlistNameOffset), record.bytes.subspan(kSetlistNameOffset))) {
        return false;
    }
    for (std::uint32_t slot = 0; slot < kSlotsPerSetlist; ++slot) {
        if (!same(record.entry.subspan(directorySlotNameOffset(slot)), record.slot(slot))) {
            return false;
        }
    }
    return true;
}

// What the pass over the set lists found wrong. It is kept until every checksum of the file has been
// compared, and then the first in the validation's order is refused: a wrong checksum anywhere, then the
// first set list whose names the directory does not mirror, then the first slot of invalid control bytes.
struct SlotFaults {
    std::optional<std::uint32_t> mirror;                         // set list
    std::optional<std::pair<std::uint32_t, std::uint32_t>> slot; // set list, slot

    bool any() const noexcept { return mirror || slot; }

    void refuseFirst() const {
        if (mirror) {
            throw PCGSetListError::nameMirror(static_cast<int>(*mirror));
        }
        if (slot) {
            throw PCGSetListError::invalidSlot(static_cast<int>(slot->first), static_cast<int>(slot->second));
        }
    }
};

// With `Summaries::made` each slot is handed to `take` as a filler of its summary, one at a time, so the
// summary is made where it is kept.
enum class Summaries { none, made };

// Hands the slots of one set list to `take`. The records of the objects they play lie far apart in the file
// and each waited on memory in its turn, so the record a few slots on is asked for ahead of its turn (in the
// loop itself: a call whose only effect is a prefetch is one the compiler may drop).
template <typename Take>
void takeSlots(ByteView data, const ObjectIndex& index, const SetlistRecord& record, Take& take) {
    const std::string setlistName = Latin1::decodeName(record.bytes.subspan(kSetlistNameOffset, kNameBytes));
    for (std::uint32_t ahead = 0; ahead < kSlotsPerSetlist + kSlotsAhead; ++ahead) {
        if (ahead < kSlotsPerSetlist) {
            if (const std::optional<std::uint64_t> offset =
                    index.undecodedRecord(control(record.slot(ahead)))) {
                __builtin_prefetch(data.data() + *offset);
            }
        }
        if (ahead >= kSlotsAhead) {
            const std::uint32_t slot = ahead - kSlotsAhead;
            const Control bytes = control(record.slot(slot));
            take([&](PCGSlotSummary& summary) {
                fillSummary(summary, data, index, record, setlistName, slot, bytes);
            });
        }
    }
}

// The set-list bank's checksum, taken set list by set list, and with each set list, while its 69 KB are in
// the cache, the mirror of its names, its slots' control bytes and their summaries: the checksum alone reads
// the whole bank, and each later pass over 16,384 slot records 542 bytes apart waited on memory again.
// (Taking each slot's work right after its own 542 bytes were summed was slower: the sum then runs in
// pieces too short for it.) Summaries are made only while nothing was found wrong.
template <Summaries made, typename Take>
std::uint8_t setlistsSum(ByteView data, const CheckedLayout& layout, SlotFaults& faults, Take& take) {
    const PCGBankHeader& setlists = layout.setlists.header;
    auto sum = PCGByteChecksum::sum(data, layout.setlists.chunk->payloadOffset(), setlists.firstRecordOffset);
    for (std::uint32_t setlist = 0; setlist < kSetlistCount; ++setlist) {
        throwIfCancelled();
        const SetlistRecord record = layout.record(data, setlist);
        sum = static_cast<std::uint8_t>(sum + PCGByteChecksum::sum(record.bytes, 0, record.bytes.size()));
        // A mirror fault outranks every slot fault, so the mirror is checked in every set list until one
        // fails, and the control bytes until the first slot fails.
        if (!faults.mirror && !mirrors(record)) {
            faults.mirror = setlist;
        }
        for (std::uint32_t slot = 0; slot < kSlotsPerSetlist && !faults.any(); ++slot) {
            if (!PCGSlotControl::isValid(control(record.slot(slot)))) {
                faults.slot.emplace(setlist, slot);
            }
        }
        if (made == Summaries::made && !faults.any()) {
            takeSlots(data, layout.index, record, take);
        }
    }
    return sum;
}

// The full validation, in its order: every checksum, the bank headers, the name mirror and the slots'
// control bytes. With `Summaries::made` every slot is handed to `take` as described at setlistsSum.
template <Summaries made, typename Take>
void validated(const PCGChunk& root, ByteView data, Take&& take) {
    std::optional<CheckedLayout> layout;
    try {
        layout.emplace(headerLayout(root, data));
    } catch (const PCGSetListError&) {
        // The headers are read before the checksums are compared, but a wrong checksum is the first finding.
        auto unused = [] { return std::uint8_t{0}; };
        verifyChecksums(root, data, nullptr, unused);
        throw;
    }
    SlotFaults faults;
    auto sum = [&] { return setlistsSum<made>(data, *layout, faults, take); };
    verifyChecksums(root, data, layout->setlists.chunk, sum);
    faults.refuseFirst();
}

// Every slot handed to `take` as at setlistsSum, for a file that passed the validation.
template <typename Take>
void takeValidatedSlots(const PCGChunk& root, ByteView data, Take&& take) {
    const CheckedLayout layout = headerLayout(root, data);
    for (std::uint32_t setlist = 0; setlist < kSetlistCount; ++setlist) {
        throwIfCancelled();
        takeSlots(data, layout.index, layout.record(data, setlist), take);
    }
}

std::vector<PCGSlotSummary> materialised(const PCGChunk& root, ByteView data) {
    std::vector<PCGSlotSummary> slots;
    slots.reserve(kSlotCount);
    validated<Summaries::made>(root, data, [&](auto&& fill) { fill(slots.emplace_back()); });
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
    const PCGBankHeader setlists = soleBank(root, data, "SBK1", kSetlistRecordBytes, kSetlistBankCode).header;
    std::vector<PCGObjectAddress> played;
    played.reserve(kSlotCount);
    for (std::uint32_t setlist = 0; setlist < kSetlistCount; ++setlist) {
        throwIfCancelled();
        const ByteView record = slice(data, setlists.recordOffset(setlist), kSetlistRecordBytes);
        for (std::uint32_t slot = 0; slot < kSlotsPerSetlist; ++slot) {
            const Control bytes = control(record.subspan(slotOffsetInSetlist(slot), kSlotRecordBytes));
            if (!PCGSlotControl::isValid(bytes)) {
                throw PCGSetListError::invalidSlot(static_cast<int>(setlist), static_cast<int>(slot));
            }
            if (!playsSong(bytes)) {
                played.push_back({objectKind(bytes), bytes[1] & SlotControl::kBankIDMask, bytes[2]});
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
    validated<Summaries::none>(root, data, [](auto&&) {});
}

bool allSlots(const PCGChunk& root, ByteView data, const std::function<bool(const PCGSlotSummary&)>& test) {
    if (const ValidatedPCGReads* reads = PCGReadScope::current()) {
        if (const auto remembered = reads->lookup(root, data)) {
            return std::all_of(remembered->begin(), remembered->end(), test);
        }
    }
    validated<Summaries::none>(root, data, [](auto&&) {});
    // The test sees summaries of a file that passed only, as it would see a memoised read.
    bool all = true;
    PCGSlotSummary slot; // filled again for every slot
    takeValidatedSlots(root, data, [&](auto&& fill) {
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
