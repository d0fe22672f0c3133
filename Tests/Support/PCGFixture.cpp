/*
 * Builds PCG files for tests as a tree of chunks that can be edited record by record and then
 * turned into bytes. The setters find a bank by tag and code, take a span into its payload and
 * write there, so a bank must be added before its records are set. Chunk sizes and bank checksums
 * are worked out only when append serialises the tree, so edits need no upkeep; drum-pattern
 * leaves differ, as their sum is fixed when they are built. The ready-made fixtures further down
 * are put together from these same parts.
 */
#include "Tests/Support/PCGFixture.h"

#include "Support/Latin1.h"
#include "Tests/Support/PCGRecordFixture.h"
#include "Tests/Support/TemporaryDirectory.h"

#include <cstring>
#include <fmt/format.h>
#include <stdexcept>

namespace tessaro::test {

using namespace PCGLayout;

namespace {

constexpr std::array<std::uint8_t, kFileHeaderBytes> kFileHeader = {
    0x4B, 0x4F, 0x52, 0x47, 0x68, 0x00, 0x02, 0x02, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
// Chunks whose header byte 11 append fills with a sum of their payload. A tag that is not listed
// keeps the byte its `keptBytes` gives, which the drum-pattern leaves rely on.
constexpr std::array<std::string_view, 8> kChecksummedTags = {"SDB1", "SBK1", "PBK1", "MBK1",
                                                              "CBK1", "DBK1", "WBK1", "GLB1"};
// fullPresetSlotControl picks from this list by position, modulo 20, so a change to its order or
// length changes which program the preset slots play. Ids 6 to 16 are left out, as programCode has
// no code for them.
constexpr std::array<int, 20> kProgramBanks = {0,  1,  2,  3,  4,  5,  17, 18, 19, 20,
                                               21, 22, 23, 24, 25, 26, 27, 28, 29, 30};

// Writes the highest byte first: 0x20001 becomes 00 02 00 01. The four bytes must exist already,
// since `at` throws rather than growing the vector.
void putU32(Bytes& bytes, std::size_t offset, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        bytes.at(offset + i) = static_cast<std::uint8_t>(value >> (24 - 8 * i));
    }
}

std::uint32_t getU32(const Bytes& bytes, std::size_t offset) {
    return std::uint32_t{bytes.at(offset)} << 24 | std::uint32_t{bytes.at(offset + 1)} << 16 |
           std::uint32_t{bytes.at(offset + 2)} << 8 | bytes.at(offset + 3);
}

bool isChecksummed(std::string_view tag) {
    return std::find(kChecksummedTags.begin(), kChecksummedTags.end(), tag) != kChecksummedTags.end();
}

// Counts what follows the chunk's own header. For a container that is each child's header plus the
// child's size, found recursively; a payload set on a container is not counted, and append does
// not write it either.
std::size_t payloadSize(const FixtureChunk& chunk) {
    if (!chunk.container) {
        return chunk.payload.size();
    }
    std::size_t size = 0;
    for (const FixtureChunk& child : chunk.children) {
        size += kChunkHeaderBytes + payloadSize(child);
    }
    return size;
}

// Writes the chunk at the end of `out`, children included. The order matters: the body must be
// complete before the checksum is taken, and the sum replaces the last of the kept bytes.
// Positions are held as offsets from `start`, because growing `out` may move its storage.
void append(const FixtureChunk& chunk, Bytes& out) {
    const std::size_t start = out.size();
    out.insert(out.end(), chunk.tag.begin(), chunk.tag.end());
    // Zero-fills the rest of the header, so the size, kept bytes and checksum can be written into
    // place. The size goes to offset 4, so a tag must have four characters.
    out.resize(start + kChunkHeaderBytes);
    // An override changes only the number written, not the bytes that follow, which lets a test
    // state a size that disagrees with the content.
    putU32(out, start + 4, chunk.sizeOverride.value_or(static_cast<std::uint32_t>(payloadSize(chunk))));
    std::copy(chunk.keptBytes.begin(), chunk.keptBytes.end(),
              out.begin() + static_cast<std::ptrdiff_t>(start + 8));
    if (chunk.container) {
        for (const FixtureChunk& child : chunk.children) {
            append(child, out);
        }
    } else if (!chunk.payload.empty()) {
        // Copied with memcpy: the sanitised build turns the memmove of an insert into a byte-by-byte loop,
        // which makes the megabytes of every bank the slowest part of many tests.
        out.resize(out.size() + chunk.payload.size());
        std::memcpy(out.data() + out.size() - chunk.payload.size(), chunk.payload.data(),
                    chunk.payload.size());
    }
    if (isChecksummed(chunk.tag)) {
        // Summed over plain pointers: the sanitised build keeps the vector's iterator operators out of line,
        // one call per byte of every bank, a large part of the time that tests building full-size files
        // spend. The sum is kept in 32 bits, whose wrapping keeps the low byte right, and cut to a byte at
        // the end: cut at every byte, the loop was not vectorised and was the fixtures' largest cost.
        std::uint32_t sum = 0;
        const std::uint8_t* const end = out.data() + out.size();
        for (const std::uint8_t* byte = out.data() + start + kChunkHeaderBytes; byte != end; ++byte) {
            sum += *byte;
        }
        // The delta is added before the cut to one byte, so it wraps: a sum ending in 0xFF with a
        // delta of 1 is stored as 0x00, and a delta of 256 changes nothing.
        out[start + 11] = static_cast<std::uint8_t>(sum + chunk.checksumDelta);
    }
}

// Walks the tree depth first, a parent before its children, which is the order the chunks have in
// the file. `skip` is a reference so that one count runs through all branches.
FixtureChunk* findIn(FixtureChunk& chunk, std::string_view wanted, int& skip) {
    // `skip` goes down only on a matching tag. With two PBK1 chunks and a skip of 1, the first
    // match lowers it to 0 and the second is returned.
    if (chunk.tag == wanted && skip-- == 0) {
        return &chunk;
    }
    for (FixtureChunk& child : chunk.children) {
        if (FixtureChunk* found = findIn(child, wanted, skip)) {
            return found;
        }
    }
    return nullptr;
}

// Overwrites all 24 bytes of the field, so nothing of a longer earlier name remains. The target
// must hold at least 24 bytes.
void writeName(std::span<std::uint8_t> target, std::string_view latin1Name) {
    const auto field = nameField(latin1Name);
    std::copy(field.begin(), field.end(), target.begin());
}

} // namespace

// Turns a bank id into the code stored in the bank's header: 0 to 4 stay as they are, 5 becomes
// 0x8000, and 17 onwards count up from 0x20000, so 24 gives 0x20007. Pass only ids from
// `kProgramBanks`.
std::uint32_t programCode(int bankID) {
    if (bankID < 5) {
        return static_cast<std::uint32_t>(bankID);
    }
    if (bankID == 5) {
        return 0x8000;
    }
    return 0x20000 + static_cast<std::uint32_t>(bankID - 17);
}

// Here the second range begins right after the first: bank 6 has code 6, bank 7 has 0x20000 and
// bank 13 has 0x20006.
std::uint32_t combiCode(int bankID) {
    return bankID < 7 ? static_cast<std::uint32_t>(bankID) : 0x20000 + static_cast<std::uint32_t>(bankID - 7);
}

// Serves drum kits and wave sequences alike: bank 0 has code 0, bank 1 has 0x20000 and bank 14 has
// 0x2000D.
std::uint32_t secondaryCode(int bank) {
    return bank == 0 ? 0 : 0x20000 + static_cast<std::uint32_t>(bank - 1);
}

// Returns two shortened copies of the data, one that stops 16 bytes after the chunk's offset and
// one that stops a byte before its end. The data must reach that far, as the iterators are not
// checked.
std::vector<Bytes> cutsInside(const Bytes& data, const PCGChunk& chunk) {
    std::vector<Bytes> cuts;
    for (const std::uint64_t kept : {chunk.offset + 16, chunk.end() - 1}) {
        cuts.emplace_back(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(kept));
    }
    return cuts;
}

// Pads a short name with zeros and cuts a long one at 24 bytes. A name of exactly 24 bytes fills
// the field and has no zero after it.
std::array<std::uint8_t, 24> nameField(std::string_view latin1Name) {
    std::array<std::uint8_t, 24> field{};
    std::copy_n(latin1Name.begin(), std::min(latin1Name.size(), field.size()), field.begin());
    return field;
}

FixtureChunk FixtureChunk::leaf(std::string tag, Bytes payload) {
    FixtureChunk chunk;
    chunk.tag = std::move(tag);
    chunk.payload = std::move(payload);
    return chunk;
}

// The flag, not the presence of children, makes a chunk a container, so a node with an empty list
// is still written as one, with size 0.
FixtureChunk FixtureChunk::node(std::string tag, std::vector<FixtureChunk> children) {
    FixtureChunk chunk;
    chunk.tag = std::move(tag);
    chunk.container = true;
    chunk.children = std::move(children);
    return chunk;
}

FixtureChunk* FixtureChunk::find(std::string_view wanted, int skip) {
    return findIn(*this, wanted, skip);
}

// Several banks share a tag and differ only in the code at payload offset 8, so this goes through
// the matches one by one until the code fits. It returns null once find runs out of matches.
FixtureChunk* FixtureChunk::bank(std::string_view wanted, std::uint32_t code) {
    for (int skip = 0;; ++skip) {
        FixtureChunk* chunk = find(wanted, skip);
        if (chunk == nullptr) {
            return nullptr;
        }
        // The size is tested before the code is read, because a chunk with this tag may be a short
        // hand-made leaf, on which getU32 would throw.
        if (!chunk->container && chunk->payload.size() >= kBankHeaderBytes &&
            getU32(chunk->payload, 8) == code) {
            return chunk;
        }
    }
}

// Lays out a bank as count, record size and code, four bytes each at offsets 0, 4 and 8, followed
// by zeroed records. PCGFixture::record reads count and size back from here, so records of a
// replaced bank are found by that bank's own figures.
FixtureChunk makeBank(std::string tag, std::uint32_t count, std::uint32_t recordBytes, std::uint32_t code) {
    // The count is widened first so that the product is not cut to 32 bits where `std::size_t` is
    // wider.
    Bytes payload(kBankHeaderBytes + std::size_t{count} * recordBytes, 0);
    putU32(payload, 0, count);
    putU32(payload, 4, recordBytes);
    putU32(payload, 8, code);
    return FixtureChunk::leaf(std::move(tag), std::move(payload));
}

Bytes serializePCG(const FixtureChunk& root) {
    Bytes out(kFileHeader.begin(), kFileHeader.end());
    out.reserve(kFileHeaderBytes + kChunkHeaderBytes + payloadSize(root));
    append(root, out);
    return out;
}

// Sets up PCG1 with one child, SLS1, which holds SLD1 with the directory bank and STL1 with the
// set-list bank, all records zeroed. Since the root is never empty after this, container() can
// insert before its last child.
PCGFixture::PCGFixture() {
    // Built by moving: a braced list of children would copy the megabytes of each bank twice over.
    FixtureChunk directory = FixtureChunk::node("SLD1");
    directory.children.push_back(makeBank("SDB1", kSetlists, kDirectoryRecordBytes, 0));
    FixtureChunk setlists = FixtureChunk::node("STL1");
    setlists.children.push_back(makeBank("SBK1", kSetlists, kSetlistRecordBytes, 0));
    FixtureChunk setlistData = FixtureChunk::node("SLS1");
    setlistData.children.push_back(std::move(directory));
    setlistData.children.push_back(std::move(setlists));
    root_ = FixtureChunk::node("PCG1");
    root_.children.push_back(std::move(setlistData));
}

PCGFixture PCGFixture::minimal() {
    return PCGFixture();
}

// The six-bit transpose field is split: its upper three bits go to bits 5–7 of byte 1, above the
// bank id, and its lower three to bits 5–7 of byte 5. A field of 52 (110100 in binary) puts 0xC0
// into byte 1 and 0x80 into byte 5. Kind, colour, font, bank and track are masked to their widths,
// so one that is too large cannot spill into its neighbour.
std::array<std::uint8_t, 6> FixtureSlotControl::bytes() const {
    // Font 4 lives in byte 5; byte 0 bits 6–7 then hold a value the reader must ignore.
    const int fontBits = fontIndex == 4 ? 3 : fontIndex & 3;
    const int fontFour = fontIndex == 4 ? 0x10 : 0;
    return {static_cast<std::uint8_t>((kind & 3) | (colorIndex & 15) << 2 | fontBits << 6),
            static_cast<std::uint8_t>((bankID & 31) | (transposeField >> 3 & 7) << 5),
            static_cast<std::uint8_t>(index),
            static_cast<std::uint8_t>(holdSeconds),
            static_cast<std::uint8_t>(volume),
            static_cast<std::uint8_t>((keyboardTrack & 15) | fontFour | (transposeField & 7) << 5)};
}

// Derives a slot's control from its position alone, so callers can work out what full() stored
// without reading it back. Set list 2, slot 4 gives kind 1, entry 6 of the program banks, which is
// 17, index 10, colour 4, font 0, hold 6, volume 14, track 2 and transpose −18.
FixtureSlotControl PCGFixture::fullPresetSlotControl(int setlist, int slot) {
    FixtureSlotControl control;
    control.kind = slot % 3; // 0 combi, 1 program, 2 song
    control.bankID = control.kind == 1 ? kProgramBanks[static_cast<std::size_t>((setlist + slot) % 20)]
                                       : (control.kind == 0 ? (setlist + slot) % 14 : 0);
    control.index = (setlist * 3 + slot) % 128;
    control.colorIndex = slot % 16;
    control.fontIndex = (slot / 16) % 5;
    control.holdSeconds = (setlist + slot) % 61;
    control.volume = (setlist * 5 + slot) % 128;
    control.keyboardTrack = setlist % 16;
    // The remainder runs from 0 to 48, so the transpose covers −24 to 24.
    control.transposeField = FixtureSlotControl::fieldForTranspose((setlist + slot) % 49 - 24);
    return control;
}

// Fills every bank and slot this fixture knows, with names that spell out their own position, such
// as "P17:005" or "S002-004", so a misplaced record shows by its name. Apart from their names,
// program and combi records stay zeroed.
PCGFixture PCGFixture::full() {
    PCGFixture fixture;
    for (int bankID : kProgramBanks) {
        // Two banks use the other engine, one from each id range, so both bank tags occur in the
        // file.
        fixture.addProgramBank(bankID,
                               bankID == 1 || bankID == 24 ? PCGProgramEngine::exi : PCGProgramEngine::hd1);
        for (int index = 0; index < 128; ++index) {
            fixture.setProgramName(bankID, index, fmt::format("P{:02}:{:03}", bankID, index));
        }
    }
    for (int bankID = 0; bankID < 14; ++bankID) {
        fixture.addCombiBank(bankID);
        for (int index = 0; index < 128; ++index) {
            fixture.setCombiName(bankID, index, fmt::format("C{:02}:{:03}", bankID, index));
        }
    }
    for (int bank = 0; bank < 15; ++bank) {
        fixture.addDrumKitBank(bank);
        fixture.addWaveSequenceBank(bank);
    }
    // Added after the banks, so that container() has already put their containers before the
    // set-list data. The 64 bytes of 0x5A sum to 0x1680, so the stored checksum is 0x80.
    fixture.addLeaf("GLB1", Bytes(64, 0x5A));
    for (int setlist = 0; setlist < 128; ++setlist) {
        fixture.setSetlistName(setlist, fmt::format("Live {:03}", setlist));
        for (int slot = 0; slot < 128; ++slot) {
            fixture.setSlotName(setlist, slot, fmt::format("S{:03}-{:03}", setlist, slot));
            fixture.setSlotControl(setlist, slot, fullPresetSlotControl(setlist, slot).bytes());
        }
    }
    return fixture;
}

// A slot record that is zero except for two bytes. By the layout in FixtureSlotControl::bytes, a
// first control byte of 1 means kind 1, a program, with colour and font 0.
Bytes freePlaceRecord() {
    Bytes record(PCGLayout::kSlotRecordBytes, 0);
    record[PCGLayout::kSlotControlOffset] = 1;
    record[PCGLayout::kSlotBankByte] = 6;
    return record;
}

// Starts from the full fixture, gives all programs of bank 17 the same name and blanks the names
// of set lists 0 to 9. The slots are not touched, so those ten set lists still hold their sounds,
// and slots that play bank 17 still do.
PCGFixture existingFullSet() {
    PCGFixture fixture = PCGFixture::full();
    for (int index = 0; index < 128; ++index) {
        fixture.setProgramName(17, index, "Init HD-1");
    }
    for (int setlist = 0; setlist < 10; ++setlist) {
        fixture.setSetlistName(setlist, "");
    }
    return fixture;
}

// Moves the slots that play bank 17 to the same index in bank 0: set list 2, slot 4 goes from
// 17:10 to 0:10. Their other control values stay the same.
PCGFixture existingFullSetWithUnplayedInitPrograms() {
    PCGFixture fixture = existingFullSet();
    for (int setlist = 0; setlist < static_cast<int>(kSetlists); ++setlist) {
        for (int slot = 0; slot < 128; ++slot) {
            // Computes the control anew instead of decoding the record. This holds only while
            // existingFullSet leaves the slot controls as full() wrote them.
            FixtureSlotControl control = PCGFixture::fullPresetSlotControl(setlist, slot);
            if (control.kind == 1 && control.bankID == 17) {
                control.bankID = 0;
                fixture.setSlotControl(setlist, slot, control.bytes());
            }
        }
    }
    return fixture;
}

// Finds the container or creates it just before the root's last child. That child is the set-list
// data until something is appended to the root, so banks should be added before leaves or trailing
// drum patterns. The reference is good only until the root's children change.
FixtureChunk& PCGFixture::container(std::string_view tag) {
    if (FixtureChunk* found = root_.find(tag)) {
        return *found;
    }
    // Banks go before the set-list data, in the order the containers are first asked for.
    root_.children.insert(root_.children.end() - 1, FixtureChunk::node(std::string(tag)));
    // Looked up again, because the insert may have moved the children and the earlier search found
    // nothing.
    return *root_.find(tag);
}

// The engine decides the tag, while the code depends on the bank id alone. programRecord therefore
// has to try both tags.
PCGFixture& PCGFixture::addProgramBank(int bankID, PCGProgramEngine engine) {
    container("PRG1").children.push_back(makeBank(engine == PCGProgramEngine::exi ? "MBK1" : "PBK1", 128,
                                                  kProgramRecordBytes, programCode(bankID)));
    return *this;
}

PCGFixture& PCGFixture::addCombiBank(int bankID) {
    container("CMB1").children.push_back(makeBank("CBK1", 128, kCombiRecordBytes, combiCode(bankID)));
    return *this;
}

// Bank 0 is larger than the others, 40 kits against 16, so the valid index range depends on the
// bank; the fifteen banks of full() hold 264 kits.
PCGFixture& PCGFixture::addDrumKitBank(int bank) {
    container("DKT1").children.push_back(
        makeBank("DBK1", bank == 0 ? 40 : 16, kDrumKitRecordBytes, secondaryCode(bank)));
    return *this;
}

// Follows the same pattern with 150 sequences in bank 0 and 32 in each other bank.
PCGFixture& PCGFixture::addWaveSequenceBank(int bank) {
    container("WSQ1").children.push_back(
        makeBank("WBK1", bank == 0 ? 150 : 32, kWaveSequenceRecordBytes, secondaryCode(bank)));
    return *this;
}

PCGFixture& PCGFixture::addLeaf(std::string tag, Bytes payload) {
    root_.children.push_back(FixtureChunk::leaf(std::move(tag), std::move(payload)));
    return *this;
}

// Appends the chunk to the named container, which is created if there is none; "PCG1" means the
// root itself.
PCGFixture& PCGFixture::addChunk(std::string_view containerTag, FixtureChunk chunk) {
    FixtureChunk& parent = containerTag == "PCG1" ? root_ : container(containerTag);
    parent.children.push_back(std::move(chunk));
    return *this;
}

// Puts the patterns directly under the root, either before everything else or after everything
// else that is there at the time of the call.
PCGFixture& PCGFixture::addDrumPatterns(const std::vector<FixtureDrumPattern>& patterns,
                                        DrumPatternPlace place) {
    FixtureChunk chunk = drumPatternChunk(patterns);
    const auto at = place == DrumPatternPlace::beforeBanks ? root_.children.begin() : root_.children.end();
    root_.children.insert(at, std::move(chunk));
    return *this;
}

// Replaces the first chunk with this tag in file order, together with its children. The new chunk
// may carry another tag, after which the old one no longer finds it.
PCGFixture& PCGFixture::replaceChunk(std::string_view tag, FixtureChunk chunk) {
    FixtureChunk* found = root_.find(tag);
    if (found == nullptr) {
        throw std::out_of_range(fmt::format("the fixture holds no {} chunk", tag));
    }
    *found = std::move(chunk);
    return *this;
}

namespace {

// Searches in the same order as findIn but leaves out the starting chunk, since a chunk can be
// erased only through its parent.
bool removeFirst(FixtureChunk& parent, std::string_view tag) {
    for (auto child = parent.children.begin(); child != parent.children.end(); ++child) {
        if (child->tag == tag) {
            // Erasing makes the loop's iterator invalid, so the function must return at once and
            // pass true up through all levels.
            parent.children.erase(child);
            return true;
        }
        if (removeFirst(*child, tag)) {
            return true;
        }
    }
    return false;
}

} // namespace

PCGFixture& PCGFixture::removeChunk(std::string_view tag) {
    if (!removeFirst(root_, tag)) {
        throw std::out_of_range(fmt::format("the fixture holds no {} chunk", tag));
    }
    return *this;
}

// Returns a view into the bank's payload, so writing to it edits the fixture. The view lasts only
// as long as that payload is neither replaced nor resized. A missing bank or an index outside it
// throws.
std::span<std::uint8_t> PCGFixture::record(std::string_view tag, std::uint32_t code, int index) {
    FixtureChunk* chunk = root_.bank(tag, code);
    if (chunk == nullptr) {
        throw std::out_of_range(fmt::format("the fixture holds no {} bank with code {:#x}", tag, code));
    }
    const std::uint32_t count = getU32(chunk->payload, 0);
    const std::uint32_t size = getU32(chunk->payload, 4);
    // The negative case is tested before the cast, which would otherwise turn −1 into a huge
    // number and hide what was passed.
    if (index < 0 || static_cast<std::uint32_t>(index) >= count) {
        throw std::out_of_range("record index outside the bank");
    }
    return std::span<std::uint8_t>(chunk->payload)
        .subspan(kBankHeaderBytes + std::size_t{size} * index, size);
}

// Tries PBK1 first and otherwise MBK1, so callers need not know the engine. When the bank is in
// neither, the exception names MBK1.
std::span<std::uint8_t> PCGFixture::programRecord(int bankID, int index) {
    const std::uint32_t code = programCode(bankID);
    return root_.bank("PBK1", code) != nullptr ? record("PBK1", code, index) : record("MBK1", code, index);
}

std::span<std::uint8_t> PCGFixture::combiRecord(int bankID, int index) {
    return record("CBK1", combiCode(bankID), index);
}

std::span<std::uint8_t> PCGFixture::drumKitRecord(int bank, int index) {
    return record("DBK1", secondaryCode(bank), index);
}

std::span<std::uint8_t> PCGFixture::waveSequenceRecord(int bank, int index) {
    return record("WBK1", secondaryCode(bank), index);
}

std::span<std::uint8_t> PCGFixture::setlistRecord(int setlist) {
    return record("SBK1", 0, setlist);
}

// The slot is checked here because `subspan` does not check its range. Slots lie one after
// another, 542 bytes each, so slot 2 begins 1084 bytes after `kSlotsOffset`.
std::span<std::uint8_t> PCGFixture::slotRecord(int setlist, int slot) {
    if (slot < 0 || slot >= static_cast<int>(kSlots)) {
        throw std::out_of_range("slot outside the set list");
    }
    return setlistRecord(setlist).subspan(kSlotsOffset + kSlotRecordBytes * static_cast<std::size_t>(slot),
                                          kSlotRecordBytes);
}

std::span<std::uint8_t> PCGFixture::directoryRecord(int setlist) {
    return record("SDB1", 0, setlist);
}

// Gives the bytes that follow the name in a slot's directory entry, up to the next entry. Writing
// the name does not change them. The slot must lie within the set list, as no check is made here.
std::span<std::uint8_t> PCGFixture::directorySlotTail(int setlist, int slot) {
    const std::size_t name = PCGLayout::kDirectorySlotNamesOffset +
                             static_cast<std::size_t>(slot) * PCGLayout::kDirectorySlotStride;
    return directoryRecord(setlist).subspan(name + PCGLayout::kNameBytes,
                                            PCGLayout::kDirectorySlotStride - PCGLayout::kNameBytes);
}

PCGFixture& PCGFixture::setWaveSequenceName(int bank, int index, std::string_view latin1Name) {
    writeName(waveSequenceRecord(bank, index), latin1Name);
    return *this;
}

PCGFixture& PCGFixture::setDrumKitName(int bank, int index, std::string_view latin1Name) {
    writeName(drumKitRecord(bank, index), latin1Name);
    return *this;
}

PCGFixture& PCGFixture::setProgramName(int bankID, int index, std::string_view latin1Name) {
    writeName(programRecord(bankID, index), latin1Name);
    return *this;
}

PCGFixture& PCGFixture::setCombiName(int bankID, int index, std::string_view latin1Name) {
    writeName(combiRecord(bankID, index), latin1Name);
    return *this;
}

// The name is stored twice, in the set-list record and in the directory, and both copies are
// written so that they agree. setDirectorySetlistName changes only the second, for files where
// they differ.
PCGFixture& PCGFixture::setSetlistName(int setlist, std::string_view latin1Name) {
    writeName(setlistRecord(setlist), latin1Name);
    writeName(directoryRecord(setlist), latin1Name);
    return *this;
}

// Takes the raw 24 bytes, so a test can store fields that nameField would not produce, such as
// bytes after a zero. Both the slot record and the directory entry receive them.
PCGFixture& PCGFixture::setSlotNameField(int setlist, int slot, const std::array<std::uint8_t, 24>& field) {
    std::copy(field.begin(), field.end(), slotRecord(setlist, slot).begin());
    const auto directory = directoryRecord(setlist).subspan(
        kDirectorySlotNamesOffset + kDirectorySlotStride * static_cast<std::size_t>(slot), kNameBytes);
    std::copy(field.begin(), field.end(), directory.begin());
    return *this;
}

PCGFixture& PCGFixture::setSlotName(int setlist, int slot, std::string_view latin1Name) {
    return setSlotNameField(setlist, slot, nameField(latin1Name));
}

PCGFixture& PCGFixture::setSlotControl(int setlist, int slot, const std::array<std::uint8_t, 6>& control) {
    std::copy(control.begin(), control.end(), slotRecord(setlist, slot).begin() + kSlotControlOffset);
    return *this;
}

// Copies the whole record and then its first 24 bytes into the directory, so the two names match.
// The rest of the directory entry stays as it was.
PCGFixture& PCGFixture::setSlotRecord(int setlist, int slot, ByteView record) {
    if (record.size() != kSlotRecordBytes) {
        throw std::invalid_argument("a slot record has 542 bytes");
    }
    std::copy(record.begin(), record.end(), slotRecord(setlist, slot).begin());
    std::array<std::uint8_t, 24> name{};
    std::copy_n(record.begin(), name.size(), name.begin());
    return setSlotNameField(setlist, slot, name);
}

// Clears the field first, so a shorter comment leaves nothing of the one before. Text that is too
// long is cut at the field's size, without a closing zero.
PCGFixture& PCGFixture::setSlotComment(int setlist, int slot, std::string_view latin1Comment) {
    const auto field = slotRecord(setlist, slot).subspan(kSlotCommentOffset, kSlotCommentBytes);
    std::fill(field.begin(), field.end(), 0);
    std::copy_n(latin1Comment.begin(), std::min(latin1Comment.size(), field.size()), field.begin());
    return *this;
}

PCGFixture& PCGFixture::setSetlistTail(int setlist, const std::array<std::uint8_t, 16>& tail) {
    std::copy(tail.begin(), tail.end(), setlistRecord(setlist).begin() + kSetlistTailOffset);
    return *this;
}

// Writes only the directory's copy and leaves the slot record alone, which makes the two names
// differ on purpose; a later setSlotName brings them together again.
PCGFixture& PCGFixture::setDirectorySlotName(int setlist, int slot, std::string_view latin1Name) {
    writeName(directoryRecord(setlist).subspan(kDirectorySlotNamesOffset +
                                                   kDirectorySlotStride * static_cast<std::size_t>(slot),
                                               kNameBytes),
              latin1Name);
    return *this;
}

PCGFixture& PCGFixture::setDirectorySetlistName(int setlist, std::string_view latin1Name) {
    writeName(directoryRecord(setlist), latin1Name);
    return *this;
}

// Only stores the delta; append applies it when the bytes are made, so later edits to the bank do
// not cancel it. It takes effect only on the tags in `kChecksummedTags`, and on the first chunk
// that has the tag.
PCGFixture& PCGFixture::corruptChecksum(std::string_view tag, int delta) {
    FixtureChunk* chunk = root_.find(tag);
    if (chunk == nullptr) {
        throw std::out_of_range(fmt::format("the fixture holds no {} chunk", tag));
    }
    chunk->checksumDelta = delta;
    return *this;
}

// Makes a draft that owns a copy of the slot's bytes, so later changes to the fixture do not reach
// it. The id is random, so two drafts of the same slot have different ids.
DraftSlot PCGFixture::draftSlot(const UUID& source, int setlist, int slot) {
    const auto record = slotRecord(setlist, slot);
    DraftSlot draft;
    draft.id = UUID::random();
    draft.sourceID = source;
    draft.sourceSetlist = setlist;
    draft.sourceSlot = slot;
    draft.rawSlot.assign(record.begin(), record.end());
    draft.name = Latin1::decodeName(record.first(kNameBytes));
    return draft;
}

// The programs of a bank all receive the same drum-track values, while the combi records stay
// zeroed. Either list may be empty, and its container is then not created.
PCGFixture soundBankFixture(const std::vector<int>& programBanks, const std::vector<int>& combiBanks) {
    PCGFixture fixture = PCGFixture::minimal();
    for (const int bankID : programBanks) {
        fixture.addProgramBank(bankID);
        for (int index = 0; index < 128; ++index) {
            PCGRecordFixture::setDrumTrackProgram(fixture.programRecord(bankID, index), 6, 0);
        }
    }
    for (const int bankID : combiBanks) {
        fixture.addCombiBank(bankID);
    }
    return fixture;
}

// Goes through subfolders too and lists anything whose name starts with a dot or ends in ".tmp",
// folders included. A folder that does not exist makes the iterator throw.
std::vector<std::filesystem::path> leftoverTemporaryFiles(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> found;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with(".") || name.ends_with(".tmp")) {
            found.push_back(entry.path());
        }
    }
    return found;
}

