#pragma once

#include "Document/ProjectRecords.h"
#include "PCG/PCGChunk.h"
#include "PCG/PCGObjectAddress.h"
#include "Support/Bytes.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessaro::test {

// Record layout of the instrument's bank files, written down here independently of the readers so that
// a wrong constant in a reader cannot hide behind the same constant in its fixture.
namespace PCGLayout {
inline constexpr std::size_t kProgramRecordBytes = 4960;
inline constexpr std::size_t kCombiRecordBytes = 7810;
inline constexpr std::size_t kDrumKitRecordBytes = 38424;
inline constexpr std::size_t kWaveSequenceRecordBytes = 2216;
inline constexpr std::size_t kSetlistRecordBytes = 69416;
inline constexpr std::size_t kSlotRecordBytes = 542;
inline constexpr std::size_t kSlotsOffset = 24;                        // in a set-list record
inline constexpr std::size_t kSlotControlOffset = 24;                  // in a slot record
inline constexpr std::size_t kSlotBankByte = kSlotControlOffset + 1;   // the bank in bits 0–4
inline constexpr std::size_t kSlotIndexByte = kSlotControlOffset + 2;  // the program or combi index
inline constexpr std::size_t kSlotHoldByte = kSlotControlOffset + 3;   // the hold time in seconds
inline constexpr std::size_t kSlotVolumeByte = kSlotControlOffset + 4; // the volume
inline constexpr std::size_t kSlotCommentOffset = 30;                  // in a slot record
inline constexpr std::size_t kSlotCommentBytes = 512;
inline constexpr std::size_t kSetlistTailOffset = 69400; // in a set-list record
inline constexpr std::size_t kDirectoryRecordBytes = 3612;
inline constexpr std::size_t kDirectorySlotNamesOffset = 28; // slot n's name at 28 + n × 28
inline constexpr std::size_t kDirectorySlotStride = 28;
inline constexpr std::size_t kNameBytes = 24;
inline constexpr std::size_t kSetlists = 128;
inline constexpr std::size_t kSlots = 128;
inline constexpr std::size_t kBankHeaderBytes = 12;
inline constexpr std::size_t kChunkHeaderBytes = 12;
inline constexpr std::size_t kFileHeaderBytes = 16;
} // namespace PCGLayout

// One chunk of a fixture file: a container with children or a leaf with its payload. Sizes are
// derived when the tree is written; the checksum byte of a bank chunk is computed unless told otherwise.
struct FixtureChunk {
    std::string tag;
    bool container = false;
    Bytes payload;                             // leaves only
    std::vector<FixtureChunk> children;        // containers only
    std::array<std::uint8_t, 4> keptBytes{};   // written at chunk offset 8; [3] replaced by the checksum
    int checksumDelta = 0;                     // added to the computed checksum: a non-zero value corrupts it
    std::optional<std::uint32_t> sizeOverride; // written instead of the true payload size

    static FixtureChunk leaf(std::string tag, Bytes payload = {});
    static FixtureChunk node(std::string tag, std::vector<FixtureChunk> children = {});

    // The first chunk of the subtree with this tag in pre-order, skipping `skip` matches; null when none.
    FixtureChunk* find(std::string_view wanted, int skip = 0);
    // The record bank with this tag and bank code; null when none.
    FixtureChunk* bank(std::string_view wanted, std::uint32_t code);
};

// The bank codes the instrument gives program banks 0–5 and 17–30 and combi banks 0–13, worked out
// here on their own so that the readers' mapping is checked against them.
std::uint32_t programCode(int bankID);
std::uint32_t combiCode(int bankID);
// The bank code of a wave-sequence or drum-kit bank (0 the preset bank, 1-14 the user banks).
std::uint32_t secondaryCode(int bank);

// A bank chunk: the 12-byte bank header and `count` zeroed records.
FixtureChunk makeBank(std::string tag, std::uint32_t count, std::uint32_t recordBytes, std::uint32_t code);

// The file: the 16-byte header followed by the root chunk.
Bytes serializePCG(const FixtureChunk& root);

