/*
 * Checks which programs SecondaryLibraryEditor::references reports as users of one wave sequence
 * or drum kit address. usesBase builds a bank with known zones, the fixture wraps it in a project,
 * and usesOf asks the question and reduces the answer to comparable rows. The first test reads the
 * untouched base; the second edits the project's library state, adds a source and asks again
 * through the same helper. Results are compared as ordered vectors, so a wrong order fails just as
 * a missing use does.
 */
#include "PCG/PCGSecondaryAddress.h"
#include "TargetLibrary/SecondaryLibraryReferences.h"
#include "Tests/Support/PCGFixture.h"
#include "Tests/Support/PCGRecordFixture.h"
#include "Tests/Support/PCGSecondaryFixture.h"
#include "Tests/Support/Printers.h"
#include "Tests/Support/WholeSetProjectFixture.h"
#include "Tests/Support/TemporaryDirectory.h"
#include "Tests/Support/WholeSetFixture.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace tessaro {
namespace {

using test::program;
namespace Record = test::PCGRecordFixture;
namespace Secondary = test::PCGSecondaryFixture;

using test::kitAt;
using test::sequenceAt;

// What a test compares of a use.
struct SecondaryUse {
    LibraryObjectID owner;
    std::string name;
    std::string detail;
    // Empty for the Tone Adjust use, which is reported without an address of its own.
    std::optional<PCGSecondaryAddress> resource;
    bool operator==(const SecondaryUse&) const = default;
};

// secondaryLibraryBase() where 17:5 plays wave sequence 150 in zone 2 of oscillator 1 too, "Zebra" (17:8)
// and "Ärger" (17:9) play it, 17:7 has a Tone Adjust that switches samples, and the EXi program 18:0
// has a wave-sequence zone.
test::PCGFixture usesBase() {
    test::PCGFixture fixture = test::secondaryLibraryBase();
    // Oscillator and zone count from 0 here but from 1 in the reported detail: 0 and 1 come back
    // as "OSC 1 · Zone 2". The 2 after them is the zone type.
    Record::setZone(fixture.programRecord(17, 5), 0, 1, 2, Secondary::kROMBank, 150);
    Record::setProgramToneAdjust(fixture.programRecord(17, 7), 0, Record::assignment(40));
    for (const int index : {8, 9}) {
        Record::setZone(fixture.programRecord(17, index), 0, 0, 2, Secondary::kROMBank, 150);
    }
    // The record stores Ä as the single byte C4, so the name must be converted before it can equal
    // the literal "Ärger" expected below. The escape ends after C4 because r is not a hex digit.
    fixture.setProgramName(17, 8, "Zebra").setProgramName(17, 9, "\xC4rger");
    // 18:0 appears in no expected list below: zone bytes in an EXi program must not count as a
    // use.
    Record::setZone(fixture.programRecord(18, 0), 0, 0, 2, Secondary::kROMBank, 150);
    return fixture;
}

class SecondaryLibraryReferencesTest : public testing::Test {
protected:
    std::vector<SecondaryUse> usesOf(const PCGSecondaryAddress& target,
                            const std::vector<PCGSecondaryCopy>& copies = {},
                            const std::vector<WholeSetMergePlacement>& placements = {}) const {
        std::vector<SecondaryUse> uses;
        for (const SecondaryLibraryUse& use :
             SecondaryLibraryEditor::references(target, library.project, copies, placements)) {
            uses.push_back({use.owner, use.name, use.detail, use.resource});
        }
        return uses;
    }

    LibraryObjectID baseSound(int bank, int index) const { return {library.base.id, program(bank, index)}; }