Bytes PCGFixture::bytes() const {
    return serializePCG(root_);
}

std::filesystem::path PCGFixture::write(const std::filesystem::path& folder, std::string_view name) const {
    return writeFixtureFile(folder / name, bytes());
}

// Puts three big-endian words before `rest` and sums them all into one byte. With words 2, 2, 0
// and the rest 00 01 00 02, the sum is 7.
FixtureChunk drumPatternLeaf(std::string tag, std::array<std::uint32_t, 3> words, const Bytes& rest) {
    Bytes payload(12, 0);
    for (std::size_t word = 0; word < words.size(); ++word) {
        putU32(payload, 4 * word, words[word]);
    }
    payload.insert(payload.end(), rest.begin(), rest.end());
    std::uint8_t sum = 0;
    for (const std::uint8_t byte : payload) {
        sum = static_cast<std::uint8_t>(sum + byte);
    }
    FixtureChunk leaf = FixtureChunk::leaf(std::move(tag), std::move(payload));
    // The sum goes into the last kept byte, header byte 11. As the drum-pattern tags are not in
    // `kChecksummedTags`, append leaves it there; a payload changed later needs a new leaf.
    leaf.keptBytes = {0x00, 0x00, 0x01, sum};
    return leaf;
}

// Splits the patterns into three parallel parts: DPN1 with the numbers, DPD1 with the headers and
// DPS1 with one DPV1 leaf per pattern. Entries belong together by position, so all three are
// filled in the same loop. An empty list gives counts of 0 and an empty DPS1.
FixtureChunk drumPatternChunk(const std::vector<FixtureDrumPattern>& patterns) {
    constexpr std::array<std::uint8_t, 4> kContainerBytes = {0x00, 0x00, 0x04, 0x00};
    const auto count = static_cast<std::uint32_t>(patterns.size());
    Bytes numbers;
    Bytes headers;
    FixtureChunk sequences = FixtureChunk::node("DPS1");
    sequences.keptBytes = kContainerBytes;
    for (const FixtureDrumPattern& pattern : patterns) {
        // Stored as two bytes, the high one first: 300 becomes 01 2C.
        numbers.push_back(static_cast<std::uint8_t>(pattern.number >> 8));
        numbers.push_back(static_cast<std::uint8_t>(pattern.number));
        headers.insert(headers.end(), pattern.header.begin(), pattern.header.end());
        // The first word is the number of events, eight bytes each. The events must therefore be a
        // multiple of eight bytes, or the division drops the remainder from the count.
        sequences.children.push_back(drumPatternLeaf("DPV1",
                                                     {static_cast<std::uint32_t>(pattern.events.size() / 8),
                                                      8, static_cast<std::uint32_t>(pattern.number)},
                                                     pattern.events));
    }
    FixtureChunk container = FixtureChunk::node("DPI1");
    container.keptBytes = kContainerBytes;
    container.children.push_back(drumPatternLeaf("DPN1", {count, 2, 0}, numbers));
    // The word 32 states the header size, so each pattern's header must have 32 bytes, as
    // drumPatternHeader makes them.
    container.children.push_back(drumPatternLeaf("DPD1", {count, 32, 0}, headers));
    container.children.push_back(std::move(sequences));
    return container;
}

