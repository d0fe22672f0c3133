/*
 * Clears uses of a sound by changing the project, and checks which record each kind of use leaves
 * behind. A timbre use becomes a combi edit that switches the timbre Off, a slot use removes its
 * draft slot, and a drum track use becomes a sound edit with the track disabled. The first and
 * last of these need the owner's source, because the new edit stores the original bytes it was
 * made against. Existing edits of the same timbre or sound are extended, so their other settings
 * must survive.
 */
#include "Document/DraftDependencyError.h"
#include "Document/SoundCommonSettings.h"
#include "TargetLibrary/LibraryReferenceClearing.h"
#include "Tests/Support/ErrorExpectations.h"
#include "Tests/Support/PCGFixture.h"
#include "Tests/Support/PCGRecordFixture.h"
#include "Tests/Support/Printers.h"
#include "Tests/Support/SoundRecordFixture.h"
#include "Tests/Support/TemporaryDirectory.h"
#include "Tests/Support/WholeSetFixture.h"

#include <gtest/gtest.h>
#include <optional>
#include <vector>

namespace tessaro {
namespace {

using test::combi;
using test::program;
namespace Record = test::PCGRecordFixture;

// Timbre n's block starts at 4802 + 188 * n in the combi record: timbre 2 at 5178 and timbre 5 at
// 5742.
constexpr std::size_t kClearedTimbreBlocks = 4802;
constexpr std::size_t kClearedBlockBytes = 188;

// A source whose combi 7:0 plays program 17:0 on timbres 2 and 5, and whose program 17:1 has its drum
// track on 17:0 and common settings a sound edit can read (a zeroed record has tempo 0).
test::PCGFixture usingSource() {
    test::PCGFixture fixture = test::soundBankFixture({17}, {7});
    const std::span<std::uint8_t> record = fixture.combiRecord(7, 0);
    // Timbres 2 and 5 have different nonzero status codes, so both play the program and both have
    // something to switch off.
    Record::setTimbre(record, 2, {.programIndex = 0, .programBankID = 17, .status = 1});
    Record::setTimbre(record, 5, {.programIndex = 0, .programBankID = 17, .status = 2, .volume = 100});
    Record::setDrumTrackProgram(fixture.programRecord(17, 1), 17, 0);
    test::SoundRecordFixture::setCommonSettings(fixture.programRecord(17, 1), {.tempo = 9000});
    return fixture;
}

class LibraryReferenceClearingTest : public testing::Test {
protected:
    // `source` is initialized from `library` and `fixture`, so it has to remain the last member
    // declared.
    LibraryReferenceClearingTest() : source(library.addSource("Using", fixture)) {}

    // Each call draws a new row ID, so two uses of the same timbre are never equal as rows and can
    // only be matched by owner and timbre.
    LibraryReference timbreUse(int timbre) const {
        LibraryReference use;
        use.id = UUID::random();
        use.owner = {source.id, combi(7, 0)};
        use.timbre = timbre;
        return use;
    }

    // Copies the 188 bytes out, so the result stays valid independently of the fixture's record.
    Bytes block(int timbre) {
        const std::span<std::uint8_t> record = fixture.combiRecord(7, 0);
        const auto start = record.begin() + static_cast<std::ptrdiff_t>(kClearedTimbreBlocks + kClearedBlockBytes * timbre);
        return {start, start + static_cast<std::ptrdiff_t>(kClearedBlockBytes)};
    }

    // The expected block is the real one from the source, as an edit made against this combi would
    // hold it. The combi index is left at its default.
    CombiTimbreEdit storedEdit(int timbre) {
        CombiTimbreEdit edit;
        edit.sourceID = source.id;
        edit.bank = 7;
        edit.timbre = timbre;
        edit.expectedTimbre = block(timbre);
        return edit;
    }