// The fields of a slot's six control bytes, encoded here independently of the set-list reader. Values
// are written as given (masked to their bits), so invalid ones can be built on purpose.
struct FixtureSlotControl {
    int kind = 1;           // 0 combi, 1 program, 2 song; 3 is invalid
    int bankID = 0;         // 5 bits
    int index = 0;          // the whole byte 2
    int colorIndex = 0;     // 4 bits
    int fontIndex = 0;      // 0–3 in byte 0; 4 sets byte 5 bit 4 and fills byte 0 bits 6–7 with 3
    int holdSeconds = 0;    // the whole byte 3
    int volume = 0;         // the whole byte 4, so 128 sets the forbidden bit
    int transposeField = 0; // the raw 6-bit field; fieldForTranspose(t) gives it for a transpose t
    int keyboardTrack = 0;  // 4 bits

    static int fieldForTranspose(int transpose) { return transpose < 0 ? transpose + 64 : transpose; }
    std::array<std::uint8_t, 6> bytes() const;
};

struct FixtureDrumPattern;

// Builds valid PCG files: the set-list bank with its mirrored name directory, program, combi,
// drum-kit and wave-sequence banks, every size and checksum right. Setters change one thing; the tree
// stays reachable for tests that break the structure on purpose.
class PCGFixture {
public:
    // The smallest valid file: the set-list bank and its name directory, nothing else.
    static PCGFixture minimal();
    // Every bank the instrument has: 20 program banks (bank 1 and user bank 24 as EXi), 14 combi banks,
    // 15 drum-kit and 15 wave-sequence banks, a "GLB1" and all 128 set lists. Records are named
    // "P<bank>:<index>" / "C<bank>:<index>" (bank two digits, index three), and every slot holds the
    // valid control bytes of fullPresetSlotControl.
    static PCGFixture full();
    // The control the full preset gives slot `slot` of set list `setlist`.
    static FixtureSlotControl fullPresetSlotControl(int setlist, int slot);

    PCGFixture& addProgramBank(int bankID, PCGProgramEngine engine = PCGProgramEngine::hd1);
    PCGFixture& addCombiBank(int bankID);
    PCGFixture& addDrumKitBank(int bank);      // 0: 40 kits, 1–14: 16 kits
    PCGFixture& addWaveSequenceBank(int bank); // 0: 150 sequences, 1–14: 32 sequences
    PCGFixture& addLeaf(std::string tag, Bytes payload);
    // Appends `chunk` to the first container tagged `container` ("PCG1" is the root), creating a missing
    // one the way the bank adders do. For chunks no other adder makes: odd bank codes and shapes, a
    // second set-list bank, banks outside their usual container.
    PCGFixture& addChunk(std::string_view container, FixtureChunk chunk);
    // Puts a "DPI1" holding `patterns` (see drumPatternChunk) directly below the root, before every bank
    // (its first child) or after them all (its last child so far).
    enum class DrumPatternPlace { beforeBanks, afterBanks };
    PCGFixture& addDrumPatterns(const std::vector<FixtureDrumPattern>& patterns, DrumPatternPlace place);
    // Replace or remove the first chunk with this tag in pre-order (throws std::out_of_range when none).
    PCGFixture& replaceChunk(std::string_view tag, FixtureChunk chunk);
    PCGFixture& removeChunk(std::string_view tag);

    // Record bytes of a bank the fixture holds (throws std::out_of_range for a missing bank).
    std::span<std::uint8_t> programRecord(int bankID, int index);
    std::span<std::uint8_t> combiRecord(int bankID, int index);
    std::span<std::uint8_t> drumKitRecord(int bank, int index);
    std::span<std::uint8_t> waveSequenceRecord(int bank, int index);
    std::span<std::uint8_t> setlistRecord(int setlist);
    std::span<std::uint8_t> slotRecord(int setlist, int slot);
    // The four bytes after slot `slot`'s name in set list `setlist`'s name directory record.
    std::span<std::uint8_t> directorySlotTail(int setlist, int slot);