// Gives the bare chunk without the file header, byte for byte as it stands inside a serialised
// fixture.
Bytes drumPatternBytes(const std::vector<FixtureDrumPattern>& patterns) {
    Bytes out;
    append(drumPatternChunk(patterns), out);
    return out;
}

// Counts up from the seed and wraps past 255: a seed of 250 gives 250 to 255, then 0 to 25.
Bytes drumPatternHeader(std::uint8_t seed) {
    Bytes header(32);
    for (std::size_t i = 0; i < header.size(); ++i) {
        header[i] = static_cast<std::uint8_t>(seed + i);
    }
    return header;
}

// The first byte of each event is the type; the others count on across events, so neighbouring
// events differ. With seed 0, bytes 1 to 7 are 33 to 39, byte 8 is the type again and byte 9 is
// 41.
Bytes drumPatternEvents(std::size_t count, std::uint8_t type, std::uint8_t seed) {
    Bytes events(8 * count);
    for (std::size_t i = 0; i < events.size(); ++i) {
        events[i] = i % 8 == 0 ? type : static_cast<std::uint8_t>(seed + 32 + i);
    }
    return events;
}

// Each row names a timbre, its status, and the bank and index of its program. Timbres that have no
// row keep what the record held.
void setCombiTimbres(PCGFixture& fixture, int bankID, int index,
                     const std::vector<FixtureTimbreProgram>& timbres) {
    for (const FixtureTimbreProgram& timbre : timbres) {
        PCGRecordFixture::FixtureTimbre values;
        values.programIndex = timbre.programIndex;
        values.programBankID = timbre.programBankID;
        values.status = timbre.status;
        PCGRecordFixture::setTimbre(fixture.combiRecord(bankID, index), timbre.timbre, values);
    }
}