    test::TemporaryDirectory folder;
    test::PCGFixture fixture = usingSource();
    test::LibraryProjectFixture library{folder.path(), test::libraryBase()};
    SourceVersion source;
};

TEST_F(LibraryReferenceClearingTest, TimbreUsesBecomeStatusOffEditsAgainstTheirOwnBlocks) {
    // Timbre 5 has a stored volume that clearing must keep. Timbre 3 is not among the uses and
    // must come through unchanged.
    CombiTimbreEdit louder = storedEdit(5);
    louder.volume = 90;
    CombiTimbreEdit muted = storedEdit(3);
    muted.muted = true;
    library.project.combiEdits = {louder, muted};
    const KronosProject before = library.project;

    // Timbre 2 is named twice, under different row IDs, and must still give a single edit.
    LibraryEditor::clear({timbreUse(2), timbreUse(5), timbreUse(2)}, library.project);

    ASSERT_EQ(library.project.combiEdits.size(), 3u);
    // Edits that are touched go behind the untouched ones, in the order of their last mention.
    // From 5, 3 and the uses 2, 5, 2 the list becomes 3, 5, 2.
    EXPECT_EQ(library.project.combiEdits[0], before.combiEdits[1]);
    const CombiTimbreEdit& five = library.project.combiEdits[1];
    const CombiTimbreEdit& two = library.project.combiEdits[2];
    EXPECT_EQ(five.timbre, 5);
    EXPECT_EQ(five.statusCode, 0);
    EXPECT_EQ(five.volume, 90);
    EXPECT_EQ(five.expectedTimbre, block(5));
    EXPECT_EQ(two.timbre, 2);
    EXPECT_EQ(two.statusCode, 0);
    // Timbre 2 had no stored edit, so only the status is set and the volume remains as it is in
    // the record.
    EXPECT_FALSE(two.volume);
    EXPECT_EQ(two.expectedTimbre, block(2));
    EXPECT_EQ(two.sourceID, source.id);
    EXPECT_EQ(two.address(), combi(7, 0));

    // Clearing again gives the same records.
    const KronosProject once = library.project;
    // The uses are given as 5, then 2, which matches the stored order. Since edits compare by
    // position, naming them the other way round would give a different list with the same content.
    LibraryEditor::clear({timbreUse(5), timbreUse(2)}, library.project);
    EXPECT_EQ(library.project, once);
}

TEST_F(LibraryReferenceClearingTest, SlotUsesRemoveTheirSlotsAndOnlyOwnerUsesNeedTheirSource) {
    library.project.draftSetlists.push_back({UUID::random(), "Live", {}, std::nullopt});
    for (int slot = 0; slot < 3; ++slot) {
        library.project.draftSetlists[0].slots.push_back(fixture.draftSlot(source.id, 0, slot));
    }
    const std::vector<DraftSlot> slots = library.project.draftSetlists[0].slots;
    // The owner has a random source ID that the project does not know. The slot link alone
    // identifies what is to be removed.
    LibraryReference slotUse;
    slotUse.owner = {UUID::random(), program(17, 0)};
    slotUse.slot = ReviewSlotLink{slots[1].id, library.project.draftSetlists[0].id, "Live", 1, "Slot"};

    EXPECT_TRUE(LibraryEditor::clearableOwner({source.id, program(17, 0)}, library.project));
    EXPECT_FALSE(LibraryEditor::clearableOwner(slotUse.owner, library.project));
    LibraryEditor::clear({slotUse}, library.project);
    // Only the slot with the linked ID goes; its neighbours keep their order, and the set list
    // itself remains.
    EXPECT_EQ(library.project.draftSetlists[0].slots, (std::vector<DraftSlot>{slots[0], slots[2]}));
    EXPECT_EQ(library.project.draftSetlists.size(), 1u);

    LibraryReference nothing;
    // Neither slot, timbre nor drum track is set, so this use depends on its owner, whose source
    // cannot be found.
    nothing.owner = slotUse.owner;
    const KronosProject before = library.project;
    test::expectErrorCase<DraftDependencyError>([&] { LibraryEditor::clear({nothing}, library.project); },
                                                DraftDependencyError::Case::missingSource);
    LibraryEditor::clear({}, library.project);
    // The snapshot was taken before the failed call too, so this covers both: the refused use
    // changed nothing, and neither did the empty list.
    EXPECT_EQ(library.project, before);
}

TEST_F(LibraryReferenceClearingTest, DrumTrackUsesAddTheSwitchToTheStoredOrTheRecordsSettings) {
    LibraryReference drumUse;
    drumUse.owner = {source.id, program(17, 1)};
    drumUse.drumTrack = true;
    const std::span<std::uint8_t> raw = fixture.programRecord(17, 1);
    const Bytes record(raw.begin(), raw.end());

    LibraryEditor::clear({drumUse}, library.project);
    ASSERT_EQ(library.project.soundEdits.size(), 1u);
    // No edit was stored, so the new one starts from the settings in the record itself and differs
    // from them only by the switch.
    SoundCommonSettings expected = SoundCommonSettings::read(record);
    // Guards the expectation: a tempo of 9000 shows that the settings really came from the record
    // and not from defaults.
    EXPECT_EQ(expected.tempo, 9000);
    expected.disabledDrumTrack = true;
    EXPECT_EQ(library.project.soundEdits[0].settings, expected);
    EXPECT_EQ(library.project.soundEdits[0].expectedRecord, record);

    // A stored edit keeps its settings, gains the switch and moves behind the others.
    SoundControlEdit renamed{source.id, program(17, 1), record, SoundCommonSettings::read(record)};
    renamed.settings.nameOverride = "Kit";
    renamed.settings.tempo = 14000;
    SoundControlEdit unrelated{source.id, program(17, 0), record, SoundCommonSettings::read(record)};
    unrelated.settings.karmaEnabled = true;
    // The edit to be extended stands first, so its change of position can be seen: afterwards the
    // unrelated one is at 0 and the extended one at 1.
    library.project.soundEdits = {renamed, unrelated};
    LibraryEditor::clear({drumUse}, library.project);
    ASSERT_EQ(library.project.soundEdits.size(), 2u);
    EXPECT_EQ(library.project.soundEdits[0], unrelated);
    // The name "Kit" and the tempo 14000 come from the stored edit. Starting again from the record
    // would bring back 9000.
    SoundControlEdit switched = renamed;
    switched.settings.disabledDrumTrack = true;
    EXPECT_EQ(library.project.soundEdits[1], switched);
}

} // namespace
} // namespace tessaro
