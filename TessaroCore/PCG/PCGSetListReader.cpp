#include "PCG/PCGSetListReader.h"

#include "PCG/PCGChunkReader.h"
#include "PCG/PCGSetListLayout.h"
#include "PCG/ValidatedPCGReads.h"
#include "Support/Cancellation.h"
#include "Support/Latin1.h"
#include "Support/ParallelWork.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>

namespace tessaro {

namespace {

using namespace PCGSetListLayout;

// A slot names its object with five bits of bank id and one byte of index, so a flat table over every
// bank a slot can name replaces a map. Banks of more records than a slot can address are refused.
constexpr std::size_t kBankIDs = 32;
constexpr std::uint32_t kMaximumIndexedRecords = 256;

// The set lists are checked and decoded in groups of this many, each group one piece of parallel work: 16
// pieces of about half a megabyte keep up to four threads busy to the end.
constexpr std::uint32_t kSetlistsPerGroup = 8;
static_assert(kSetlistCount % kSetlistsPerGroup == 0);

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

// Every program and combi bank of the file by kind and bank id, with the names of their records once
// sumAndDecodeNames has run for each bank: the names are taken while a bank's bytes pass by for its checksum,
// instead of one cache miss for every record a slot plays.
class ObjectIndex {
public:
    struct Bank {
        PCGBankHeader header;
        std::uint32_t firstRecord = 0; // where the bank's records begin among the names
        bool present = false;

        bool holds(std::uint32_t record) const noexcept { return present && record < header.count; }
    };

    // False when the file holds a bank of this kind and id already: the two would share every index.
    bool insert(PCGObjectKind kind, int bankID, const PCGBankHeader& header, const PCGChunk& chunk) {
        Bank& bank = banks_[key(kind, bankID)];
        if (bank.present) {
            return false;
        }
        bank = {header, records_, true};
        chunks_.push_back({&chunk, key(kind, bankID)});
        records_ += header.count;
        return true;
    }

    // Makes room for every record's name; after it, sumAndDecodeNames fills the names of one bank, and the
    // banks may be filled on several threads at once.
    void prepareNames() {
        names_ = std::make_shared<RecordNames>();
        names_->characters = std::make_unique_for_overwrite<char[]>(std::size_t{records_} * kNameRoom);
        names_->names.resize(records_);
    }

    // The bank that `chunk` is, or null when it is none of the indexed banks.
    const Bank* bankOf(const PCGChunk& chunk) const {
        for (const auto& [indexed, bank] : chunks_) {
            if (indexed == &chunk) {
                return &banks_[bank];
            }
        }
        return nullptr;
    }

    // The checksum of the bank's payload from `payloadOffset` on, taken record by record, with each
    // record's name decoded while its bytes are at hand.
    std::uint8_t sumAndDecodeNames(ByteView data, const Bank& bank, std::uint64_t payloadOffset) {
        auto sum = PCGByteChecksum::sum(data, payloadOffset, bank.header.firstRecordOffset);
        for (std::uint32_t record = 0; record < bank.header.count; ++record) {
            const std::uint64_t offset = bank.header.recordOffset(record);
            sum = static_cast<std::uint8_t>(
                sum + PCGByteChecksum::sum(data, offset, offset + bank.header.recordBytes));
            decodeName(bank.firstRecord + record, slice(data, offset, kNameBytes));
        }
        return sum;
    }

    // What keeps the names: every set list's keeper holds it, so a summary's borrowed names stay valid.
    std::shared_ptr<const void> names() const { return names_; }

    // Sets `target` to the name of the object, borrowed from the names that names() keeps, or to absent
    // when the file holds none at that address. Returns the object's name field as the file holds it (its
    // kNameBytes bytes), or null when it is absent.
    const std::uint8_t* assignName(PCGObjectKind kind, int bankID, int index,
                                   std::optional<SharedText>& target) const {
        const std::optional<std::size_t> position =
            namePosition(kind, bankID, static_cast<std::uint32_t>(index));
        if (!position) {
            target.reset();
            return nullptr;
        }
        target.emplace(SharedText::borrowed(names_->names[*position]));
        return reinterpret_cast<const std::uint8_t*>(room(*position));
    }