// Works on a copy, so the given record stays as it is. Only the first two bytes of each listed
// block change, the index before the bank: program 17:5 is written as 5, 17.
Bytes withTimbresPlaying(std::span<const std::uint8_t> combiRecord, std::initializer_list<int> timbres,
                         const PCGObjectAddress& program) {
    Bytes record(combiRecord.begin(), combiRecord.end());
    for (const int timbre : timbres) {
        const auto block = PCGRecordFixture::timbreBlock(record, timbre);
        block[0] = static_cast<std::uint8_t>(program.index);
        block[1] = static_cast<std::uint8_t>(program.bankID);
    }
    return record;
}

FixtureSlotControl combiSlotControl(int bankID, int index, int volume, int transpose) {
    FixtureSlotControl control;
    control.kind = 0;
    control.bankID = bankID;
    control.index = index;
    control.volume = volume;
    control.transposeField = FixtureSlotControl::fieldForTranspose(transpose);
    return control;
}

PCGObjectAddress program(std::int64_t bankID, std::int64_t index) {
    return {PCGObjectKind::program, bankID, index};
}

PCGObjectAddress combi(std::int64_t bankID, std::int64_t index) {
    return {PCGObjectKind::combi, bankID, index};
}

// Builds banks whose programs are shared in several ways. Combi 7:0 uses program 17:5 in two
// timbres, and combis 7:1 and 0:0 use it as well, so code that follows these links must cope with
// repeats. Combi 7:0 also mixes statuses 0 to 3 and reaches into banks 0 and 18.
PCGFixture linkedCopyFixture() {
    PCGFixture fixture = PCGFixture::minimal();
    fixture.addProgramBank(0).addProgramBank(17).addProgramBank(18).addProgramBank(24, PCGProgramEngine::exi);
    fixture.addCombiBank(0).addCombiBank(7);
    for (int index = 0; index < 128; ++index) {
        for (int bankID : {0, 17, 18, 24}) {
            fixture.setProgramName(bankID, index, fmt::format("P{:02}:{:03}", bankID, index));
        }
        for (int bankID : {0, 7}) {
            fixture.setCombiName(bankID, index, fmt::format("C{:02}:{:03}", bankID, index));
        }
    }
    setCombiTimbres(fixture, 7, 0,
                    {{0, 1, 17, 5},
                     {1, 2, 17, 6},
                     {2, 0, 17, 7},
                     {3, 3, 17, 8},
                     {4, 1, 17, 5},
                     {5, 2, 0, 3},
                     {6, 1, 18, 2}});
    setCombiTimbres(fixture, 7, 1, {{0, 1, 17, 5}, {1, 1, 17, 9}});
    setCombiTimbres(fixture, 0, 0, {{0, 1, 17, 5}});

    FixtureSlotControl song;
    song.kind = 2;
    FixtureSlotControl lead;
    lead.bankID = 17;
    lead.index = 5;
    lead.volume = 90;
    FixtureSlotControl spare;
    spare.bankID = 17;
    spare.volume = 100;
    fixture.setSlotName(0, 0, "Pad").setSlotControl(0, 0, combiSlotControl(7, 0, 110, -12).bytes());
    fixture.setSlotComment(0, 0, "Layer");
    fixture.setSlotName(0, 1, "Lead").setSlotControl(0, 1, lead.bytes());
    fixture.setSlotName(0, 2, "Song").setSlotControl(0, 2, song.bytes());
    fixture.setSlotName(0, 3, "Internal").setSlotControl(0, 3, combiSlotControl(0, 0, 100).bytes());
    fixture.setSlotName(0, 4, "Keys").setSlotControl(0, 4, combiSlotControl(7, 1, 100).bytes());
    // Two slots get the same control and differ only in their names, so each can be changed
    // without losing the other reference.
    fixture.setSlotName(1, 0, "Spare").setSlotControl(1, 0, spare.bytes());
    fixture.setSlotName(1, 1, "Spare 2").setSlotControl(1, 1, spare.bytes());
    return fixture;
}

// The folder "src2" stays empty. Its path begins with the text of "src", so a comparison by string
// prefix alone would wrongly count it as lying inside the source folder.
std::filesystem::path writeSourceBankBesideSibling(const std::filesystem::path& folder,
                                                   const PCGFixture& fixture) {
    std::filesystem::create_directories(folder / "src");
    std::filesystem::create_directories(folder / "src2");
    return fixture.write(folder / "src", "Bank.PCG");
}

} // namespace tessaro::test