    // Must stay ahead of library, whose initializer needs the path. Members are destroyed in
    // reverse order, so the folder outlives the project.
    test::TemporaryDirectory folder;
    test::LibraryProjectFixture library{folder.path(), usesBase()};
};

const std::string kToneAdjust = "Tone Adjust · dynamischer Klangquellenwechsel zuerst prüfen";

TEST_F(SecondaryLibraryReferencesTest, UsesAreNamedByOwnerOscillatorAndZoneAndSortedByCodePoints) {
    // Program 17:5 in the instrument's bytes: zone type 2, number 96 00.
    test::PCGFixture fixture = usesBase();
    const std::span<std::uint8_t> record = fixture.programRecord(17, 5);
    // The zone type sits in the low two bits. The number is stored low byte first: 150 is 0x96,
    // followed by 0x00.
    ASSERT_EQ(record[2774] & 0x03, 2);
    ASSERT_EQ(record[2792], 0x96);
    ASSERT_EQ(record[2793], 0x00);
    // Z is U+005A and Ä is U+00C4, so "Zebra" comes before "Ärger"; a German collation would swap
    // them. Rows with the same name follow program number, then zone.
    EXPECT_EQ(usesOf(sequenceAt(1, 0)),
              (std::vector<SecondaryUse>{
                  {baseSound(17, 5), "Sound", "Program U-A 005 · OSC 1 · Zone 1", sequenceAt(1, 0)},
                  {baseSound(17, 5), "Sound", "Program U-A 005 · OSC 1 · Zone 2", sequenceAt(1, 0)},
                  {baseSound(17, 7), "Sound", kToneAdjust, std::nullopt},
                  {baseSound(17, 8), "Zebra", "Program U-A 008 · OSC 1 · Zone 1", sequenceAt(1, 0)},
                  {baseSound(17, 9), "Ärger", "Program U-A 009 · OSC 1 · Zone 1", sequenceAt(1, 0)},
              }));
    // A drum program's kit sits in zone 1; the dynamic use stands for every target.
    EXPECT_EQ(usesOf(kitAt(1, 0)),
              (std::vector<SecondaryUse>{
                  {baseSound(17, 6), "Sound", "Program U-A 006 · OSC 1 · Zone 1", kitAt(1, 0)},
                  {baseSound(17, 7), "Sound", kToneAdjust, std::nullopt},
              }));
    EXPECT_EQ(usesOf(sequenceAt(2, 9)), (std::vector<SecondaryUse>{{baseSound(17, 7), "Sound", kToneAdjust, std::nullopt}}));
}

TEST_F(SecondaryLibraryReferencesTest, TheLibraryDecidesWhereAReferenceLandsAndWhichUsesCount) {
    SecondaryLibraryState state{library.base.id};
    // The zone bytes still name 1:0. A relocation changes only where that reference lands, so the
    // use is found under 2:5 while its resource stays 1:0.
    state.relocations = {{sequenceAt(1, 0), sequenceAt(2, 5)}};
    state.disabledUses = {{baseSound(17, 8), sequenceAt(1, 0)}};
    library.project.secondaryLibrary = state;
    // With 17:8 disabled for this address and 17:7 and 17:9 removed, only the two zones of 17:5
    // are left. Removing 17:7 also takes away the dynamic use, which is why the query for 1:0 can
    // be empty.
    library.project.removedPrograms = {program(17, 7), program(17, 9)};
    const std::vector<SecondaryUse> expected{
        {baseSound(17, 5), "Sound", "Program U-A 005 · OSC 1 · Zone 1", sequenceAt(1, 0)},
        {baseSound(17, 5), "Sound", "Program U-A 005 · OSC 1 · Zone 2", sequenceAt(1, 0)},
    };
    EXPECT_EQ(usesOf(sequenceAt(2, 5)), expected);
    EXPECT_TRUE(usesOf(sequenceAt(1, 0)).empty());

    // An addition's reference lands where its planned copy goes; without one it lands nowhere.
    test::PCGFixture other = test::soundBankFixture({17}, {});
    other.addWaveSequenceBank(1);
    Record::setOscillatorMode(other.programRecord(17, 0), 1);
    Record::setZone(other.programRecord(17, 0), 1, 4, 2, Secondary::kROMBank, 150);
    const SourceVersion added = library.addSource("Other", other);
    // The program is placed at 17:20, yet its use is still reported under the source address 17:0
    // and as "U-A 000".
    const std::vector<WholeSetMergePlacement> placed{{added.id, program(17, 0), program(17, 20)}};
    const std::vector<PCGSecondaryCopy> copies{{added.id, sequenceAt(1, 0), sequenceAt(2, 3), {}, {}, {}}};
    EXPECT_EQ(
        usesOf(sequenceAt(2, 3), copies, placed),
        (std::vector<SecondaryUse>{{{added.id, program(17, 0)}, "", "Program U-A 000 · OSC 2 · Zone 5", sequenceAt(1, 0)}}));
    EXPECT_TRUE(usesOf(sequenceAt(2, 3), {}, placed).empty());
    // The addition's own 1:0 does not follow the base library's relocation to 2:5, so this list is
    // unchanged.
    EXPECT_EQ(usesOf(sequenceAt(2, 5), copies, placed), expected);
}

} // namespace
} // namespace tessaro