    // Asks for the name of the object that the slot of these control bytes plays, so that it is at hand when
    // the slot's summary is made a few slots later: the names lie all over their table, written on whichever
    // thread summed their bank. Always in line: a call of its own is taken for one without effects (the
    // compiler sees no memory touched by a prefetch) and dropped.
    [[gnu::always_inline]] void prefetchName(const Control& bytes) const {
        if (playsSong(bytes)) {
            return;
        }
        const std::optional<std::size_t> position =
            namePosition(objectKind(bytes), bytes[1] & SlotControl::kBankIDMask, bytes[2]);
        if (!position) {
            return;
        }
        const char* const named = room(*position);
        __builtin_prefetch(names_->names.data() + *position);
        __builtin_prefetch(named);
        __builtin_prefetch(named + kNameRoom - 1);
    }

    // The names of one bank's records, for a bank whose checksum is taken otherwise.
    void decodeNames(ByteView data, const Bank& bank) {
        for (std::uint32_t record = 0; record < bank.header.count; ++record) {
            decodeName(bank.firstRecord + record, slice(data, bank.header.recordOffset(record), kNameBytes));
        }
    }

    // Every name decoded at once, for a walk over the slots of a file that was validated without them.
    void decodeAllNames(ByteView data) {
        prepareNames();
        for (const auto& [chunk, key] : chunks_) {
            decodeNames(data, banks_[key]);
        }
    }

private:
    // Room for the name field as the file holds it, then for the longest text of it: a Latin-1 character
    // takes up to two bytes in UTF-8.
    static constexpr std::size_t kNameRoom = kNameBytes + 2 * kNameBytes;

    // Every record's name, each written into its own room of one buffer: one allocation for all of them.
    struct RecordNames {
        std::unique_ptr<char[]> characters; // kNameRoom for each record: its field, then its text
        std::vector<std::string_view> names;
    };

    // Where the name of the object of bank `bankID` and record `record` is kept, or none when the file holds
    // no such object.
    [[gnu::always_inline]] std::optional<std::size_t> namePosition(PCGObjectKind kind, int bankID,
                                                                   std::uint32_t record) const {
        const Bank& bank = banks_[key(kind, bankID)];
        if (!bank.holds(record)) {
            return std::nullopt;
        }
        return std::size_t{bank.firstRecord} + record;
    }

    // The room of the name at `position`: its field, then its text.
    [[gnu::always_inline]] char* room(std::size_t position) const {
        return names_->characters.get() + position * kNameRoom;
    }

    void decodeName(std::uint32_t position, ByteView field) {
        char* const kept = room(position);
        std::memcpy(kept, field.data(), kNameBytes);
        char* const text = kept + kNameBytes;
        names_->names[position] = std::string_view(text, Latin1::decodeNameTo(field, text));
    }

    // Bank ids 0–31 of each kind: every bank a slot can name.
    static std::size_t key(PCGObjectKind kind, int bankID) {
        const std::size_t kindPart = kind == PCGObjectKind::combi ? 1 : 0;
        return kindPart * kBankIDs + static_cast<std::size_t>(bankID);
    }

