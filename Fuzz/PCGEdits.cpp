/*
 * Turns a short script into an edited PCG file without copying the whole base for each input.
 * Three bases are built once per process, each with a pristine and a working copy; the constructor
 * edits the working copy in place and saves what it overwrites, and the destructor puts it back.
 * script() writes the layout that the constructor reads. Because the working copies are shared, a
 * base can serve only one live PCGEditedFile at a time.
 */
#include "Fuzz/PCGEdits.h"

#include "PCG/PCGChunkReader.h"
#include "Tests/Support/PCGFixture.h"
#include "Tests/Support/PCGRecordFixture.h"
#include "Tests/Support/PCGSecondaryFixture.h"

#include <algorithm>
#include <memory>

namespace tessaro::fuzz {

namespace {

using test::PCGFixture;

struct ChecksummedChunk {
    // Position of the one checksum byte, the last byte of the chunk's header; it lies outside the
    // payload range below.
    std::size_t checksumOffset;
    std::size_t payloadBegin;
    std::size_t end;
};

// One base file: its pristine bytes, a working copy edits go into, and where its checksums sit.
struct Base {
    Bytes pristine;
    Bytes working;
    std::vector<ChecksummedChunk> checksummed;
};

// Walks the whole tree, so an edit inside nested checksummed chunks counts towards each of them.
void collectChecksummed(const PCGChunk& chunk, std::vector<ChecksummedChunk>& found) {
    if (PCGByteChecksum::isChecksummed(chunk.tag)) {
        found.push_back({chunk.offset + PCGChunk::kHeaderBytes - 1, chunk.payloadOffset(), chunk.end()});
    }
    for (const PCGChunk& child : chunk.children) {
        collectChecksummed(child, found);
    }
}

Base makeBase(const PCGFixture& fixture) {
    Base base;
    base.pristine = fixture.bytes();
    base.working = base.pristine;
    collectChecksummed(PCGChunkReader::read(base.pristine), base.checksummed);
    return base;
}

PCGFixture setlistsOnly() {
    PCGFixture fixture = PCGFixture::minimal();
    fixture.setSetlistName(0, "Live").setSlotName(0, 0, "Piano").setSlotComment(0, 0, "Comment");
    test::FixtureSlotControl control;
    control.kind = 1;
    control.bankID = 17;
    control.index = 3;
    fixture.setSlotControl(0, 0, control.bytes());
    // The same control object is reused, so index 3 carries over from the first slot.
    // programsAndCombis() fills the records both slots point to: program 3 of bank 17 and combi 3
    // of bank 7.
    control.kind = 0;
    control.bankID = 7;
    fixture.setSlotControl(0, 1, control.bytes());
    return fixture;
}

PCGFixture programsAndCombis() {
    PCGFixture fixture = setlistsOnly();
    fixture.addProgramBank(17).addCombiBank(7).addProgramBank(18, PCGProgramEngine::exi);
    std::span<std::uint8_t> program = fixture.programRecord(17, 3);
    test::PCGRecordFixture::setOscillatorMode(program, 0);
    test::PCGRecordFixture::setZone(program, 0, 0, 1, "0a1b2c3d4e5f4a6b8c7d9e0f1a2b3c4d", 7);
    test::PCGRecordFixture::setDrumTrackProgram(program, 17, 3);
    test::PCGRecordFixture::setKarmaGE(program, 2048);
    test::PCGRecordFixture::setDrumPattern(program, 5, true);
    test::PCGRecordFixture::FixtureTimbre timbre;
    timbre.status = 2;
    timbre.programBankID = 17;
    timbre.programIndex = 3;
    test::PCGRecordFixture::setTimbre(fixture.combiRecord(7, 3), 0, timbre);
    fixture.setProgramName(17, 3, "Grand").setCombiName(7, 3, "Layer");
    return fixture;
}

PCGFixture secondaries() {
    PCGFixture fixture = programsAndCombis();
    fixture.addDrumKitBank(0).addWaveSequenceBank(0).addDrumKitBank(1).addWaveSequenceBank(1);
    // The same bank string as in the program's zone, so program, drum kit and wave sequence all
    // refer to one sample bank.
    constexpr std::string_view kBank = "0a1b2c3d4e5f4a6b8c7d9e0f1a2b3c4d";
    test::PCGSecondaryFixture::setDrumKitSample(fixture.drumKitRecord(1, 0), 36, 0, kBank, 12);
    test::PCGSecondaryFixture::setWaveSequenceStep(fixture.waveSequenceRecord(1, 0), 0, kBank, 9);
    return fixture;
}

std::vector<Base>& bases() {
    static std::vector<Base> all = [] {
        std::vector<Base> made;
        made.push_back(makeBase(setlistsOnly()));
        made.push_back(makeBase(programsAndCombis()));
        made.push_back(makeBase(secondaries()));
        return made;
    }();
    return all;
}

} // namespace

std::size_t PCGEditedFile::baseCount() {
    return bases().size();
}

ByteView PCGEditedFile::base(std::size_t base) {
    // at() throws std::out_of_range for an index past the last base.
    return bases().at(base).pristine;
}

// Reads byte 0 as the base (modulo their count) and byte 1 as flags, then edits of a four-byte
// big-endian offset, a count byte and that many new bytes. Missing leading bytes count as 0, and a
// tail under five bytes is ignored, so any script is accepted.
PCGEditedFile::PCGEditedFile(std::span<const std::uint8_t> script) {
    std::vector<Base>& all = bases();
    base_ = script.empty() ? 0 : script[0] % all.size();
    Base& base = all[base_];
    const std::uint8_t flags = script.size() > 1 ? script[1] : 0;
    Bytes& file = base.working;
    std::size_t length = file.size();
    std::size_t lastOffset = file.size();
    std::vector<std::uint8_t> touched(base.checksummed.size(), 0);
    std::vector<int> delta(base.checksummed.size(), 0);

    std::size_t position = std::min<std::size_t>(2, script.size());
    while (script.size() - position >= 5) {
        const std::size_t offset =
            (std::size_t{script[position]} << 24 | std::size_t{script[position + 1]} << 16 |
             std::size_t{script[position + 2]} << 8 | script[position + 3]) %
            file.size();
        const std::size_t wanted = script[position + 4];
        position += 5;
        // Clipped to what is left of the script and of the file. With 5 bytes wanted 2 before the
        // file's end, 2 are written and the other 3 are read as the start of the next edit.
        const std::size_t count = std::min({wanted, script.size() - position, file.size() - offset});
        saved_.push_back({offset, Bytes(file.begin() + offset, file.begin() + offset + count)});
        for (std::size_t chunk = 0; chunk < base.checksummed.size(); ++chunk) {
            const ChecksummedChunk& range = base.checksummed[chunk];
            for (std::size_t at = std::max(offset, range.payloadBegin);
                 at < std::min(offset + count, range.end); ++at) {
                // Must run before the copy below, while the file still holds the old bytes.
                // Comparing with the current byte, not the pristine one, makes overlapping edits
                // add up to the net change.
                delta[chunk] += script[position + (at - offset)] - file[at];
                touched[chunk] = 1;
            }
        }
        std::copy_n(script.begin() + position, count, file.begin() + offset);
        position += count;
        lastOffset = offset;
    }
    if ((flags & kRepairChecksums) != 0) {
        for (std::size_t chunk = 0; chunk < base.checksummed.size(); ++chunk) {
            if (touched[chunk] != 0) {
                const std::size_t at = base.checksummed[chunk].checksumOffset;
                saved_.push_back({at, Bytes{file[at]}});
                // The cast keeps the low eight bits: a checksum of 250 with a change of +9 becomes
                // 3. Only the edited bytes were summed, not the whole chunk.
                file[at] = static_cast<std::uint8_t>(base.pristine[at] + delta[chunk]);
            }
        }
    }
    if ((flags & kCutAtLastEdit) != 0) {
        // Without any edit lastOffset is still the file's size, so the flag then cuts nothing.
        // Just the view gets shorter; the working copy keeps its full length.
        length = lastOffset;
    }
    bytes_ = ByteView(file.data(), length);
}

PCGEditedFile::~PCGEditedFile() {
    Bytes& file = bases()[base_].working;
    // Goes backwards because a later edit may have saved bytes that an earlier one had already
    // changed.
    for (auto saved = saved_.rbegin(); saved != saved_.rend(); ++saved) {
        std::copy(saved->bytes.begin(), saved->bytes.end(), file.begin() + saved->offset);
    }
}

// An edit at offset 20 with four bytes becomes 00 00 00 14 04 and the bytes. The count has one
// byte, so anything after the first 255 bytes of an edit is dropped.
Bytes PCGEditedFile::script(std::uint8_t base, std::uint8_t flags, const std::vector<Edit>& edits) {
    Bytes script{base, flags};
    for (const Edit& edit : edits) {
        for (int shift = 24; shift >= 0; shift -= 8) {
            script.push_back(static_cast<std::uint8_t>(edit.offset >> shift));
        }
        script.push_back(static_cast<std::uint8_t>(std::min<std::size_t>(edit.bytes.size(), 255)));
        script.insert(script.end(), edit.bytes.begin(),
                      edit.bytes.begin() + std::min<std::size_t>(edit.bytes.size(), 255));
    }
    return script;
}

} // namespace tessaro::fuzz