    PCGFixture& setProgramName(int bankID, int index, std::string_view latin1Name);
    PCGFixture& setCombiName(int bankID, int index, std::string_view latin1Name);
    PCGFixture& setWaveSequenceName(int bank, int index, std::string_view latin1Name);
    PCGFixture& setDrumKitName(int bank, int index, std::string_view latin1Name);
    // Set-list and slot names are written to the bank and mirrored into the name directory.
    PCGFixture& setSetlistName(int setlist, std::string_view latin1Name);
    PCGFixture& setSlotName(int setlist, int slot, std::string_view latin1Name);
    PCGFixture& setSlotControl(int setlist, int slot, const std::array<std::uint8_t, 6>& control);
    // Writes the text and zero-fills the rest of the 512-byte comment field.
    // A whole 542-byte slot record, its name mirrored into the name directory.
    PCGFixture& setSlotRecord(int setlist, int slot, ByteView record);
    PCGFixture& setSlotComment(int setlist, int slot, std::string_view latin1Comment);
    PCGFixture& setSetlistTail(int setlist, const std::array<std::uint8_t, 16>& tail);
    // Raw 24-byte name fields, for names that no string gives (padding, missing zero byte).
    PCGFixture& setSlotNameField(int setlist, int slot, const std::array<std::uint8_t, 24>& field);

    // Breaks one rule each.
    PCGFixture& setDirectorySlotName(int setlist, int slot, std::string_view latin1Name); // no mirror
    PCGFixture& setDirectorySetlistName(int setlist, std::string_view latin1Name);        // no mirror
    PCGFixture& corruptChecksum(std::string_view tag, int delta = 1); // first chunk with the tag

    // The slot as a draft slot of `source` taken from its place: a new id, the record's bytes and its name
    // (Latin-1 up to the first zero byte, blanks trimmed).
    DraftSlot draftSlot(const UUID& source, int setlist, int slot);

    FixtureChunk& root() noexcept { return root_; }
    Bytes bytes() const;
    // Writes the file into `folder` under `name` and returns its path.
    std::filesystem::path write(const std::filesystem::path& folder,
                                std::string_view name = "Fixture.PCG") const;

private:
    PCGFixture();
    FixtureChunk& container(std::string_view tag);
    std::span<std::uint8_t> record(std::string_view tag, std::uint32_t code, int index);
    std::span<std::uint8_t> directoryRecord(int setlist);

    FixtureChunk root_;
};

// PCGFixture::full() as an existing set to open as a whole set: the programs of U-A (bank 17) named
// "Init HD-1", so that opening it releases them, and set lists 0–9 without a name.
PCGFixture existingFullSet();
// existingFullSet() whose set lists play I-A where they played U-A: an Init place a kept slot plays is a used
// place, so only here are all 128 U-A places free for what a merge adds.
PCGFixture existingFullSetWithUnplayedInitPrograms();

// A valid file with the set lists of PCGFixture::minimal(), HD-1 program banks `programBanks` and combi
// banks `combiBanks`, every record zero except that each program's drum track plays program bank 6,
// index 0 (a fixed general-MIDI bank, so no drum track leads to a program of the file).
PCGFixture soundBankFixture(const std::vector<int>& programBanks, const std::vector<int>& combiBanks);

// Files under `folder` (recursively) that a writer's temporary could be: hidden names and names ending
// in ".tmp". A writer must leave none behind, whether it succeeds or fails.
std::vector<std::filesystem::path> leftoverTemporaryFiles(const std::filesystem::path& folder);

// `data` cut short inside `chunk`, 16 bytes past its start and one byte before its end: bytes that a tree
// parsed from the whole of `data` runs past, which no reader may follow.
std::vector<Bytes> cutsInside(const Bytes& data, const PCGChunk& chunk);

// A free place of a set list as exports write it: a slot record of zeros but for its object, program 0 of
// the fixed bank 6 (type 1 in byte 24, bank in byte 25), no name, no comment, volume 0.
Bytes freePlaceRecord();

// The Latin-1 bytes of a name, zero-padded to 24 bytes (longer text is cut).
std::array<std::uint8_t, 24> nameField(std::string_view latin1Name);

// User drum patterns, written here with code of their own so that the drum-pattern reader and encoder are
// checked against an independent writer. Patterns are written in the order given, neither sorted nor
// checked, so that broken sets can be built on purpose.
struct FixtureDrumPattern {
    int number = 0; // written as 16 bits in "DPN1" and 32 bits in "DPV1"
    Bytes header;   // 32 bytes for a valid pattern
    Bytes events;   // 8 bytes per event for a valid pattern
};