    std::array<Bank, 2 * kBankIDs> banks_{};
    std::vector<std::pair<const PCGChunk*, std::size_t>> chunks_; // each bank's chunk and key, as found
    std::uint32_t records_ = 0;                                   // of every bank held
    std::shared_ptr<RecordNames> names_;                          // by bank, then record
};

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
        if (!index.insert(kind, *bankID, *bank, *chunk)) {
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

// Returns the name field of the object the slot plays, as assignName does.
const std::uint8_t* assignReference(const Control& bytes, const ObjectIndex& index,
                                    std::optional<PCGObjectReference>& target) {
    if (playsSong(bytes)) {
        target.reset();
        return nullptr;
    }
    PCGObjectReference& result = target ? *target : target.emplace();
    result.kind = objectKind(bytes);
    result.bankID = bytes[1] & SlotControl::kBankIDMask;
    result.index = bytes[2];
    return index.assignName(result.kind, result.bankID, result.index, result.objectName);
}

// Whether two name fields hold the same bytes. A name field is three words: compared as such, in line,
// instead of a library call for each of the 16,512 names of a bank.
bool sameField(ByteView field, const std::uint8_t* other) {
    static_assert(kNameBytes % sizeof(std::uint64_t) == 0);
    std::uint64_t differ = 0;
    for (std::size_t at = 0; at < kNameBytes; at += sizeof(std::uint64_t)) {
        std::uint64_t x;
        std::uint64_t y;
        std::memcpy(&x, field.data() + at, sizeof x);
        std::memcpy(&y, other + at, sizeof y);
        differ |= x ^ y;
    }
    return differ == 0;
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

// The texts of one set list's summaries. The texts that they share with nothing else (the set list's name,
// the names players gave to slots and the comments) are written into the blocks of one store: a few
// allocations for the set list instead of one for each text. Every text of a summary, the names of the
// sounds its slot plays included, is borrowed from one keeper of the store and the names, so that a
// summary counts one reference where it would count one for each of its three or four texts. An empty text
// holds nothing, so empty names and comments are one text.
class SetlistTexts {
public:
    explicit SetlistTexts(std::shared_ptr<const void> names)
        : keeper_(std::make_shared<const Kept>(Kept{store_.keeper(), std::move(names)})) {}

    SharedText name(ByteView field) { return kept(field, Latin1::decodeNameTo); }
    SharedText field(ByteView field) { return kept(field, Latin1::decodeFieldTo); }
    const SharedTextKeeper& keeper() const noexcept { return keeper_; }

private:
    struct Kept {
        std::shared_ptr<const void> blocks;
        std::shared_ptr<const void> names;
    };

    // The text `decode` writes of `field`, in room for its longest form. Most comments are empty: a field
    // that ends at its first byte asks the store for no room.
    SharedText kept(ByteView field, std::size_t (*decode)(ByteView, char*)) {
        if (field.empty() || field.front() == 0) {
            return {};
        }
        return store_.lend(2 * field.size(), [&](char* out) { return decode(field, out); });
    }

    SharedTextStore store_;
    SharedTextKeeper keeper_;
};

// Every field of `summary` is set, so a summary may be filled in place or filled again for the next slot.
void fillSummary(PCGSlotSummary& summary, const ObjectIndex& index, const SetlistRecord& record,
                 const SharedText& setlistName, SetlistTexts& texts, std::uint32_t slot,
                 const Control& bytes) {
    const ByteView slotRecord = record.slot(slot);
    summary.setlist = static_cast<int>(record.setlist);
    summary.setlistName = setlistName;
    summary.slot = static_cast<int>(slot);
    summary.comment = texts.field(slotRecord.subspan(kSlotCommentOffset, kSlotCommentBytes));
    summary.offset = record.offset + slotOffsetInSetlist(slot);
    const std::uint8_t* const playedField = assignReference(bytes, index, summary.reference);
    // A slot is named after the sound it plays unless the player renamed it: the name is then the sound's.
    // Fields alike byte for byte have one name, so most slots need not compare texts.
    const ByteView name = slotRecord.subspan(kSlotNameOffset, kNameBytes);
    if (playedField != nullptr &&
        (sameField(name, playedField) || Latin1::nameEquals(name, *summary.reference->objectName))) {
        summary.name = *summary.reference->objectName;
    } else {
        summary.name = texts.name(name);
    }
    summary.settings = PCGSlotControl::settings(bytes);
    assignHex(bytes, summary.rawControlHex);
    summary.texts = texts.keeper();
}

// Whether the directory entry mirrors every name of its set list byte for byte.
bool mirrors(const SetlistRecord& record) {
    const auto same = [](ByteView a, ByteView b) { return sameField(a, b.data()); };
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

// Hands the slots of one set list to `take`, each as a filler of its summary, so the summary is made where
// it is kept.
template <typename Take>
void takeSlots(const ObjectIndex& index, const std::shared_ptr<const void>& names,
               const SetlistRecord& record, Take& take) {
    SetlistTexts texts(names);
    const SharedText setlistName = texts.name(record.bytes.subspan(kSetlistNameOffset, kNameBytes));
    constexpr std::uint32_t kSlotsAhead = 4;
    for (std::uint32_t slot = 0; slot < kSlotsAhead; ++slot) {
        index.prefetchName(control(record.slot(slot)));
    }
    for (std::uint32_t slot = 0; slot < kSlotsPerSetlist; ++slot) {
        if (slot + kSlotsAhead < kSlotsPerSetlist) {
            index.prefetchName(control(record.slot(slot + kSlotsAhead)));
        }
        const Control bytes = control(record.slot(slot));
        take([&](PCGSlotSummary& summary) {
            fillSummary(summary, index, record, setlistName, texts, slot, bytes);
        });
    }
}

// What the pass over one set list found: its share of the bank's checksum, whether the directory mirrors
// its names, and its first slot of invalid control bytes.
struct SetlistFindings {
    std::uint8_t sum = 0;
    bool mirrored = true;
    std::optional<std::uint32_t> invalidSlot;

    bool clean() const noexcept { return mirrored && !invalidSlot; }
};

// The first fault in the validation's order, once every checksum of the file has been compared: a set list
// whose names the directory does not mirror (the lowest), then the first slot of invalid control bytes.
void refuseFirstFault(const std::array<SetlistFindings, kSetlistCount>& findings) {
    for (std::uint32_t setlist = 0; setlist < kSetlistCount; ++setlist) {
        if (!findings[setlist].mirrored) {
            throw PCGSetListError::nameMirror(static_cast<int>(setlist));
        }
    }
    for (std::uint32_t setlist = 0; setlist < kSetlistCount; ++setlist) {
        if (const std::optional<std::uint32_t> slot = findings[setlist].invalidSlot) {
            throw PCGSetListError::invalidSlot(static_cast<int>(setlist), static_cast<int>(*slot));
        }
    }
}

// The checksummed chunks of the tree in pre-order, the order in which a wrong checksum is refused.
void collectChecksummed(const PCGChunk& chunk, std::vector<const PCGChunk*>& chunks) {
    if (PCGByteChecksum::isChecksummed(chunk.tag)) {
        chunks.push_back(&chunk);
    }
    for (const PCGChunk& child : chunk.children) {
        collectChecksummed(child, chunks);
    }
}

// Compares the checksum of every checksummed chunk in pre-order and refuses the first that is wrong, or
// that lies outside the bytes (a tree that does not belong to them is refused rather than read past the
// buffer). `sumOf` gives the sum of a chunk that fits.
template <typename SumOf>
void refuseFirstChecksum(const std::vector<const PCGChunk*>& chunks, ByteView data, SumOf&& sumOf) {
    for (std::size_t position = 0; position < chunks.size(); ++position) {
        const PCGChunk& chunk = *chunks[position];
        if (!fits(data.size(), chunk.payloadOffset(), chunk.payloadBytes)) {
            throw PCGSetListError::unsupportedLayout();
        }
        if (sumOf(position) != chunk.headerBytes[3]) {
            throw PCGSetListError::checksumMismatch(chunk.tag);
        }
    }
}

// With `Summaries::made` every slot's summary is made into `slots`, which then holds kSlotCount of them.
enum class Summaries { none, made };

// The full validation, in its order: every checksum, the bank headers, the name mirror and the slots'
// control bytes. The work is shared out over the threads of forEachInParallel in two rounds: first every
// checksummed chunk but the set lists (decoding the names of program and combi records while their bytes
// pass by, when summaries are made), then the set lists in groups, each group summed, checked and, while
// it holds no fault, decoded. Only then are the findings judged, in the validation's order, so a file is
// refused for the same fault however the work was shared out; summaries of a refused file are dropped.
//
// Block sums made of `data` as it was read (null when there are none) answer every checksum: no pass over
// the bytes is needed then for the sums, and the names of program and combi records are decoded alone.
template <Summaries made>
void validated(const PCGChunk& root, ByteView data, std::vector<PCGSlotSummary>* slots,
               const PCGBlockSums* blockSums) {
    std::vector<const PCGChunk*> chunks;
    collectChecksummed(root, chunks);
    const PCGBlockSums* const table =
        blockSums != nullptr && blockSums->describes(data) ? blockSums : nullptr;
    const auto payloadSum = [&](const PCGChunk& chunk) {
        return table != nullptr ? table->sum(data, chunk.payloadOffset(), chunk.end())
                                : PCGByteChecksum::payloadSum(chunk, data);
    };
    std::optional<CheckedLayout> layout;
    try {
        layout.emplace(headerLayout(root, data));
    } catch (const PCGSetListError&) {
        // The headers are read before the checksums are compared, but a wrong checksum is the first finding.
        refuseFirstChecksum(chunks, data,
                            [&](std::size_t position) { return payloadSum(*chunks[position]); });
        throw;
    }
    const PCGChunk* const setlists = layout->setlists.chunk;
    ObjectIndex& index = layout->index;
    if (made == Summaries::made) {
        index.prepareNames();
    }
    std::vector<std::uint8_t> sums(chunks.size(), 0);
    const auto sumChunk = [&](std::size_t position) {
        const PCGChunk& chunk = *chunks[position];
        if (!fits(data.size(), chunk.payloadOffset(), chunk.payloadBytes)) {
            return;
        }
        throwIfCancelled();
        const ObjectIndex::Bank* bank = made == Summaries::made ? index.bankOf(chunk) : nullptr;
        if (table != nullptr || bank == nullptr) {
            sums[position] = payloadSum(chunk);
            if (bank != nullptr) {
                index.decodeNames(data, *bank);
            }
        } else {
            sums[position] = index.sumAndDecodeNames(data, *bank, chunk.payloadOffset());
        }
    };

    std::array<SetlistFindings, kSetlistCount> findings{};
    const auto checkGroup = [&](std::uint32_t group) {
        const std::shared_ptr<const void> names = made == Summaries::made ? index.names() : nullptr;
        for (std::uint32_t setlist = group * kSetlistsPerGroup; setlist < (group + 1) * kSetlistsPerGroup;
             ++setlist) {
            throwIfCancelled();
            const SetlistRecord record = layout->record(data, setlist);
            SetlistFindings& found = findings[setlist];
            if (table == nullptr) {
                found.sum = PCGByteChecksum::sum(record.bytes, 0, record.bytes.size());
            }
            found.mirrored = mirrors(record);
            for (std::uint32_t slot = 0; slot < kSlotsPerSetlist && !found.invalidSlot; ++slot) {
                if (!PCGSlotControl::isValid(control(record.slot(slot)))) {
                    found.invalidSlot = slot;
                }
            }
            if (made == Summaries::made && found.clean()) {
                auto summary =
                    slots->begin() + static_cast<std::ptrdiff_t>(std::size_t{setlist} * kSlotsPerSetlist);
                const auto last = summary + kSlotsPerSetlist;
                auto take = [&](auto&& fill) {
                    // The summaries were made empty in the first round and have left the cache since: the
                    // lines of one a few slots on are asked for now, so that filling it does not wait on
                    // reading back what it replaces.
                    constexpr std::ptrdiff_t kSummariesAhead = 4;
                    if (last - summary > kSummariesAhead) {
                        const auto* ahead = reinterpret_cast<const char*>(&*(summary + kSummariesAhead));
                        constexpr std::size_t kLineBytes = 64; // of the cache
                        for (std::size_t line = 0; line < sizeof(PCGSlotSummary); line += kLineBytes) {
                            __builtin_prefetch(ahead + line, 1);
                        }
                        __builtin_prefetch(ahead + sizeof(PCGSlotSummary) - 1, 1);
                    }
                    fill(*summary++);
                };
                takeSlots(index, names, record, take);
            }
        }
    };

    // The summaries need the names of the program and combi records and the empty summaries, so those
    // pieces come first; the set-list groups then share the rest with the other chunks, each group next to a
    // chunk, so that the threads sum the one while they decode the other instead of all waiting on memory at
    // once. All of it is one share-out: a group waits for the first pieces only if one is still running
    // elsewhere, where a second share-out made every thread wait for the slowest and then be woken again.
    std::vector<std::size_t> named;
    std::vector<std::size_t> others;
    for (std::size_t position = 0; position < chunks.size(); ++position) {
        if (chunks[position] != setlists) {
            const bool banked = made == Summaries::made && index.bankOf(*chunks[position]) != nullptr;
            (banked ? named : others).push_back(position);
        }
    }
    // The summaries are made in place, so they are all made empty first: a piece of its own, since clearing
    // some megabytes on one thread while the others waited took a fifteenth of the inspection. They are
    // copies of one empty summary: a summary made anew is zeroed whole before its fields are set, which took
    // three times as long.
    const std::size_t clearing = made == Summaries::made ? 1 : 0;
    const std::size_t first = clearing + named.size();
    std::atomic<std::size_t> firstDone{0};
    std::atomic<bool> firstFailed{false};
    const auto firstPiece = [&](std::size_t piece) {
        try {
            if (piece < clearing) {
                *slots = std::vector<PCGSlotSummary>(kSlotCount, PCGSlotSummary{});
            } else {
                sumChunk(named[piece - clearing]);
            }
        } catch (...) {
            // The failure is reported by forEachInParallel; the groups waiting for this piece give up.
            firstFailed.store(true, std::memory_order_relaxed);
            firstDone.fetch_add(1, std::memory_order_release);
            firstDone.notify_all();
            throw;
        }
        firstDone.fetch_add(1, std::memory_order_release);
        firstDone.notify_all();
    };
    // Every first piece was taken before any group, so those still running end without waiting for others.
    const auto group = [&](std::uint32_t number) {
        for (std::size_t done = firstDone.load(std::memory_order_acquire); done < first;
             done = firstDone.load(std::memory_order_acquire)) {
            firstDone.wait(done, std::memory_order_acquire);
        }
        if (!firstFailed.load(std::memory_order_relaxed)) {
            checkGroup(number);
        }
    };
    constexpr std::uint32_t kGroups = kSetlistCount / kSetlistsPerGroup;
    const std::size_t shared = std::min<std::size_t>(kGroups, others.size());
    forEachInParallel(first + kGroups + others.size(), [&](std::size_t piece) {
        if (piece < first) {
            firstPiece(piece);
            return;
        }
        piece -= first;
        // A chunk before each group: whoever ends the first pieces sums it while the last of them ends.
        if (piece < 2 * shared) {
            if (piece % 2 == 0) {
                sumChunk(others[piece / 2]);
            } else {
                group(static_cast<std::uint32_t>(piece / 2));
            }
        } else if (shared < kGroups) {
            group(static_cast<std::uint32_t>(piece - shared));
        } else {
            sumChunk(others[piece - kGroups]);
        }
    });

    refuseFirstChecksum(chunks, data, [&](std::size_t position) {
        if (chunks[position] != setlists) {
            return sums[position];
        }
        if (table != nullptr) {
            return payloadSum(*setlists);
        }
        auto sum =
            PCGByteChecksum::sum(data, setlists->payloadOffset(), layout->setlists.header.firstRecordOffset);
        for (const SetlistFindings& found : findings) {
            sum = static_cast<std::uint8_t>(sum + found.sum);
        }
        return sum;
    });
    refuseFirstFault(findings);
}

// Every slot handed to `take` as at takeSlots, for a file that passed the validation.
template <typename Take>
void takeValidatedSlots(const PCGChunk& root, ByteView data, Take&& take) {
    CheckedLayout layout = headerLayout(root, data);
    layout.index.decodeAllNames(data);
    const std::shared_ptr<const void> names = layout.index.names();
    for (std::uint32_t setlist = 0; setlist < kSetlistCount; ++setlist) {
        throwIfCancelled();
        takeSlots(layout.index, names, layout.record(data, setlist), take);
    }
}

std::vector<PCGSlotSummary> materialised(const PCGChunk& root, ByteView data, const PCGBlockSums* sums) {
    std::vector<PCGSlotSummary> slots;
    validated<Summaries::made>(root, data, &slots, sums);
    return slots;
}

// The summaries shared through the memo of a bound PCGReadScope, made and remembered when it has none.
std::shared_ptr<const std::vector<PCGSlotSummary>> sharedSlots(const PCGChunk& root, ByteView data,
                                                               const PCGBlockSums* sums) {
    ValidatedPCGReads* reads = PCGReadScope::current();
    if (reads != nullptr) {
        if (auto remembered = reads->lookup(root, data)) {
            return remembered;
        }
    }
    auto slots = std::make_shared<const std::vector<PCGSlotSummary>>(materialised(root, data, sums));
    if (reads != nullptr) {
        reads->insert(root, data, slots);
    }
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
    return read(root, data, nullptr);
}

std::vector<PCGSlotSummary> read(const PCGChunk& root, ByteView data, const PCGBlockSums* sums) {
    // Without a memo the summaries are the caller's alone: handed over, not copied out of a shared one.
    if (PCGReadScope::current() == nullptr) {
        return materialised(root, data, sums);
    }
    return *sharedSlots(root, data, sums);
}

std::shared_ptr<const std::vector<PCGSlotSummary>> readShared(const PCGChunk& root, ByteView data) {
    return sharedSlots(root, data, nullptr);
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
    validate(root, data, nullptr);
}

void validate(const PCGChunk& root, ByteView data, const PCGBlockSums* sums) {
    const ValidatedPCGReads* reads = PCGReadScope::current();
    if (reads != nullptr && reads->lookup(root, data) != nullptr) {
        return;
    }
    validated<Summaries::none>(root, data, nullptr, sums);
}

bool allSlots(const PCGChunk& root, ByteView data, const std::function<bool(const PCGSlotSummary&)>& test) {
    if (const ValidatedPCGReads* reads = PCGReadScope::current()) {
        if (const auto remembered = reads->lookup(root, data)) {
            return std::all_of(remembered->begin(), remembered->end(), test);
        }
    }
    validated<Summaries::none>(root, data, nullptr, nullptr);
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
