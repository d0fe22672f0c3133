/*
 * Checks how PCGProgramMetadata takes a program record out of a parsed PCG file and what it
 * derives from the record's bytes: its settings, the piano types and samples of its EXi slots, and
 * whether Tone Adjust can change the sample selection. Tests of read go through a fixture's bytes
 * and the chunk tree parsed from them. The other tests wrap a blank record, altered by a row's
 * build function, directly in a PCGProgramMetadata. The Tone Adjust table adds a Question to each
 * row, which picks the method to call.
 */
#include "PCG/PCGChunkReader.h"
#include "PCG/PCGProgramMetadata.h"
#include "Samples/SampleReadError.h"
#include "Tests/Support/ErrorExpectations.h"
#include "Tests/Support/PCGFixture.h"
#include "Tests/Support/PCGRecordFixture.h"
#include "Tests/Support/PCGSecondaryFixture.h"
#include "Tests/Support/Printers.h"

#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace tessaro {

namespace {

using test::PCGFixture;
namespace Records = test::PCGRecordFixture;
namespace Banks = test::PCGSecondaryFixture;
using SampleReadCase = SampleReadError::Case;
using Record = std::span<std::uint8_t>;

constexpr auto hd1 = PCGProgramEngine::hd1;
constexpr auto exi = PCGProgramEngine::exi;

// The result is optional, and an empty one does not equal an expected case, so a comparison with a
// case also fails when nothing of this type was thrown.
template <typename Operation>
std::optional<SampleReadCase> sampleFailure(Operation operation) {
    return test::caughtErrorCase<SampleReadError>(operation);
}

using test::programCode;

// Skips the file and the chunk tree: build edits a blank record through a span, and the finished
// bytes are stored with the engine the row names. The engine is not derived from the record, so
// one record can be tested as HD-1 or EXi.
PCGProgramMetadata programMetadata(PCGProgramEngine engine, const std::function<void(Record)>& build) {
    Bytes record = Records::blankProgram();
    build(record);
    return {record, engine};
}

TEST(PCGProgramMetadata, ReadsTheRecordAndItsFacts) {
    PCGFixture fixture = PCGFixture::minimal();
    fixture.addProgramBank(24, exi).addProgramBank(0).addProgramBank(17);
    // programRecord gives a span, so the setters below write straight into the fixture's bank. The
    // banks are added before the spans are taken, and fixture.bytes() is called after the last
    // change so that data holds the same records as the spans.
    const Record hd1Record = fixture.programRecord(17, 9);
    Records::setOscillatorMode(hd1Record, 1);
    // The two bytes of the number differ, so reading them in the wrong order would give 0x0403.
    Records::setDrumPattern(hd1Record, 0x0304, true);
    Records::setKarmaGE(hd1Record, 0x0A0B);
    Records::setDrumTrackProgram(hd1Record, 18, 77);
    const Record exiRecord = fixture.programRecord(24, 127);
    Records::setOscillatorMode(exiRecord, 0);
    Records::setDrumPattern(exiRecord, 999, false);
    Records::setKarmaGE(exiRecord, 2);
    fixture.setProgramName(0, 0, "First");
    const Bytes data = fixture.bytes();
    const PCGChunk root = PCGChunkReader::read(data);

    // Bank 17 was added last and bank 24 first, so picking a bank by its position in the file
    // instead of its code would return a different record.
    const PCGProgramMetadata first = PCGProgramMetadata::read({PCGObjectKind::program, 17, 9}, data, root);
    EXPECT_EQ(first.bytes, Bytes(hd1Record.begin(), hd1Record.end()));
    EXPECT_EQ(first.engine, hd1);
    EXPECT_EQ(first.oscillatorMode(), 1);
    EXPECT_EQ(first.drumPattern(), 0x0304);
    EXPECT_TRUE(first.drumPatternIsUser());
    EXPECT_EQ(first.karmaGEs(), std::vector<int>{0x0A0B});
    EXPECT_EQ(first.drumTrackProgram(), (PCGObjectAddress{PCGObjectKind::program, 18, 77}));

    const PCGProgramMetadata second = PCGProgramMetadata::read({PCGObjectKind::program, 24, 127}, data, root);
    EXPECT_EQ(second.bytes, Bytes(exiRecord.begin(), exiRecord.end()));
    EXPECT_EQ(second.engine, exi);
    EXPECT_EQ(second.oscillatorMode(), 0);
    EXPECT_EQ(second.drumPattern(), 999);
    EXPECT_FALSE(second.drumPatternIsUser());
    EXPECT_EQ(second.karmaGEs(), std::vector<int>{2});

    // The name set on program 0:0 makes its bytes differ from those of an untouched record, so a
    // neighbouring record would not pass for it.
    const Record firstRecord = fixture.programRecord(0, 0);
    EXPECT_EQ(PCGProgramMetadata::read({PCGObjectKind::program, 0, 0}, data, root).bytes,
              Bytes(firstRecord.begin(), firstRecord.end()));
}

TEST(PCGProgramMetadata, ReadRefusesAddressesItCannotServeAndBanksOfAnotherLayout) {
    struct Row {
        const char* fault;
        std::function<void(PCGFixture&)> build;
        PCGObjectAddress address;
        SampleReadCase expected;
    };
    // The inner lambda copies bankID, since it runs long after withBank has returned.
    const auto withBank = [](int bankID) { return [=](PCGFixture& f) { f.addProgramBank(bankID); }; };
    // The expected case depends on how far the lookup gets. A wrong kind, a bank number or index
    // out of range, or a file without a program container is an invalidReference. Once the
    // container is there, a missing bank or one whose record size or count is not 4,960 bytes and
    // 128 records is an unsupportedLayout. The combi row adds program bank 0 as well, so that the
    // kind of the address is the one thing wrong with it.
    const std::vector<Row> rows = {
        {"combi address",
         [](PCGFixture& f) { f.addCombiBank(0).addProgramBank(0); },
         {PCGObjectKind::combi, 0, 0},
         SampleReadCase::invalidReference},
        {"program bank 6", withBank(5), {PCGObjectKind::program, 6, 0}, SampleReadCase::invalidReference},
        {"program bank 16", withBank(17), {PCGObjectKind::program, 16, 0}, SampleReadCase::invalidReference},
        {"index 128", withBank(0), {PCGObjectKind::program, 0, 128}, SampleReadCase::invalidReference},
        {"no program container",
         [](PCGFixture& f) { f.addCombiBank(0); },
         {PCGObjectKind::program, 0, 0},
         SampleReadCase::invalidReference},
        {"no bank with the code",
         withBank(17),
         {PCGObjectKind::program, 18, 0},
         SampleReadCase::unsupportedLayout},
        {"records of 4,961 bytes",
         [](PCGFixture& f) { f.addChunk("PRG1", test::makeBank("PBK1", 128, 4961, programCode(19))); },
         {PCGObjectKind::program, 19, 0},
         SampleReadCase::unsupportedLayout},
        {"127 records",
         [](PCGFixture& f) { f.addChunk("PRG1", test::makeBank("MBK1", 127, 4960, programCode(5))); },
         {PCGObjectKind::program, 5, 0},
         SampleReadCase::unsupportedLayout},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.fault);
        PCGFixture fixture = PCGFixture::minimal();
        row.build(fixture);
        const Bytes data = fixture.bytes();
        const PCGChunk root = PCGChunkReader::read(data);
        EXPECT_EQ(sampleFailure([&] { PCGProgramMetadata::read(row.address, data, root); }), row.expected);
    }

