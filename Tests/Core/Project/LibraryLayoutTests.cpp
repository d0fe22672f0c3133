/*
 * Checks edits to raw program and combi records byte by byte: making a program empty, and
 * rewriting program references after programs have moved in the library. Emptying is measured
 * against EmptySetTarget::quiet, so the expectations state only what differs from that quiet
 * record for the given engine. References are driven by the project's relocations, its removed
 * programs and its base source, which one test changes step by step.
 */
#include "Document/LibraryRecords.h"
#include "PCG/SoundEditError.h"
#include "Project/EmptySetTarget.h"
#include "Project/LibraryLayout.h"
#include "Tests/Support/ErrorExpectations.h"
#include "Tests/Support/PCGFixture.h"

#include <gtest/gtest.h>
#include <numeric>

namespace tessaro {
namespace {

using test::prg;

// A program record whose every byte differs from its neighbours, so that each cleared or kept byte shows.
Bytes countingProgram() {
    // Byte i holds (i + 1) modulo 256, as the counter wraps after 255. Byte 2558 is therefore
    // 0xFF, so replacing its low three bits is visible for both engines.
    Bytes record(4960);
    std::iota(record.begin(), record.end(), std::uint8_t{1});
    return record;
}

TEST(TargetProgramRemoval, TheEmptyProgramClearsOnlyWhatItsEngineUses) {
    const Bytes original = countingProgram();
    for (const PCGProgramEngine engine : {PCGProgramEngine::hd1, PCGProgramEngine::exi}) {
        const Bytes quiet = EmptySetTarget::quiet(original, "Init Program", false);
        const Bytes empty = TargetProgramRemoval::emptyRecord(original, engine);
        ASSERT_EQ(empty.size(), 4960u);
        // Bit 0x10 is cleared on top of the quiet record, for both engines.
        EXPECT_EQ(empty[1295], quiet[1295] & ~0x10);
        EXPECT_EQ(empty[2558] & 0xF8, quiet[2558] & 0xF8);
        // The low three bits select the engine, 3 for exi and 0 for hd1, while the upper five stay
        // as in the quiet record.
        EXPECT_EQ(empty[2558] & 0x07, engine == PCGProgramEngine::exi ? 3 : 0);
        for (const std::size_t table : {2774u, 3240u}) {
            // Eight entries of 22 bytes: the first table covers bytes 2774 to 2949, the second
            // 3240 to 3415.
            for (std::size_t entry = table; entry < table + 8 * 22; entry += 22) {
                if (engine == PCGProgramEngine::exi) {
                    // Byte 2,857 (EXi slot 1's instrument type) lies inside the first HD-1 zone table.
                    for (std::size_t byte = entry; byte < entry + 22; ++byte) {
                        EXPECT_EQ(empty[byte], byte == 2857 ? 0 : quiet[byte]) << byte;
                    }
                } else {
                    // For hd1 an entry loses the low two bits of its first byte and the whole of
                    // bytes 1 to 19; byte 20 is kept.
                    EXPECT_EQ(empty[entry], quiet[entry] & 0xFC);
                    EXPECT_TRUE(std::all_of(empty.begin() + entry + 1, empty.begin() + entry + 20,
                                            [](std::uint8_t byte) { return byte == 0; }));
                    EXPECT_EQ(empty[entry + 20], quiet[entry + 20]);
                }
            }
        }
        EXPECT_EQ(empty[3909], engine == PCGProgramEngine::exi ? 0 : quiet[3909]);
        EXPECT_EQ(LibraryLayout::empty(original, PCGObjectKind::program, engine), empty);
    }
    // Without a known engine the record is emptied as for hd1.
    EXPECT_EQ(LibraryLayout::empty(original, PCGObjectKind::program, std::nullopt),
              TargetProgramRemoval::emptyRecord(original, PCGProgramEngine::hd1));
    // Only a whole program record can be made empty.
    for (const std::size_t size : {4959u, 4961u}) {
        test::expectErrorCase<SoundEditError>(
            [&] { TargetProgramRemoval::emptyRecord(Bytes(size, 1), PCGProgramEngine::hd1); },
            SoundEditError::Case::invalidSettings);
    }
}

TEST(LibraryLayout, ReferencesFollowTheLibraryForPlayingTimbresAndEveryDrumTrack) {
    KronosProject project;
    const UUID base = UUID::random();
    project.fullSetBaseSourceID = base;
    // Maps the old place to the new one: bank 17, number 1 becomes bank 18, number 9. In the
    // records the number byte comes before the bank byte.
    project.libraryRelocations = {{prg(17, 1), prg(18, 9)}};

    Bytes combi(7810, 0);
    for (int timbre = 0; timbre < 4; ++timbre) { // statuses Off, INT, BTH, EXT, all playing program 17:1
        const std::size_t block = 4802 + 188 * static_cast<std::size_t>(timbre);
        combi[block] = 1;
        combi[block + 1] = 17;
        // The status sits in the top three bits, giving 0x00, 0x20, 0x40 and 0x60 for the four
        // timbres.
        combi[block + 2] = static_cast<std::uint8_t>(timbre << 5);
    }
    const Bytes moved = LibraryLayout::references(combi, PCGObjectKind::combi, project);
    for (int timbre = 0; timbre < 4; ++timbre) {
        const std::size_t block = 4802 + 188 * static_cast<std::size_t>(timbre);
        // Only INT and BTH count as playing, so the Off and EXT timbres keep 17:1 although that
        // program has moved.
        const bool plays = timbre == 1 || timbre == 2;
        EXPECT_EQ(moved[block], plays ? 9 : 1) << timbre;
        EXPECT_EQ(moved[block + 1], plays ? 18 : 17) << timbre;
    }

    Bytes program(4960, 0);
    // The drum track's reference is moved with the rest of the record zero, so it depends on no
    // status.
    program[2688] = 1;
    program[2689] = 17;
    const Bytes drums = LibraryLayout::references(program, PCGObjectKind::program, project);
    EXPECT_EQ(drums[2688], 9);
    EXPECT_EQ(drums[2689], 18);
    // A removed program has no place: the reference keeps its bytes. Without a base nothing moves.
    project.removedPrograms = {prg(17, 1)};
    EXPECT_EQ(LibraryLayout::references(program, PCGObjectKind::program, project), program);
    project.removedPrograms.clear();
    project.fullSetBaseSourceID.reset();
    EXPECT_EQ(LibraryLayout::references(program, PCGObjectKind::program, project), program);
}

} // namespace
} // namespace tessaro
