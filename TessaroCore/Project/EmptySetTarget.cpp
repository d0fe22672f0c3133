/*
 * Builds the bytes of a PCG whose user banks and set lists hold only neutral records, using
 * existing files as patterns. makePCG() takes the first source as the base and gathers five
 * template records from all sources. The templates are neutralised, then body() walks the base's
 * chunks in order and writes each one anew, reduced or not at all. A final check parses the result
 * before it is returned. Layouts that do not match the expected sizes and tags end in
 * unsupportedTemplate rather than in a partial file.
 */
#include "Project/EmptySetTarget.h"

#include "Document/DraftSlotEditError.h"
#include "Document/SoundCommonSettings.h"
#include "PCG/PCGBankLookup.h"
#include "PCG/PCGChunkReader.h"
#include "PCG/PCGChunkWriter.h"
#include "PCG/PCGDrumPatternReader.h"
#include "PCG/PCGInspectionCache.h"
#include "PCG/PCGSecondaryReader.h"
#include "PCG/PCGSetListLayout.h"
#include "PCG/PCGSetListReader.h"
#include "PCG/PCGSetlistSettings.h"
#include "PCG/SoundEditError.h"
#include "PCG/SoundParameterCatalog.h"
#include "Project/EmptySetTargetLayout.h"
#include "Support/Cancellation.h"
#include "Support/Latin1.h"

#include <algorithm>
#include <memory>
#include <optional>

namespace tessaro::EmptySetTarget {

using namespace EmptySetTargetLayout;
using PCGBankLookup::firstChild;

namespace {

// The common settings a silent record carries: those of a new sound, with every effect off and the
// master volume at 0.
SoundCommonSettings silentSettings() {
    SoundCommonSettings settings = SoundCommonSettings::neutral();
    settings.effectsEnabled.assign(SoundCommonSettings::kEffectSlotCount, false);
    settings.masterVolume = 0;
    return settings;
}

// Overwrites the whole name field at the start of the record. The zero padding from label()
// matters: without it the end of a longer old name would remain behind the new one.
void putName(Bytes& record, std::string_view name) {
    const Bytes field = label(name, kNameBytes);
    std::copy(field.begin(), field.end(), record.begin());
}

// Raw records copied from the sources, each empty until found. The first match is kept, so an
// earlier source takes precedence over a later one.
struct Templates {
    std::optional<Bytes> hd1;
    std::optional<Bytes> exi;
    std::optional<Bytes> combi;
    std::optional<Bytes> waveSequence;
    std::optional<Bytes> drumKit;

    bool complete() const { return hd1 && exi && combi && waveSequence && drumKit; }
};

// Copies one record out of a bank: record 3 starts three record lengths after the bank header. The
// caller must have checked that the payload reaches that far. The result owns its bytes and does
// not depend on the file staying loaded.
Bytes recordAt(const PCGFile& file, const PCGChunk& bank, std::uint32_t index, std::size_t recordBytes) {
    const ByteView record =
        slice(file.data, bank.payloadOffset() + PCGBankHeader::kBytes + std::size_t{index} * recordBytes,
              recordBytes);
    return Bytes(record.begin(), record.end());
}

// All three conditions must hold: the mode bits select EXi, the first type is AL1 and the second
// is 0. The mode byte is masked because its other bits may hold anything.
bool isAL1Program(ByteView record) {
    return (record[kOscillatorModeOffset] & kOscillatorModeMask) == kEXiOscillatorMode &&
           record[kFirstEXiTypeOffset] == kAL1Type && record[kSecondEXiTypeOffset] == 0;
}

// Takes from `file` every template still missing. Shapes are checked by payload size, so the offsets
// below lie inside the payload.
void searchTemplates(const PCGFile& file, Templates& templates) {
    if (const PCGChunk* programs = firstChild(file.root, "PRG1")) {
        for (const PCGChunk& bank : programs->children) {
            // Banks of another size are passed over, not refused, since a later bank or source may
            // still supply the template.
            if (bank.payloadBytes != kFullProgramBankBytes) {
                continue;
            }
            // Any HD-1 record will do, as initHD1() resets its mode and zones, so record 0 is
            // taken unseen.
            if (!templates.hd1 && bank.tag == "PBK1") {
                templates.hd1 = recordAt(file, bank, 0, kProgramBytes);
            }
            // The condition is tested before each record, so the search ends at the first match
            // and never starts in a bank with another tag or once an EXi template is known.
            for (std::uint32_t index = 0; !templates.exi && bank.tag == "MBK1" && index < kRecordsPerBank;
                 ++index) {
                Bytes record = recordAt(file, bank, index, kProgramBytes);
                if (isAL1Program(record)) {
                    templates.exi = std::move(record);
                }
            }
        }
    }
    // Gives the container's first bank, or null when the container is missing or has no banks.
    const auto firstBankOf = [&](std::string_view container) -> const PCGChunk* {
        const PCGChunk* parent = firstChild(file.root, container);
        return parent == nullptr || parent->children.empty() ? nullptr : &parent->children.front();
    };
    const PCGChunk* combis = firstBankOf("CMB1");
    if (!templates.combi && combis && combis->payloadBytes == kFullCombiBankBytes) {
        templates.combi = recordAt(file, *combis, 0, kCombiBytes);
    }
    const PCGChunk* waveSequences = firstBankOf("WSQ1");
    // One whole record behind the header is enough, because only record 0 is read. Drum kits are
    // treated alike, while the combi bank must have its exact full size.
    if (!templates.waveSequence && waveSequences &&
        waveSequences->payloadBytes >= PCGBankHeader::kBytes + kWaveSequenceBytes) {
        templates.waveSequence = recordAt(file, *waveSequences, 0, kWaveSequenceBytes);
    }
    const PCGChunk* drumKits = firstBankOf("DKT1");
    if (!templates.drumKit && drumKits && drumKits->payloadBytes >= PCGBankHeader::kBytes + kDrumKitBytes) {
        templates.drumKit = recordAt(file, *drumKits, 0, kDrumKitBytes);
    }
}

// The finished neutral records, one for each kind of bank. Their sizes also serve as the expected
// record sizes when the base's banks are checked.
struct InitRecords {
    Bytes hd1;
    Bytes exi;
    Bytes combi;
    Bytes waveSequence;
    Bytes drumKit;

