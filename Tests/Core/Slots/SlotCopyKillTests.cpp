#include "Document/PCGDraftSlotReader.h"
#include "PCG/PCGSetListReader.h"
#include "Slots/PCGSlotCopyWriter.h"
#include "Support/Files.h"
#include "Tests/Support/KilledChild.h"
#include "Tests/Support/PCGFixture.h"
#include "Tests/Support/PCGWriterTesting.h"
#include "Tests/Support/TemporaryDirectory.h"

#include <gtest/gtest.h>
#include <random>

namespace tessaro {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kMaximumBytes = 64 * 1024 * 1024;

// Listed before anything is removed: a folder changed while it is read may skip entries.
std::vector<fs::path> filesIn(const fs::path& folder) {
    std::vector<fs::path> files;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        files.push_back(entry.path());
    }
    return files;
}

// A worker writes slot copies in a loop and is killed at random moments. Every copy it leaves must be
// complete: it validates and equals the copy an undisturbed write makes. Nothing but copies and hidden
// temporaries may remain, and the source must be untouched.
// Four shards with seeds of their own, so that CTest spreads them over the cores; 50 kills each (13 in
// the sanitised build, where every kill costs several times more).
class SlotCopyKill : public testing::TestWithParam<unsigned> {};

TEST_P(SlotCopyKill, EveryKillLeavesNoCopyOrACompleteOne) {
    const test::TemporaryDirectory folder = test::TemporaryDirectory::inMemory();
    test::PCGFixture fixture = test::PCGFixture::minimal();
    fixture.setSlotName(1, 0, "Piano").setSlotControl(1, 0, test::programSlotControl(17, 5, 100).bytes());
    const fs::path source = test::writeSourceBank(folder, fixture);
    const fs::path out = folder / "Out";
    const Bytes sourceBytes = readWholeFile(source, kMaximumBytes);

    const std::vector<PCGSlotSummary> slots = PCGSetListReader::read(source);
    const UUID sourceID = *UUID::fromString("6F1D7A52-0C3B-4E8A-9B21-5D4C3A2B1F00");
    const fs::path reference = folder / "Reference.PCG";
    PCGSlotCopyWriter::write(source, reference, PCGSetListReader::draftSlot(slots[128], sourceID, source),
                             PCGSetListReader::draftSlot(slots[2 * 128 + 4], sourceID, source));
    const Bytes expected = readWholeFile(reference, kMaximumBytes);

    const auto calibration = std::chrono::milliseconds(500);
    const test::KilledChildReport warmUp =
        test::runAndKill(TESSARO_CRASH_CHILD, {"copy", source.string(), out.string()},
                         std::chrono::duration_cast<std::chrono::microseconds>(calibration));
    const long copyTime = std::chrono::duration_cast<std::chrono::microseconds>(calibration).count() /
                          std::max(1, warmUp.endedCount);

    for (const fs::path& file : filesIn(out)) {
        fs::remove(file);
    }

    std::mt19937 random(1214 + GetParam());
    std::uniform_int_distribution<long> delay(0, 2 * copyTime);
    for (int kill = 0; kill < TESSARO_KILLS_PER_SHARD; ++kill) {
        const test::KilledChildReport said =
            test::runAndKill(TESSARO_CRASH_CHILD, {"copy", source.string(), out.string()},
                             std::chrono::microseconds(delay(random)));
        ASSERT_TRUE(said.lastBegun) << "kill " << kill;
        // Then clear the folder: each run numbers its copies from 0 again.
        for (const fs::path& file : filesIn(out)) {
            if (!test::isHiddenTemporary(file)) {
                ASSERT_EQ(readWholeFile(file, kMaximumBytes), expected) << file << ", kill " << kill;
            }
            fs::remove(file);
        }
    }
    EXPECT_NO_THROW(PCGSetListReader::validate(reference));
    EXPECT_EQ(readWholeFile(source, kMaximumBytes), sourceBytes);
}

INSTANTIATE_TEST_SUITE_P(Shards, SlotCopyKill, testing::Range(0u, 4u));

} // namespace
} // namespace tessaro