// A drum-pattern leaf: header bytes 00 00 01 and the payload's sum, the payload being the three words
// (count, entry size, third word) followed by `rest`. Changing the payload later leaves the sum stale.
FixtureChunk drumPatternLeaf(std::string tag, std::array<std::uint32_t, 3> words, const Bytes& rest = {});
// The "DPI1" container ("DPN1", "DPD1", "DPS1" holding one "DPV1" per pattern), header bytes 00 00 04 00
// on the containers; append it to a file with PCGFixture::addChunk("PCG1", …).
FixtureChunk drumPatternChunk(const std::vector<FixtureDrumPattern>& patterns);
// The "DPI1" chunk on its own, as the bytes the byte form of the reader takes.
Bytes drumPatternBytes(const std::vector<FixtureDrumPattern>& patterns);
// A pattern header whose bytes count up from `seed`, and `count` events whose bytes count up from
// `seed` + 32 with event type `type` in every event's first byte.
Bytes drumPatternHeader(std::uint8_t seed);
Bytes drumPatternEvents(std::size_t count, std::uint8_t type, std::uint8_t seed);

// Combis whose timbres play programs, and slots that play combis: the inputs of the object and linked
// copy writers.
struct FixtureTimbreProgram {
    int timbre = 0;        // 0–15
    int status = 0;        // 0 Off, 1 INT, 2 BTH, 3 EXT: 1 and 2 play the program on the instrument
    int programBankID = 0; // in the bank numbering of PCGObjectAddress
    int programIndex = 0;
};
// Writes each named timbre of combi `index` of combi bank `bankID` as a decodable block playing its
// program with its status; timbres not named are left alone.
void setCombiTimbres(PCGFixture& fixture, int bankID, int index,
                     const std::vector<FixtureTimbreProgram>& timbres);

// A copy of a combi record whose timbres `timbres` play `program`: their program index and bank bytes
// changed, nothing else.
Bytes withTimbresPlaying(std::span<const std::uint8_t> combiRecord, std::initializer_list<int> timbres,
                         const PCGObjectAddress& program);

// The control of a slot that plays combi `index` of combi bank `bankID` at `volume`, transposed by
// `transpose` semitones (a negative transpose sets the upper bits of the bank byte); every other field 0.
FixtureSlotControl combiSlotControl(int bankID, int index, int volume, int transpose = 0);

// The address of program or combi `index` of bank `bankID`.
PCGObjectAddress program(std::int64_t bankID, std::int64_t index);
PCGObjectAddress combi(std::int64_t bankID, std::int64_t index);
// The same in the short form of tables of addresses.
inline PCGObjectAddress prg(std::int64_t bankID, std::int64_t index) {
    return program(bankID, index);
}
inline PCGObjectAddress cmb(std::int64_t bankID, std::int64_t index) {
    return combi(bankID, index);
}

// A small bank for linked copies. HD-1 program banks 0, 17 ("U-A") and 18 ("U-B"), EXi bank 24, combi
// banks 0 and 7 ("U-A"); every program and combi named as in the full preset ("P17:005", "C07:000").
// Combi 7:0 plays, by timbre: 0 INT P17:5, 1 BTH P17:6, 2 Off P17:7, 3 EXT P17:8, 4 INT P17:5, 5 BTH P0:3,
// 6 INT P18:2, the rest Off. Combi 7:1: 0 INT P17:5, 1 INT P17:9. Combi 0:0: 0 INT P17:5.
// Set list 0: slot 0 "Pad" plays combi 7:0 (transposed −12, comment "Layer"), 1 "Lead" program 17:5,
// 2 "Song" a song, 3 "Internal" combi 0:0, 4 "Keys" combi 7:1. Set list 1: slot 0 "Spare" and slot 1
// "Spare 2" play program 17:0.
PCGFixture linkedCopyFixture();

// Makes the sibling folders "src" and "src2" in `folder` and writes `fixture` as "src/Bank.PCG"; returns
// that file's path. "src2" lies outside the source's folder although its name begins with that folder's.
std::filesystem::path writeSourceBankBesideSibling(const std::filesystem::path& folder,
                                                   const PCGFixture& fixture);

} // namespace tessaro::test
