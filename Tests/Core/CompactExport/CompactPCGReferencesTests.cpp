/*
 * Exercises how sample references inside a PCG file are found, rewritten and fingerprinted. One
 * fixture builds a file whose programs reach samples through zones, an EXi slot, a drum kit and a
 * wave sequence, and one plan says which bank and numbers those references move to. The tests
 * follow the data from single bit fields through collect to transform, whose patches then feed
 * invariant, sameInvariant and the remembered invariant. Bank ids and addresses are shared
 * constants, so the fixture, the plan and the expectations have to change together.
 */
#include "CompactExport/CompactPCGReferences.h"
#include "PCG/PCGChunkReader.h"
#include "PCG/PCGSetListReader.h"
#include "Samples/CompactExportError.h"
#include "Samples/SampleReadError.h"
#include "Services/FileHashEvidence.h"
#include "Support/SHA256.h"
#include "Tests/Support/ErrorExpectations.h"
#include "Tests/Support/PCGFixture.h"
#include "Tests/Support/PCGRecordFixture.h"
#include "Tests/Support/PCGSecondaryFixture.h"
#include "Tests/Support/TemporaryDirectory.h"
#include "Tests/Support/VolumeTrustOverride.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <tuple>
#include <vector>

namespace tessaro {
namespace {

namespace fs = std::filesystem;
using test::PCGFixture;
namespace Record = test::PCGRecordFixture;
namespace Secondary = test::PCGSecondaryFixture;

const std::string kUserBank(Secondary::kUserBank);                         // mono, ends 20
// The stereo flag is the lowest bit of the id's last hex digit: the mono id ends in 20, so
// replacing its 32nd digit with 1 gives 21.
const std::string kUserStereoBank = kUserBank.substr(0, 31) + "1";         // the same bank, stereo
const std::string kRetainedBank = "fedcba98765432100123456789abcdee";      // a user bank the set keeps
const std::string kReferencedEXsBank = "4b4f524700000000000000004d530004"; // EXs library 1
const std::string kTargetBank = "00112233445566778899aabbccddeea0";        // the new compact bank

const PCGObjectAddress kZoneProgram = test::program(17, 3);
const PCGObjectAddress kDrumProgram = test::program(17, 1);
const PCGObjectAddress kWaveProgram = test::program(17, 2);
const PCGObjectAddress kEXiProgram = test::program(24, 0);
// Zones name kits and sequences by one running number across banks. Kit 1:5 is 45, so 40 kits come
// before bank 1; sequence 1:0 is 150, so 150 sequences come before it.
const PCGSecondaryAddress kDrumKit{PCGSecondaryKind::drumKit, 1, 5};           // flat number 45
const PCGSecondaryAddress kWaveSequence{PCGSecondaryKind::waveSequence, 1, 0}; // flat number 150

// Program 17:3 plays by zone: 0 user 5, 1 ROM 7, 2 EXs 2, 3 retained 1, 4 user stereo 5, 5 wave
// sequence 1:0 (user 6). Program 17:1 is in drum mode with kit 1:5 (user drum sample 12), 17:2 plays
// wave sequence 1:0 too, EXi program 24:0 plays user 5 in slot 0.
PCGFixture referenceFixture() {
    PCGFixture fixture = PCGFixture::minimal();
    fixture.addProgramBank(17).addProgramBank(24, PCGProgramEngine::exi).addCombiBank(7);
    fixture.addDrumKitBank(1).addWaveSequenceBank(1);
    const auto zones = fixture.programRecord(17, 3);
    // The arguments after the record are oscillator, zone, type, bank and number. Type 1 plays a
    // multisample and type 2 a wave sequence, whose number is the flat one.
    Record::setZone(zones, 0, 0, 1, kUserBank, 5);
    Record::setZone(zones, 0, 1, 1, Secondary::kROMBank, 7);
    Record::setZone(zones, 0, 2, 1, kReferencedEXsBank, 2);
    Record::setZone(zones, 0, 3, 1, kRetainedBank, 1);
    // Same number as zone 0 but through the stereo id, so a rewrite must change the bank and still
    // keep the stereo bit.
    Record::setZone(zones, 0, 4, 1, kUserStereoBank, 5);
    Record::setZone(zones, 0, 5, 2, kUserBank, 150);
    const auto drums = fixture.programRecord(17, 1);
    // In mode 2 the zone's number names a kit, here 45 for kit 1:5. The program then has no sample
    // reference of its own; its sample is reported with the kit as owner.
    Record::setOscillatorMode(drums, 2);
    Record::setZone(drums, 0, 0, 0, kUserBank, 45);
    Record::setZone(fixture.programRecord(17, 2), 0, 0, 2, kUserBank, 150);
    const auto exi = fixture.programRecord(24, 0);
    Record::setEXiInstrument(exi, 0, 4);
    Record::setEXiSample(exi, 0, 0, kUserBank, 5);
    Secondary::setDrumKitSample(fixture.drumKitRecord(1, 5), 0, 0, kUserBank, 12);
    Secondary::setWaveSequenceStep(fixture.waveSequenceRecord(1, 0), 0, kUserBank, 6);
    return fixture;
}

// Multisamples and drum samples have separate mappings, since one number can exist in both. Only
// the mono id is planned, yet references through the stereo id are expected to follow the same
// entry. A test passes its own multisample list to leave a number out or to give it an unusable
// target.
CompactSamplePlan referencePlan(std::vector<CompactNumberMapping> multisamples = {{5, 3}, {6, 4}}) {
    CompactBankPlan bank;
    bank.mapping.selectedBankUUID = kUserBank;
    bank.mapping.targetBankUUID = kTargetBank;
    bank.mapping.stem = "B0000000";
    bank.mapping.multisamples = std::move(multisamples);
    bank.mapping.drumSamples = {{12, 1}};
    return CompactSamplePlan{{bank}};
}

// Gives a byte offset into the whole file, not into the bank chunk; multiply it by 8 before
// comparing it with the bit offsets in a reference.
std::uint64_t recordOffset(const Bytes& data, const PCGObjectAddress& address) {
    return CompactPCGReferences::locate(address, data, PCGChunkReader::read(data)).offset;
}

std::vector<std::string> owners(const std::vector<CompactPCGReference>& references) {
    std::vector<std::string> result;
    for (const CompactPCGReference& reference : references) {
        result.push_back(reference.owner);
    }
    return result;
}

TEST(CompactPCGReferences, ReadsAndWritesFieldsLeastSignificantBitFirst) {
    using namespace CompactPCGReferences;
    EXPECT_EQ(value(Bytes{0x34, 0x12}, 0, 16), 0x1234);
    Bytes bytes{0xA5, 0xFF, 0x0F};
    // Bit 4 opens the high nibble of 0xA5, so A becomes the low four bits; 0xFF fills the next
    // eight, and the low two bits of 0x0F are the top two.
    EXPECT_EQ(value(bytes, 4, 14), 0x3FFA); // low four bits from the high nibble of byte 0
    set(bytes, 4, 14, 0x1234);
    // 0x1234 is split into 4, 0x23 and 1. The 4 lands above the kept nibble 5, 0x23 fills byte 1,
    // and 1 replaces the low two bits of 0x0F, which leaves 0x0D.
    EXPECT_EQ(bytes, (Bytes{0x45, 0x23, 0x0D}));
    EXPECT_EQ(value(bytes, 4, 14), 0x1234);

    // 16,384 is 2 to the 14th, the first value a 14-bit field cannot hold. Reading 16 bits from
    // bit 9 would end at bit 25 of a 24-bit buffer. Width 16 is accepted above, 0 and 17 are not.
    const std::vector<std::pair<std::string, std::function<void()>>> refused{
        {"value too wide", [&] { set(bytes, 4, 14, 16'384); }},
        {"width 0", [&] { set(bytes, 0, 0, 0); }},
        {"negative value", [&] { set(bytes, 0, 8, -1); }},
        {"past the end", [&] { value(bytes, 9, 16); }},
        {"width 17", [&] { value(bytes, 0, 17); }},
        {"negative bit", [&] { value(bytes, -1, 8); }},
    };
    for (const auto& [name, operation] : refused) {
        SCOPED_TRACE(name);
        test::expectErrorCase<CompactExportError>(operation, CompactExportError::Case::invalidOutput);
    }
    // A refused set must leave the buffer as it was, so the checks have to come before the first
    // bit is written.
    EXPECT_EQ(bytes, (Bytes{0x45, 0x23, 0x0D}));
}

TEST(CompactPCGReferences, CollectsProgramsOnceInOrderThenTheirKitsAndSequences) {
    const Bytes data = referenceFixture().bytes();
    // The list is out of order and names the zone program twice. The result still runs by address,
    // 17:3 before 24:0, and holds each of its references once.
    const std::vector<PCGObjectAddress> programs{kEXiProgram, kZoneProgram, kDrumProgram, kZoneProgram,
                                                 kWaveProgram};
    const std::vector<CompactPCGReference> references =
        CompactPCGReferences::collect(data, programs, std::vector<PCGSecondaryAddress>{kWaveSequence});

    // Zones 0 to 4 give five entries, ROM and EXs included, because collecting does not filter by
    // bank. Zone 5 and programs 17:1 and 17:2 add none under a program. They lead to the kit and
    // the sequence, and the sequence appears once although two programs and the explicit list name
    // it.
    EXPECT_EQ(owners(references),
              (std::vector<std::string>{"program/17/3", "program/17/3", "program/17/3", "program/17/3",
                                        "program/17/3", "program/24/0", "drumKit/1/5", "waveSequence/1/0"}));
    // Bit position of the zone's first byte, its type. The 16-byte bank id starts one byte later,
    // at bit 8, and the 16-bit number starts at byte 18.
    const auto zoneBits =
        static_cast<std::int64_t>(recordOffset(data, kZoneProgram) + Record::zoneOffset(0, 0)) * 8;
    EXPECT_EQ(references[0], (CompactPCGReference{"program/17/3", SampleBankIdentity(kUserBank), 5, false,
                                                  zoneBits + 8, zoneBits + 18 * 8, 16}));
    EXPECT_TRUE(references[4].bank.stereo());

    const CompactPCGReference& exi = references[5];
    // EXi numbers are 14 bits wide, so code that reads or writes one has to use the reference's
    // width; a fixed 16 would take in two neighbouring bits.
    EXPECT_EQ(exi.width, 14);
    EXPECT_EQ(CompactPCGReferences::value(data, exi.numberBit, exi.width), 5);
    EXPECT_EQ(exi.bank, SampleBankIdentity(kUserBank));

    const CompactPCGReference& kit = references[6];
    EXPECT_TRUE(kit.drum);
    EXPECT_EQ(kit.number, 12);
    EXPECT_EQ(CompactPCGReferences::value(data, kit.numberBit, 16), 12);
    EXPECT_FALSE(references[7].drum);
    EXPECT_EQ(references[7].number, 6);
}

TEST(CompactPCGReferences, TransformRewritesUserReferencesAndKeepsTheInvariant) {
    const Bytes before = referenceFixture().bytes();
    // The wave program is left out and the sequence list stays empty, so the kit and the sequence
    // can be reached only through the zones of these programs.
    const std::vector<PCGObjectAddress> programs{kZoneProgram, kDrumProgram, kEXiProgram};
    const CompactPCGReferences::Rewrite rewrite = CompactPCGReferences::transform(
        before, programs, referencePlan(), {kRetainedBank}, std::vector<PCGSecondaryAddress>{});

    // Patches keep the order of the collected references, and the indexes below rely on it. The
    // ROM, EXs and retained zones get none. A shorter list has to stop the test here, since
    // patches[4] would read past its end.
    ASSERT_EQ(rewrite.patches.size(), 5u); // zones 0 and 4, the EXi slot, the kit and the sequence
    const CompactPCGPatch& stereo = rewrite.patches[1];
    EXPECT_EQ(stereo.owner, "program/17/3");
    EXPECT_EQ(stereo.originalBankUUID, kUserStereoBank);
    // The stereo bit of the original moves onto the target id, so a0 becomes a1.
    EXPECT_EQ(stereo.targetBankUUID, "00112233445566778899aabbccddeea1");
    EXPECT_EQ(stereo.originalNumber, 5);
    EXPECT_EQ(stereo.targetNumber, 3);
    EXPECT_EQ(rewrite.patches[0].targetBankUUID, kTargetBank);
    EXPECT_EQ(rewrite.patches[2].numberWidth, 14);
    EXPECT_EQ(rewrite.patches[3],
              (CompactPCGPatch{"drumKit/1/5", rewrite.patches[3].bankBitOffset,
                               rewrite.patches[3].numberBitOffset, 16, kUserBank, 12, kTargetBank, 1, true}));
    EXPECT_EQ(rewrite.patches[4].owner, "waveSequence/1/0");
    EXPECT_EQ(rewrite.patches[4].targetNumber, 4);

    // The rewritten references read back with their new values; the rest of each record is untouched.
    const std::vector<CompactPCGReference> after =
        CompactPCGReferences::collect(rewrite.data, programs, std::vector<PCGSecondaryAddress>{});
    const std::vector<CompactPCGReference> original =
        CompactPCGReferences::collect(before, programs, std::vector<PCGSecondaryAddress>{});
    ASSERT_EQ(after.size(), original.size());
    EXPECT_EQ(after[0].bank.rawHex(), kTargetBank);
    EXPECT_EQ(after[4].bank.rawHex(), "00112233445566778899aabbccddeea1");
    EXPECT_EQ(after[5].number, 3);
    for (std::size_t index : {1, 2, 3}) { // ROM, EXs and retained
        EXPECT_EQ(after[index], original[index]);
    }
    EXPECT_NO_THROW(PCGSetListReader::validate(PCGChunkReader::read(rewrite.data), rewrite.data));

    const std::string invariant = CompactPCGReferences::invariant(before, rewrite.patches);
    // Patched fields and bank checksum bytes do not count, so the file before and after the
    // rewrite must give one digest although their bytes differ.
    EXPECT_EQ(CompactPCGReferences::invariant(rewrite.data, rewrite.patches), invariant);
    Bytes changed = rewrite.data;
    changed[static_cast<std::size_t>(rewrite.patches[0].bankBitOffset / 8) - 1] ^= 1; // the zone's type byte
    EXPECT_NE(CompactPCGReferences::invariant(changed, rewrite.patches), invariant);
    changed = rewrite.data;
    // In a CBK1 chunk the byte at offset 11 is ordinary content, unlike in the four bank kinds
    // below, so a change there has to show.
    changed[PCGChunkReader::read(changed).descendants("CBK1").front()->offset + 11] ^= 1;
    EXPECT_NE(CompactPCGReferences::invariant(changed, rewrite.patches), invariant);

    // Without patches only the four bank kinds lose their checksum bytes.
    Bytes zeroed = before;
    const PCGChunk root = PCGChunkReader::read(before);
    for (const char* tag : {"PBK1", "MBK1", "WBK1", "DBK1"}) {
        for (const PCGChunk* chunk : root.descendants(tag)) {
            zeroed[chunk->offset + 11] = 0;
        }
    }
    EXPECT_EQ(CompactPCGReferences::invariant(before, {}), SHA256::hexDigest(zeroed));
}

// Telling two invariants apart by their bytes gives what comparing the two digests gives.
TEST(CompactPCGReferences, SameInvariantAgreesWithComparingTheDigests) {
    const Bytes before = referenceFixture().bytes();
    const std::vector<PCGObjectAddress> programs{kZoneProgram, kDrumProgram, kEXiProgram};
    const CompactPCGReferences::Rewrite rewrite = CompactPCGReferences::transform(
        before, programs, referencePlan(), {kRetainedBank}, std::vector<PCGSecondaryAddress>{});
    const PCGChunk root = PCGChunkReader::read(before);
    const auto changedAt = [&](std::size_t offset, std::uint8_t bits) {
        Bytes changed = rewrite.data;
        changed[offset] ^= bits;
        return changed;
    };
    const auto zoneType = static_cast<std::size_t>(rewrite.patches[0].bankBitOffset / 8) - 1;
    const auto numberByte = static_cast<std::size_t>(rewrite.patches[0].numberBitOffset / 8);
    // The flag says whether the bytes should count as the same. Changes inside a patched field or
    // at a bank's checksum byte are ignored; the last three rows each flip one bit elsewhere. The
    // final byte catches a comparison that stops after the last patch.
    const std::vector<std::tuple<std::string, Bytes, bool>> rows{
        {"the rewrite", rewrite.data, true},
        {"the same bytes", before, true},
        {"a patched number", changedAt(numberByte, 1u << (rewrite.patches[0].numberBitOffset % 8)), true},
        {"a bank checksum", changedAt(root.descendants("PBK1").front()->offset + 11, 0x5A), true},
        {"the byte before a patch", changedAt(zoneType, 1), false},
        {"another chunk's byte", changedAt(root.descendants("CBK1").front()->offset + 11, 1), false},
        {"the last byte", changedAt(rewrite.data.size() - 1, 0x80), false},
    };
    for (const auto& [name, other, same] : rows) {
        SCOPED_TRACE(name);
        EXPECT_EQ(CompactPCGReferences::invariant(before, rewrite.patches) ==
                      CompactPCGReferences::invariant(other, rewrite.patches),
                  same);
        EXPECT_EQ(CompactPCGReferences::sameInvariant(before, other, rewrite.patches), same);
        EXPECT_EQ(CompactPCGReferences::sameInvariant(other, before, rewrite.patches), same);
    }
    test::expectErrorCase<CompactExportError>(
        [&] {
            // A bank offset of -8 bits lies before the first byte, so the patch has to be refused
            // before it is used as an index.
            CompactPCGReferences::sameInvariant(before, rewrite.data,
                                                std::vector<CompactPCGPatch>{{"program/0/0", -8, 0, 8}});
        },
        CompactExportError::Case::invalidOutput);
}

// A writer's invariant is remembered for the file it wrote only while the file holds exactly the bytes it
// was taken of, and only under the file's stamp and the patches' fields.
TEST(CompactPCGReferences, RemembersTheInvariantOfAWrittenFileOnlyForItsBytes) {
    const test::TemporaryDirectory folder;
    const Bytes before = referenceFixture().bytes();
    const std::vector<PCGObjectAddress> programs{kZoneProgram, kDrumProgram, kEXiProgram};
    const CompactPCGReferences::Rewrite rewrite = CompactPCGReferences::transform(
        before, programs, referencePlan(), {kRetainedBank}, std::vector<PCGSecondaryAddress>{});
    const std::string invariant = CompactPCGReferences::invariant(before, rewrite.patches);
    const fs::path file = test::writeFixtureFile(folder / "Set.PCG", rewrite.data);
    const test::VolumeTrustOverride trust(true);
    // Reads the stamp anew on each call, because the file is rewritten near the end and a stored
    // stamp would still describe the earlier bytes.
    const auto stamp = [&] { return *FileHashScope::operationStampAt(file); };

    // No FileHashScope is open yet, so this call must leave nothing behind for the lookup made
    // after the scope opens.
    CompactPCGReferences::rememberWrittenInvariant(file, rewrite.data, rewrite.patches, invariant);
    const FileHashScope operation;
    EXPECT_EQ(CompactPCGReferences::rememberedInvariant(stamp(), rewrite.patches), std::nullopt);
    // These bytes have the right invariant but are not what the file holds, so an equal invariant
    // is not enough to be remembered.
    CompactPCGReferences::rememberWrittenInvariant(file, before, rewrite.patches, invariant);
    EXPECT_EQ(CompactPCGReferences::rememberedInvariant(stamp(), rewrite.patches), std::nullopt);

    CompactPCGReferences::rememberWrittenInvariant(file, rewrite.data, rewrite.patches, invariant);
    EXPECT_EQ(CompactPCGReferences::rememberedInvariant(stamp(), rewrite.patches), invariant);
    std::vector<CompactPCGPatch> other = rewrite.patches;
    // A width of 15 instead of 16 would leave other bits out of the digest, so the remembered
    // value must not answer for these patches.
    other.front().numberWidth -= 1;
    EXPECT_EQ(CompactPCGReferences::rememberedInvariant(stamp(), other), std::nullopt);
    Bytes longer = rewrite.data;
    longer.push_back(0);
    test::writeFixtureFile(file, longer);
    EXPECT_EQ(CompactPCGReferences::rememberedInvariant(stamp(), rewrite.patches), std::nullopt);
}

TEST(CompactPCGReferences, RefusesReferencesItCannotPlace) {
    // A case breaks either the file through change or the plan through multisamples. The whole
    // message is compared, so a refusal for another reason fails the test.
    struct Case {
        std::string name;
        std::function<void(PCGFixture&)> change;
        std::vector<CompactNumberMapping> multisamples;
        std::string expected;
    };
    const std::string blocked = "Kompaktexport gesperrt: ";
    // Both listed programs play sample 5, yet the message names 17:3, because references are
    // handled by address and not in list order. The target 16,384 fits a zone's 16-bit number but
    // not the 14-bit EXi one.
    const std::vector<Case> cases{
        {"sampling RAM",
         [](PCGFixture& fixture) {
             Record::setZone(fixture.programRecord(17, 3), 0, 0, 1, Secondary::kSamplingRAMBank, 5);
         },
         {{5, 3}, {6, 4}},
         blocked + "Keine Zielzuordnung für program/17/3, Sample 5"},
        {"bank not planned",
         [](PCGFixture& fixture) {
             Record::setZone(fixture.programRecord(17, 3), 0, 0, 1, "0123456789abcdef0123456789abcde0", 5);
         },
         {{5, 3}, {6, 4}},
         blocked + "Keine Zielzuordnung für program/17/3, Sample 5"},
        {"number not planned",
         [](PCGFixture&) {},
         {{6, 4}},
         blocked + "Keine Zielzuordnung für program/17/3, Sample 5"},
        {"oscillator mode 3",
         [](PCGFixture& fixture) { Record::setOscillatorMode(fixture.programRecord(17, 3), 3); },
         {{5, 3}, {6, 4}},
         blocked + "Unbekannter Oszillatormodus"},
        {"zone type 3",
         [](PCGFixture& fixture) { Record::setZone(fixture.programRecord(17, 3), 1, 7, 3, kUserBank, 5); },
         {{5, 3}, {6, 4}},
         blocked + "Unbekannte Sample-Zone"},
        {"target number too wide for EXi",
         [](PCGFixture&) {},
         {{5, 16'384}, {6, 4}},
         CompactExportError::invalidOutput().what()},
    };
    for (const Case& each : cases) {
        PCGFixture fixture = referenceFixture();
        // Has to come before the change, so that the mode 3 case can overwrite it. The zone type
        // case puts its bad type on the second oscillator, which must be in use to be read.
        Record::setOscillatorMode(fixture.programRecord(17, 3), 1); // both oscillators in use
        each.change(fixture);
        const Bytes data = fixture.bytes();
        try {
            CompactPCGReferences::transform(data, std::vector<PCGObjectAddress>{kEXiProgram, kZoneProgram},
                                            referencePlan(each.multisamples), {kRetainedBank},
                                            std::vector<PCGSecondaryAddress>{});
            ADD_FAILURE() << each.name << ": transformed";
        } catch (const CompactExportError& error) {
            EXPECT_EQ(error.what(), each.expected) << each.name;
        }
    }

    PCGFixture wide = referenceFixture();
    // 598 fits the 16-bit field, but as a flat wave sequence number it leads to no sequence.
    // collect reports this as a read error, not as one of the export errors above.
    Record::setZone(wide.programRecord(17, 3), 0, 0, 2, kUserBank, 598);
    const Bytes data = wide.bytes();
    test::expectErrorCase<SampleReadError>(
        [&] {
            CompactPCGReferences::collect(data, std::vector<PCGObjectAddress>{kZoneProgram},
                                          std::vector<PCGSecondaryAddress>{});
        },
        SampleReadError::Case::invalidReference);
}

TEST(CompactPCGReferences, RefusesARecordBeyondItsBankBeforeReadingIt) {
    // A user bank that declares four programs: program 5 would lie in the bytes after it.
    PCGFixture fixture = PCGFixture::minimal();
    // The bank holds records 0 to 3 and another bank follows it, so an unchecked offset for
    // program 5 would land on bytes that exist instead of running off the end.
    fixture.addChunk("PRG1",
                     test::makeBank("PBK1", 4, test::PCGLayout::kProgramRecordBytes, test::programCode(17)));
    fixture.addProgramBank(18);
    const Bytes data = fixture.bytes();
    const PCGChunk root = PCGChunkReader::read(data);

    EXPECT_NO_THROW(CompactPCGReferences::locate(test::program(17, 3), data, root));
    // Bank 19 and combi bank 7 are not added to this file: a missing bank is refused with the same
    // error as an index past the declared count.
    for (const PCGObjectAddress& address : {test::program(17, 5), test::program(17, 128), test::program(6, 0),
                                            test::program(19, 0), test::combi(7, 0)}) {
        test::expectErrorCase<CompactExportError>([&] { CompactPCGReferences::locate(address, data, root); },
                                                  CompactExportError::Case::invalidOutput);
    }
    test::expectErrorCase<CompactExportError>(
        [&] {
            CompactPCGReferences::collect(data, std::vector<PCGObjectAddress>{test::program(17, 5)},
                                          std::vector<PCGSecondaryAddress>{});
        },
        CompactExportError::Case::invalidOutput);
}

} // namespace
} // namespace tessaro