    // A tree parsed from other bytes than the ones passed must not lead the reader past the buffer.
    PCGFixture fixture = PCGFixture::minimal();
    // Bank 17 is the second PBK1 chunk, hence the [1] below. Program 127 is the last record in it,
    // so a cut inside the bank takes away bytes the record needs, even when the cut falls after
    // the bank's first records.
    fixture.addProgramBank(0).addProgramBank(17);
    const Bytes data = fixture.bytes();
    const PCGChunk root = PCGChunkReader::read(data);
    for (const Bytes& cut : test::cutsInside(data, *root.descendants("PBK1")[1])) {
        SCOPED_TRACE(cut.size());
        EXPECT_EQ(sampleFailure([&] {
                      PCGProgramMetadata::read({PCGObjectKind::program, 17, 127}, cut, root);
                  }),
                  SampleReadCase::unsupportedLayout);
    }
}

TEST(PCGProgramMetadata, ReadsPianoTypesAndTheEXiSampleBitStream) {
    // pianoTypes is compared whether or not failure is set, because pianoTypes must still answer
    // for records that exiSamples refuses.
    struct Row {
        const char* name;
        PCGProgramEngine engine;
        std::function<void(Record)> build;
        std::vector<int> pianoTypes;
        std::vector<PCGSecondarySample> samples; // expected when `failure` is absent
        std::optional<SampleReadCase> failure = std::nullopt;
    };
    const SampleBankIdentity user(Banks::kUserBank);
    const SampleBankIdentity rom(Banks::kROMBank);
    const SampleBankIdentity ramStereo("4b4f524700000000000000004d530003");
    // Slot 1 of type 7 streams from record byte 3,909 + 518 = 4,427; slot 0 of type 4 from 2,857 + 592.
    constexpr std::size_t slot1Stream = 4427;
    constexpr std::size_t slot0Stream = 3449;
    // Counted from the stream's first bit, identity n starts at bit 4 + 128n and the 14-bit sample
    // number n at bit 516 + 14n. For slot 1, reference 2, the stream starts at bit 8 × 4,427 =
    // 35,416. The identity is then at bit 35,416 + 4 + 256 = 35,676, and the number begins in byte
    // (35,416 + 516 + 28) / 8 = 4,495, rounded down. The first value of a sample is 4 × slot +
    // reference, here 6.
    const std::vector<Row> rows = {
        {"piano type 5 beside a slot without samples",
         exi,
         [](Record r) {
             Records::setEXiInstrument(r, 0, 8);
             Records::setEXiTypeDetail(r, 0, 0x0005);
             Records::setEXiInstrument(r, 1, 3);
         },
         {5},
         {}},
        {"piano type with a high byte",
         exi,
         [](Record r) {
             Records::setEXiInstrument(r, 0, 8);
             // 0x0105 is 261. pianoTypes reports the whole 16-bit value, while exiSamples refuses
             // it because the high byte is not zero.
             Records::setEXiTypeDetail(r, 0, 0x0105);
         },
         {261},
         {},
         SampleReadCase::unsupportedLayout},
        {"type 7 in slot 1 with references 0 and 2",
         exi,
         [](Record r) {
             Records::setEXiInstrument(r, 1, 7);
             Records::setEXiSample(r, 1, 0, Banks::kUserBank, 0x2ABC);
             Records::setEXiSample(r, 1, 2, Banks::kROMBank, 5);
         },
         {},
         {{4, user, 0x2ABC, 4491, 35420}, {6, rom, 5, 4495, 35676}}},
        {"type 4 in slot 0 with references 1 and 3, type 9 in slot 1",
         exi,
         [](Record r) {
             Records::setEXiInstrument(r, 0, 4);
             // Reference 3 is written before reference 1, yet the expected list runs by reference
             // number. 0x3FFF fills the 14 bits of the number, so a lost bit would show.
             Records::setEXiSample(r, 0, 3, "4b4f524700000000000000004d530003", 0x3FFF);
             Records::setEXiSample(r, 0, 1, Banks::kUserBank, 1);
             Records::setEXiInstrument(r, 1, 9);
             // Type 9 passes with 0x0100 and adds no samples. The next row sets one bit more,
             // 0x0300, and is refused.
             Records::setEXiTypeDetail(r, 1, 0x0100);
         },
         {},
         {{1, user, 1, (8 * slot0Stream + 516 + 14) / 8, 8 * slot0Stream + 4 + 128},
          {3, ramStereo, 0x3FFF, (8 * slot0Stream + 516 + 42) / 8, 8 * slot0Stream + 4 + 384}}},
        {"type 9 with both checked bits",
         exi,
         [](Record r) {
             Records::setEXiInstrument(r, 1, 9);
             Records::setEXiTypeDetail(r, 1, 0x0300);
         },
         {},
         {},
         SampleReadCase::unsupportedLayout},
        {"type 1",
         exi,
         [](Record r) { Records::setEXiInstrument(r, 0, 1); },
         {},
         {},
         SampleReadCase::unsupportedLayout},
        {"type 10",
         exi,
         [](Record r) { Records::setEXiInstrument(r, 1, 10); },
         {},
         {},
         SampleReadCase::unsupportedLayout},
        {"zero identity",
         exi,
         [](Record r) {
             Records::setEXiInstrument(r, 0, 7);
             Records::setEXiSample(r, 0, 0, std::string(32, '0'), 1);
         },
         {},
         {},
         SampleReadCase::invalidReference},
        {"good slot 0, refused slot 1: nothing is returned",
         exi,
         [](Record r) {
             Records::setEXiInstrument(r, 0, 7);
             Records::setEXiSample(r, 0, 0, Banks::kUserBank, 1);
             Records::setEXiInstrument(r, 1, 8);
             // 0x0200 is 512, which pianoTypes still reports. exiSamples throws although slot 0
             // has a valid sample, so no partial list gets out.
             Records::setEXiTypeDetail(r, 1, 0x0200);
         },
         {512},
         {},
         SampleReadCase::unsupportedLayout},
        {"HD-1 program: the slots are not looked at",
         hd1,
         [](Record r) {
             Records::setEXiInstrument(r, 0, 8);
             // In an EXi program, type 8 would add a piano type and type 10 would be refused. With
             // the engine set to HD-1 both lists are expected to be empty and nothing is thrown.
             Records::setEXiInstrument(r, 1, 10);
         },
         {},
         {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const PCGProgramMetadata metadata = programMetadata(row.engine, row.build);
        EXPECT_EQ(metadata.pianoTypes(), row.pianoTypes);
        if (row.failure) {
            EXPECT_EQ(sampleFailure([&] { metadata.exiSamples(); }), row.failure);
        } else {
            EXPECT_EQ(metadata.exiSamples(), row.samples);
        }
    }
    static_assert(slot1Stream == 3909 + 518);
    // Ties the fixture's own offset calculation to the constant. exiStreamOffset is given no type,
    // so type 7 has to be in the record before the call; type 4 has its stream 592 bytes into the
    // slot's data instead of 518.
    EXPECT_EQ(Records::exiStreamOffset(
                  programMetadata(exi, [](Record r) { Records::setEXiInstrument(r, 1, 7); }).bytes, 1),
              slot1Stream);
}

// Record builders for the Tone Adjust table.
void romZone(Record r, int oscillator) {
    // Zone 0 in mode 1 is the plain case, where the bank decides the outcome. The same ROM bank in
    // mode 2 is judged differently, as the wave-sequence row shows.
    Records::setZone(r, oscillator, 0, 1, Banks::kROMBank, 100);
}

void samplingRAMZone(Record r, int oscillator) {
    Records::setZone(r, oscillator, 0, 1, Banks::kSamplingRAMBank, 100);
}

// What a row asks of the program.
using Question = std::function<bool(const PCGProgramMetadata&)>;

// Asked of the record and of its bytes in place, which must answer alike.
bool ownToneAdjustOf(const PCGProgramMetadata& p) {
    // EXPECT_EQ records a mismatch and carries on, so the member's answer is still returned and
    // compared with the row's expectation.
    const bool answer = p.programToneAdjustChangesSampleSelection();
    EXPECT_EQ(PCGProgramMetadata::programToneAdjustChangesSampleSelection(p.bytes, p.engine), answer);
    return answer;
}

Question ownToneAdjust() {
    return ownToneAdjustOf;
}

Question timbreToneAdjust(const std::function<void(Record)>& build, std::size_t size = 188) {
    // The Question runs after this function has returned, so build and size are captured by copy.
    // A fresh block is made per call, and its zero bytes count as empty entries. Sizes other than
    // the default 188 are for testing the length check.
    return [=](const PCGProgramMetadata& p) {
        Bytes block(size, 0);
        build(block);
        return p.combiToneAdjustChangesSampleSelection(block);
    };
}

Question assignments(Bytes entries) {
    // Takes the assignment bytes alone, but the program still matters: its engine, slots and zones
    // decide what an assignment means.
    return [=](const PCGProgramMetadata& p) { return p.toneAdjustChangesSampleSelection(entries); };
}

Question hd1PreTest(Bytes entries) {
    // The parameter is unnamed because the pre-test sees nothing but the assignment bytes. It
    // cannot look at zones, so a multisample switch gives true here, even though the full check
    // gives false when the switch meets a ROM zone.
    return [=](const PCGProgramMetadata&) {
        return PCGProgramMetadata::hd1ToneAdjustChangesSampleSelection(entries);
    };
}

Bytes entriesWith(std::vector<std::pair<std::size_t, std::uint8_t>> set, std::size_t count = 33) {
    // One byte per entry, with zero meaning empty. The positions in set must be below count, as
    // they are not checked; with the default of 33 the last one is 32.
    Bytes entries(count, 0);
    for (const auto& [entry, value] : set) {
        entries[entry] = value;
    }
    return entries;
}

TEST(PCGProgramMetadata, ToneAdjustRules) {
    using Records::assignment;
    using Records::setEXiInstrument;
    using Records::setOscillatorMode;
    using Records::setProgramToneAdjust;
    // build shapes the record first, then question is asked of the finished metadata. Both are
    // stored as functions so that HD-1, timbre, EXi and pre-test cases fit into one table.
    struct Row {
        const char* name;
        PCGProgramEngine engine;
        std::function<void(Record)> build;
        Question question;
        bool expected;
    };
    const auto none = [](Record) {};
    // Writes both slots, so an entry aimed at one slot can be told apart from an entry that is
    // judged by the other slot's type.
    const auto exiSlots = [](std::uint8_t slot0, std::uint8_t slot1) {
        return [=](Record r) {
            setEXiInstrument(r, 0, slot0);
            setEXiInstrument(r, 1, slot1);
        };
    };
    const auto exiEntry = [](int parameter, int slot) {
        return assignments(entriesWith({{4, assignment(parameter, slot)}}));
    };
    // Oscillator mode 0, the only multisample switch in wide entry 10, aimed at oscillator 0 and marked
    // neutral; oscillator 0 plays from sampling RAM, so the switch counts unless the entry is neutral.
    const auto neutralSwitch = [](int oscillator, std::uint8_t byte2, std::uint8_t byte3) {
        return [=](Record r) {
            setOscillatorMode(r, 0);
            samplingRAMZone(r, 0);
            // Oscillator 1 gets the same zone, so the rows that aim at it differ from the others
            // in the target alone.
            samplingRAMZone(r, 1);
            setProgramToneAdjust(r, 10, assignment(53, oscillator), byte2, byte3);
        };
    };
    const auto timbreSwitch = [](int entry, std::uint8_t byte1) {
        return timbreToneAdjust([=](Record block) {
            // The entry holds the assignment, the timbre flag, and then the two neutral bytes.
            // Rows that use this with neutralSwitch(0, 0, 0) give the program's own entry 10 zero
            // bytes, so the neutral bytes being judged are those of the block.
            Records::setTimbreToneAdjust(block, entry, {assignment(53, 0), byte1, 0xFF, 0xFF});
        });
    };
    // True is also the answer when a change cannot be ruled out: a record or timbre block that is
    // too short, a number of entries other than 33, or an unknown parameter such as 40 or 72. For
    // HD-1, a multisample switch is parameter 53, and it gives false when it meets a ROM zone in
    // mode 1 or when the entry is neutral. For EXi, parameter 59 counts on type 7 but not on type
    // 4, and a non-empty entry counts on types 1 and 10 whatever its parameter.
    const std::vector<Row> rows = {
        // HD-1, the program's own Tone Adjust.
        {"HD-1, only empty entries", hd1, none, ownToneAdjust(), false},
        {"HD-1, multisample switch on a ROM zone", hd1,
         [](Record r) {
             romZone(r, 0);
             setProgramToneAdjust(r, 3, assignment(53, 0));
         },
         ownToneAdjust(), false},
        {"HD-1, multisample switch on a sampling-RAM zone", hd1,
         [](Record r) {
             samplingRAMZone(r, 0);
             setProgramToneAdjust(r, 3, assignment(53, 0));
         },
         ownToneAdjust(), true},
        {"HD-1, multisample switch on a user-bank zone", hd1,
         [](Record r) {
             Records::setZone(r, 0, 0, 1, Banks::kUserBank, 7);
             setProgramToneAdjust(r, 30, assignment(53, 0));
         },
         ownToneAdjust(), true},
        {"HD-1, multisample switch on a wave-sequence zone in ROM", hd1,
         [](Record r) {
             // The bank is ROM, which would give false for a mode 1 zone; mode 2 alone turns the
             // answer to true.
             Records::setZone(r, 0, 0, 2, Banks::kROMBank, 7);
             setProgramToneAdjust(r, 3, assignment(53, 0));
         },
         ownToneAdjust(), true},
        {"HD-1, ROM switch beside parameter 54", hd1,
         [](Record r) {
             romZone(r, 0);
             setProgramToneAdjust(r, 3, assignment(53, 0));
             // The ROM switch by itself gives false, as in the second row of the table. Adding
             // parameter 54 in another entry is what changes the answer.
             setProgramToneAdjust(r, 32, assignment(54, 0));
         },
         ownToneAdjust(), true},
        {"HD-1, parameter 55 without a multisample switch passes the pre-test", hd1,
         [](Record r) { setProgramToneAdjust(r, 5, assignment(55, 1)); }, ownToneAdjust(), false},
        {"HD-1 mode 0, switch aimed at oscillator 1", hd1,
         [](Record r) {
             romZone(r, 0);
             romZone(r, 1);
             // Both oscillators have ROM zones, so the bank cannot be the reason for true. It is
             // the aim at oscillator 1 in mode 0; the next row aims there in mode 1 and gets
             // false.
             setProgramToneAdjust(r, 3, assignment(53, 1));
         },
         ownToneAdjust(), true},
        {"HD-1 mode 1, switch aimed at oscillator 1 in ROM", hd1,
         [](Record r) {
             setOscillatorMode(r, 1);
             romZone(r, 1);
             setProgramToneAdjust(r, 3, assignment(53, 1));
         },
         ownToneAdjust(), false},
        {"HD-1 mode 2, ROM switch", hd1,
         [](Record r) {
             setOscillatorMode(r, 2);
             romZone(r, 0);
             setProgramToneAdjust(r, 3, assignment(53, 0));
         },
         ownToneAdjust(), true},
        {"HD-1, unknown parameter 40", hd1, [](Record r) { setProgramToneAdjust(r, 0, assignment(40, 0)); },
         ownToneAdjust(), true},
        {"HD-1, unknown parameter 72", hd1, [](Record r) { setProgramToneAdjust(r, 20, assignment(72, 1)); },
         ownToneAdjust(), true},
        {"HD-1, neutral switch counts as empty", hd1, neutralSwitch(0, 0xFF, 0xFF), ownToneAdjust(), false},
        {"HD-1, neutral switch beside parameter 56", hd1,
         [&](Record r) {
             // The [&] capture refers to neutralSwitch, a local of this test body, which is still
             // alive because the rows are run before the body ends.
             neutralSwitch(0, 0xFF, 0xFF)(r);
             // Parameter 56 in another entry ends the special treatment of the neutral switch. The
             // switch is then judged by the zone of oscillator 0, which is in sampling RAM here.
             setProgramToneAdjust(r, 25, assignment(56, 0));
         },
         ownToneAdjust(), true},
        {"HD-1, neutral switch beside parameter 56, oscillator 0 in ROM", hd1,
         [&](Record r) {
             neutralSwitch(0, 0xFF, 0xFF)(r);
             // Must come after neutralSwitch, which puts oscillator 0 in sampling RAM. In the
             // opposite order the ROM zone would be overwritten and the answer would be true.
             romZone(r, 0);
             setProgramToneAdjust(r, 25, assignment(56, 0));
         },
         ownToneAdjust(), false},
        {"HD-1 mode 0, neutral bytes on a switch aimed at oscillator 1", hd1, neutralSwitch(1, 0xFF, 0xFF),
         ownToneAdjust(), true},
        {"HD-1, only one neutral byte", hd1, neutralSwitch(0, 0xFF, 0x00), ownToneAdjust(), true},
        {"record one byte short", hd1, none,
         [](const PCGProgramMetadata& p) {
             PCGProgramMetadata shorter = p;
             // The question gets the metadata as const, so a copy is shortened to 4,959 bytes. The
             // entries are empty, which leaves the length as the reason for true.
             shorter.bytes.pop_back();
             return ownToneAdjustOf(shorter);
         },
         true},

        // HD-1, the Tone Adjust of a combi timbre playing the program.
        {"timbre block of 187 bytes", hd1, none, timbreToneAdjust([](Record) {}, 187), true},
        {"timbre with only empty entries", hd1, none, timbreToneAdjust([](Record) {}), false},
        {"timbre, neutral switch with timbre flag 1", hd1, neutralSwitch(0, 0, 0), timbreSwitch(10, 1),
         false},
        {"timbre, neutral bytes with timbre flag 2", hd1, neutralSwitch(0, 0, 0), timbreSwitch(10, 2), true},
        {"timbre, neutral bytes in entry 5, outside 8–23", hd1, neutralSwitch(0, 0, 0), timbreSwitch(5, 0),
         true},
        {"timbre switch judged by the program's ROM zone", hd1, [](Record r) { romZone(r, 0); },
         timbreSwitch(5, 0), false},
        {"timbre of a program whose record is short", hd1, none,
         [](const PCGProgramMetadata& p) {
             PCGProgramMetadata shorter = p;
             shorter.bytes.resize(100);
             // The block has its full 188 bytes and empty entries, so true can be put down to the
             // 100-byte record.
             return shorter.combiToneAdjustChangesSampleSelection(Bytes(188, 0));
         },
         true},

        // EXi: the instrument type of the slot an entry aims at decides.
        {"EXi p 57 on type 4", exi, exiSlots(4, 0), exiEntry(57, 0), true},
        {"EXi p 57 on type 7", exi, exiSlots(7, 0), exiEntry(57, 0), true},
        {"EXi p 59 on type 4", exi, exiSlots(4, 0), exiEntry(59, 0), false},
        {"EXi p 59 on type 7", exi, exiSlots(7, 0), exiEntry(59, 0), true},
        {"EXi p 54 on type 7", exi, exiSlots(7, 7), exiEntry(54, 1), false},
        {"EXi p 55 aimed at slot 1 of type 4", exi, exiSlots(0, 4), exiEntry(55, 1), true},
        {"EXi p 55 aimed at slot 1 of type 0", exi, exiSlots(4, 0), exiEntry(55, 1), false},
        {"EXi any p on type 1", exi, exiSlots(1, 0), exiEntry(3, 0), true},
        {"EXi any p on type 10", exi, exiSlots(0, 10), exiEntry(3, 1), true},
        {"EXi p 57 on type 8", exi, exiSlots(8, 9), exiEntry(57, 0), false},
        {"EXi empty entries on type 10", exi, exiSlots(10, 10), assignments(entriesWith({})), false},
        {"EXi own Tone Adjust, switch on type 7", exi,
         [&](Record r) {
             exiSlots(0, 7)(r);
             // The bytes 0xFF, 0xFF would make a multisample switch in wide HD-1 entry 12 neutral.
             // EXi has no such rule, so parameter 58 on type 7 still counts.
             setProgramToneAdjust(r, 12, assignment(58, 1), 0xFF, 0xFF);
         },
         ownToneAdjust(), true},
        {"EXi own Tone Adjust: no neutral entries, but 53 means nothing to type 0", exi,
         [](Record r) { setProgramToneAdjust(r, 12, assignment(53, 0), 0xFF, 0xFF); }, ownToneAdjust(),
         false},

        // The HD-1 pre-test and the common rule on given assignment bytes.
        {"pre-test, 33 empty entries", hd1, none, hd1PreTest(entriesWith({})), false},
        {"pre-test, 32 entries", hd1, none, hd1PreTest(entriesWith({}, 32)), true},
        {"pre-test, parameters 34 and 48", hd1, none,
         hd1PreTest(entriesWith({{0, assignment(34, 0)}, {32, assignment(48, 1)}})), false},
        {"pre-test, parameter 35", hd1, none, hd1PreTest(entriesWith({{7, assignment(35, 0)}})), true},
        {"pre-test, parameter 53", hd1, none, hd1PreTest(entriesWith({{7, assignment(53, 0)}})), true},
        {"HD-1 rule, 34 entries", hd1, none, assignments(entriesWith({}, 34)), true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The metadata is built anew for each row from a blank record, so no row sees another's
        // changes.
        EXPECT_EQ(row.question(programMetadata(row.engine, row.build)), row.expected);
    }
}

} // namespace

} // namespace tessaro