    // Selects by bank tag, so HD-1 and EXi programs stay apart although they share a container.
    // The pointer refers into this object; null means an unknown tag.
    const Bytes* forBank(std::string_view tag) const {
        if (tag == "PBK1") {
            return &hd1;
        }
        if (tag == "MBK1") {
            return &exi;
        }
        if (tag == "CBK1") {
            return &combi;
        }
        if (tag == "WBK1") {
            return &waveSequence;
        }
        if (tag == "DBK1") {
            return &drumKit;
        }
        return nullptr;
    }
};

Bytes initHD1(ByteView templateRecord) {
    Bytes record = quiet(templateRecord, "Init HD-1", false);
    // Only the mode bits are cleared; the neighbouring bits of the byte keep the template's
    // values.
    record[kOscillatorModeOffset] &= static_cast<std::uint8_t>(~kOscillatorModeMask);
    for (const std::size_t table : kZoneTableOffsets) {
        for (std::size_t zone = 0; zone < kZonesPerOscillator; ++zone) {
            const std::size_t at = table + kZoneBytes * zone;
            // Switches the zone's mode bits off and clears the sample reference in the bytes after
            // them. Zone 2 of a table begins two zone lengths after the table's start, and the
            // same is done for each table.
            record[at] &= static_cast<std::uint8_t>(~kZoneModeMask);
            std::fill_n(record.begin() + static_cast<std::ptrdiff_t>(at + 1), kSampleReferenceTailBytes, 0);
        }
    }
    return record;
}

Bytes initWaveSequence(ByteView templateRecord) {
    // Starts from a plain copy, because quiet() accepts program and combi lengths only.
    Bytes record(templateRecord.begin(), templateRecord.end());
    putName(record, "Init WaveSequence");
    for (const std::size_t offset : kWaveSequenceStepCountBytes) {
        record[offset] = 0;
    }
    for (std::size_t step = 0; step < kWaveSequenceSteps; ++step) {
        const std::size_t at = kWaveSequenceStepsOffset + kEntryBytes * step;
        // The old mode bits are removed before the neutral mode is set; a bare OR would mix the
        // two modes.
        record[at] = static_cast<std::uint8_t>((record[at] & ~kStepModeMask) | kStepNeutralMode);
        std::fill_n(record.begin() + static_cast<std::ptrdiff_t>(at + 1), kSampleReferenceTailBytes, 0);
    }
    return record;
}

Bytes initDrumKit(ByteView templateRecord) {
    Bytes record(templateRecord.begin(), templateRecord.end());
    putName(record, "Init Drumkit");
    for (std::size_t key = 0; key < kDrumKitKeys; ++key) {
        for (std::size_t layer = 0; layer < kDrumKitSlotsPerKey; ++layer) {
            // Layer 1 of key 2 lies two key lengths and one entry length behind the start of the
            // key area.
            const std::size_t at = kDrumKitKeysOffset + kDrumKitKeyBytes * key + kEntryBytes * layer;
            record[at] &= static_cast<std::uint8_t>(~kDrumLayerSampleBit);
            std::fill_n(record.begin() + static_cast<std::ptrdiff_t>(at + 1), kSampleReferenceTailBytes, 0);
        }
    }
    return record;
}

// The set-list tree: "SLS1" holding "SLD1" (the name directory) and "STL1" (the set lists), 128 equal
// "Init Set List" records with empty slots each.
void appendSetlistTree(Bytes& out) {
    namespace Layout = PCGSetListLayout;
    // The same padded name goes into the set-list record and the directory record, so both show
    // the same text.
    const Bytes name = label("Init Set List", Layout::kNameBytes);
    Bytes setlist(Layout::kSetlistRecordBytes, 0);
    std::copy(name.begin(), name.end(), setlist.begin());
    const auto empty = PCGSetListLayout::emptySlotRecord();
    for (std::uint32_t slot = 0; slot < Layout::kSlotsPerSetlist; ++slot) {
        std::copy(empty.begin(), empty.end(),
                  setlist.begin() + static_cast<std::ptrdiff_t>(Layout::slotOffsetInSetlist(slot)));
    }
    // The neutral settings are applied to a zeroed block, so bytes they do not write stay 0.
    const Bytes tail = PCGSetlistSettings::neutral().applying(Bytes(Layout::kSetlistTailBytes, 0));
    std::copy(tail.begin(), tail.end(), setlist.begin() + Layout::kSetlistTailOffset);

    Bytes directory(Layout::kDirectoryRecordBytes, 0);
    std::copy(name.begin(), name.end(), directory.begin());
    for (std::uint32_t slot = 0; slot < Layout::kSlotsPerSetlist; ++slot) {
        // The slot names are read back from the finished set list instead of being built a second
        // time, which keeps the directory in agreement with the slots.
        const auto from = setlist.begin() + static_cast<std::ptrdiff_t>(Layout::slotOffsetInSetlist(slot));
        std::copy(from, from + Layout::kNameBytes,
                  directory.begin() + static_cast<std::ptrdiff_t>(Layout::directorySlotNameOffset(slot)));
    }
    // open() returns the position that close() needs later. Inner chunks are closed before the
    // outer one, so the outer chunk covers them completely.
    const std::size_t tree = PCGChunkWriter::open(out, "SLS1", true);
    const std::size_t names = PCGChunkWriter::open(out, "SLD1", true);
    PCGChunkWriter::appendBank(out, "SDB1", Layout::kDirectoryBankCode, directory, Layout::kSetlistCount);
    PCGChunkWriter::close(out, names, true);
    const std::size_t lists = PCGChunkWriter::open(out, "STL1", true);
    PCGChunkWriter::appendBank(out, "SBK1", Layout::kSetlistBankCode, setlist, Layout::kSetlistCount);
    PCGChunkWriter::close(out, lists, true);
    PCGChunkWriter::close(out, tree, true);
}

void appendDivision(Bytes& out, const PCGFile& base, const PCGChunk& division) {
    // The patches below use fixed offsets into the payload, so any other length is refused first.
    if (division.payloadBytes != kDivisionBytes) {
        throw EmptySetTargetError::unsupportedTemplate();
    }
    // Takes the chunk header along with the payload, so the copy can be appended as a complete
    // chunk without open() and close().
    const ByteView whole = slice(base.data, division.offset, PCGChunk::kHeaderBytes + kDivisionBytes);
    Bytes chunk(whole.begin(), whole.end());
    std::uint8_t* payload = chunk.data() + PCGChunk::kHeaderBytes;
    payload[kDivisionCheckByte] = 0;
    // Keeps only the user-bank bits in the low mask bytes, in step with appendContainer(), which
    // leaves out the other banks. Both must change together, or the masks would name banks that
    // are not in the file.
    payload[kProgramMaskLowByte] &= kProgramUserBitsOfLowByte;
    payload[kCombiMaskLowByte] &= kCombiUserBitsOfLowByte;
    payload[kDrumKitMaskLowByte] &= static_cast<std::uint8_t>(~kPresetBankBit);
    payload[kWaveSequenceMaskLowByte] &= static_cast<std::uint8_t>(~kPresetBankBit);
    out.insert(out.end(), chunk.begin(), chunk.end());
}

// A program, combi, drum-kit or wave-sequence container with its user banks refilled and its internal
// and preset banks left out.
void appendContainer(Bytes& out, const PCGFile& base, const PCGChunk& container, const InitRecords& records) {
    const std::size_t start = PCGChunkWriter::open(out, container.tag, true);
    for (const PCGChunk& bank : container.children) {
        throwIfCancelled();
        // The three header words read next must lie inside the bank's own payload.
        if (bank.payloadBytes < PCGBankHeader::kBytes) {
            throw EmptySetTargetError::unsupportedTemplate();
        }
        // The bank header holds big-endian words: the record count at 0, the record length at 4
        // and the bank code at 8.
        const std::uint32_t count = BigEndian::u32(base.data, bank.payloadOffset());
        const std::uint32_t recordBytes = BigEndian::u32(base.data, bank.payloadOffset() + 4);
        const std::uint32_t code = BigEndian::u32(base.data, bank.payloadOffset() + 8);
        // Skipped before the record checks, so a bank that is left out anyway cannot make the base
        // unusable.
        if (code < kFirstUserBankCode) {
            continue;
        }
        const Bytes* record = records.forBank(bank.tag);
        // The base's record length must equal that of the neutral record, which may come from
        // another source. The upper bound on the count limits how much a damaged header can make
        // appendBank() write.
        if (record == nullptr || recordBytes != record->size() || count < 1 || count > kMaximumBankRecords) {
            throw EmptySetTargetError::unsupportedTemplate();
        }
        // The bank keeps its tag, code and record count; only its contents become copies of one
        // record.
        PCGChunkWriter::appendBank(out, bank.tag, code, *record, count);
    }
    PCGChunkWriter::close(out, start, true);
}

Bytes body(const PCGFile& base, const InitRecords& records) {
    const ByteView header = slice(base.data, 0, PCGChunkReader::kFileHeaderBytes);
    // Never larger than the base by more than the set lists, which it holds too: one allocation, of a
    // whole bank's size, which comes in large pages like the base it was read from.
    Bytes file = reservedBytes(base.data.size() +
                               PCGSetListLayout::kSetlistRecordBytes * PCGSetListLayout::kSetlistCount);
    // The file header is taken over from the base byte for byte. Assigning into the reserved
    // buffer keeps the single allocation.
    file.assign(header.begin(), header.end());
    const std::size_t root = PCGChunkWriter::open(file, "PCG1", true);
    // The children are written in the base's order, each by the rule for its tag.
    for (const PCGChunk& child : base.root.children) {
        if (child.tag == "GLB1") {
            // The global chunk is left out of the result.
            continue;
        } else if (child.tag == "DIV1") {
            appendDivision(file, base, child);
        } else if (child.tag == "SLS1") {
            appendSetlistTree(file);
        } else if (child.tag == "DPI1") {
            // Encoding an empty list gives a complete chunk, so it is appended without open() and
            // close().
            const Bytes patterns = PCGDrumPatternReader::encode({});
            file.insert(file.end(), patterns.begin(), patterns.end());
        } else if (child.tag == "PRG1" || child.tag == "CMB1" || child.tag == "DKT1" || child.tag == "WSQ1") {
            appendContainer(file, base, child, records);
        } else {
            // An unknown chunk stops the build, since neither copying nor dropping it silently
            // would be known to give a valid file.
            throw EmptySetTargetError::unsupportedTemplate();
        }
    }
    PCGChunkWriter::close(file, root, true);
    return file;
}

// The built container must parse, and the secondary templates must hold no sample. The checksums and the
// empty slots are not proven here: a base is only ever used once written, and verifyBase() proves both
// again on the written file with every other rule of a base, so a second pass over the buffer only
// doubled the proof of the same bytes.
void selfCheck(ByteView file, const InitRecords& records) {
    // Called for its errors alone; the parsed tree is dropped.
    PCGChunkReader::read(file);
    if (!PCGSecondaryReader::samples(records.waveSequence, PCGSecondaryKind::waveSequence).empty() ||
        !PCGSecondaryReader::samples(records.drumKit, PCGSecondaryKind::drumKit).empty()) {
        throw EmptySetTargetError::unsupportedTemplate();
    }
}

// A source's bytes and tree, validated: those of the snapshot the window already holds of it (the open
// source, or a copy of it archived into the project), else read from the file. A whole bank read a second
// time here would hold it in memory twice while the base is made.
std::shared_ptr<const PCGFile> sourceFile(const std::filesystem::path& source) {
    if (const std::shared_ptr<const PCGInspectionSnapshot> snapshot =
            PCGInspectionCache::shared().cached(source)) {
        return snapshot->file();
    }
    auto file = std::make_shared<const PCGFile>(PCGChunkReader::read(source));
    // Validation is needed on this path only and happens before the file is returned, so the
    // template search never sees an unvalidated tree.
    namingFile(source, [&] { PCGSetListReader::validate(file->root, file->data); });
    return file;
}

} // namespace

// Makes a fixed-length Latin-1 field. With a length of 24, "Init Combi" gives 10 characters and 14
// zero bytes, while a longer name is cut to 24. Text with a character outside Latin-1 throws
// instead of being replaced.
Bytes label(std::string_view name, std::size_t length) {
    std::optional<Bytes> field = Latin1::encode(name);
    if (!field) {
        throw DraftSlotEditError::textNotRepresentable();
    }
    field->resize(length, 0);
    return std::move(*field);
}

Bytes quiet(ByteView record, std::string_view name, bool combi) {
    // Every fixed offset written below relies on this length, and it also rejects a combi passed
    // as a program or the reverse.
    if (record.size() != (combi ? kCombiBytes : kProgramBytes)) {
        throw SoundEditError::invalidSettings();
    }
    // The settings writer knows both record lengths; the flag must agree with the length.
    static const SoundCommonSettings silent = silentSettings();
    Bytes quieted = silent.applying(record);
    putName(quieted, name);
    std::fill_n(quieted.begin() + static_cast<std::ptrdiff_t>(kDrumPatternOffset), kDrumPatternBytes, 0);
    // A program has one KARMA module at the base offsets; a combi repeats the block, so module 2
    // is reached by adding two module lengths.
    const std::size_t modules = combi ? kCombiKarmaModules : 1;
    for (std::size_t module = 0; module < modules; ++module) {
        const std::size_t base = kKarmaModuleBytes * module;
        quieted[kKarmaGEOffset + base] = 0;
        quieted[kKarmaGEOffset + base + 1] = 0;
        // Clears a single bit, because the rest of this byte belongs to other settings.
        quieted[kKarmaWaveformOffset + base] &= static_cast<std::uint8_t>(~kKarmaWaveformBit);
    }
    if (combi) {
        for (std::size_t timbre = 0; timbre < kTimbres; ++timbre) {
            const std::size_t at = kTimbresOffset + kTimbreBytes * timbre;
            // Each timbre is pointed at number 0 of the empty-slot bank, and its status byte loses
            // all but the kept bits. No timbre still refers to a program of the source file.
            quieted[at] = 0;
            quieted[at + 1] = kEmptySlotBank;
            quieted[at + 2] &= kTimbreStatusKeptBits;
        }
    } else {
        // The drum track's program reference gets the same pair of values as an empty timbre. This
        // offset is used for programs only.
        quieted[kDrumTrackProgramOffset] = 0;
        quieted[kDrumTrackProgramOffset + 1] = kEmptySlotBank;
        for (const std::size_t offset : toneAdjustOffsets()) {
            quieted[offset] = 0;
        }
    }
    return quieted;
}

Bytes makePCG(const std::vector<std::filesystem::path>& sources) {
    std::shared_ptr<const PCGFile> base;
    Templates templates;
    for (const std::filesystem::path& source : sources) {
        throwIfCancelled();
        // Every source is loaded, even after the templates are complete, so an unreadable later
        // source still makes the whole call fail.
        std::shared_ptr<const PCGFile> file = sourceFile(source);
        searchTemplates(*file, templates);
        if (!base) {
            // The first source becomes the base and decides the layout, whichever sources supply
            // the templates. The pointer is moved only after the search above has used it; other
            // files can be released at once, as the templates are copies.
            base = std::move(file);
        }
    }
    // An empty source list ends here too, because no base was set. Passing this check is what
    // allows the optionals below to be dereferenced.
    if (!base || !templates.complete()) {
        throw EmptySetTargetError::unsupportedTemplate();
    }
    const InitRecords records{initHD1(*templates.hd1), quiet(*templates.exi, "Init EXi", false),
                              quiet(*templates.combi, "Init Combi", true),
                              initWaveSequence(*templates.waveSequence), initDrumKit(*templates.drumKit)};
    Bytes file = body(*base, records);
    // The check runs on the finished buffer, and an exception here means that the caller receives
    // no bytes.
    selfCheck(file, records);
    return file;
}

} // namespace tessaro::EmptySetTarget
