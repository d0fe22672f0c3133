/*
 * Checks that the cache hands out a measured sample memory figure until a file it depends on
 * changes, and then measures again. A test gives the cache a capacity, a measuring function and
 * sometimes a check for empty sets, looks a PCG up through source() or completeBaseline(), and
 * tells a cached answer from a fresh one by calculationCount(). Changes are made visible by moving
 * modification times forward. Two tests use the process-wide shared() cache, whose figures and
 * count outlive a single test.
 */
#include "Project/EmptySetTarget.h"
#include "SampleBanks/SampleMemoryInventoryCache.h"
#include "SampleBanks/SamplePackageError.h"
#include "Samples/SampleReadError.h"
#include "Tests/Support/EmptyTargetFixture.h"
#include "Tests/Support/ErrorExpectations.h"
#include "Tests/Support/SourceBankFixture.h"
#include "Tests/Support/TemporaryDirectory.h"

#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace tessaro {
namespace {

namespace fs = std::filesystem;
using test::SourceBankFixture;

constexpr std::int64_t kSecond = test::kOneSecondBytes;
using test::oneSecondBank;

// Fits the real calculation to the function type the cache takes. The cache passes no value for
// includeNested when asked for a source and true when asked for a baseline.
SourceSampleMemory measure(const fs::path& pcg, std::optional<bool> includeNested) {
    return SourceSampleMemory::calculate(pcg, includeNested, test::walkingSharedAudioSearch());
}

// Moves the modification time of `file` ten seconds on: later than any write a test makes, whatever the
// clock's granularity.
void touch(const fs::path& file) {
    fs::last_write_time(file, fs::last_write_time(file) + std::chrono::seconds(10));
}

TEST(SampleMemoryInventoryCache, ServesAnUnchangedPCGWithoutMeasuringAgain) {
    test::TemporaryDirectory folder;
    const fs::path pcg = oneSecondBank().write(folder.path());
    SampleMemoryInventoryCache cache(3, measure);

    EXPECT_EQ(cache.source(pcg), (SourceSampleMemory{kSecond, false}));
    // The same file spelled with an extra "." must find the entry made by the line above, so the
    // key cannot be the path's raw text.
    EXPECT_EQ(cache.source(folder / "." / "Live.PCG"), (SourceSampleMemory{kSecond, false}));
    EXPECT_EQ(cache.calculationCount(), 1);

    // Clearing drops the figures but not the count, so the next lookup moves it from 1 to 2.
    cache.clear();
    EXPECT_EQ(cache.calculationCount(), 1);
    cache.source(pcg);
    EXPECT_EQ(cache.calculationCount(), 2);
}

TEST(SampleMemoryInventoryCache, MeasuresAgainAfterAFileItDependsOnChanged) {
    // `change` runs between two lookups, and `measuresAgain` says whether the second may still use
    // the first figure.
    struct Row {
        std::string name;
        std::function<void(const fs::path& folder)> change;
        bool measuresAgain;
        // Writes CompactMappings.json beside the PCG. With it, a file added anywhere in the folder
        // matters; without it, the same Notes.txt goes unnoticed.
        bool setFolder = false;
        // False leaves out the metadata script, so that a row can create it later.
        bool writesUserBank = true;
    };
    const std::vector<Row> rows{
        {"metadata script touched", [](const fs::path& f) { touch(f / "Live_UserBank.KSC"); }, true},
        {"metadata script created",
         [](const fs::path& f) {
             // The script did not exist at the first lookup, so the cache has to remember that it
             // was absent, not just the times of files it found.
             test::writeFixtureFile(f / "Live_UserBank.KSC", "#KORG Script Version 1.0");
         },
         true, false, false},
        {"load script touched", [](const fs::path& f) { touch(f / "Live.KSC"); }, true},
        {"PCG touched", [](const fs::path& f) { touch(f / "Live.PCG"); }, true},
        {"file added to the bank folder",
         [](const fs::path& f) { test::writeFixtureFile(f / "Live" / "MS001" / "Notes.txt", "x"); }, true},
        {"sample rewritten", [](const fs::path& f) { touch(f / "Live" / "MS001" / "A.KSF"); }, true},
        {"file added beside the PCG", [](const fs::path& f) { test::writeFixtureFile(f / "Notes.txt", "x"); },
         false},
        {"file added anywhere in a set folder",
         [](const fs::path& f) { test::writeFixtureFile(f / "Notes.txt", "x"); }, true, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        test::TemporaryDirectory folder;
        SourceBankFixture bank = oneSecondBank();
        bank.writesUserBank = row.writesUserBank;
        const fs::path pcg = bank.write(folder.path());
        // Written before the first lookup, so that `change` is the sole difference between the
        // two.
        if (row.setFolder) {
            test::writeFixtureFile(folder / "CompactMappings.json", "{}");
        }
        SampleMemoryInventoryCache cache(3, measure);
        cache.source(pcg);

        row.change(folder.path());
        cache.source(pcg);
        // The first lookup accounts for 1; a second measurement makes it 2.
        EXPECT_EQ(cache.calculationCount(), row.measuresAgain ? 2 : 1);
    }
}

TEST(SampleMemoryInventoryCache, StampsALinkTargetOnlyInsideThePCGFolder) {
    test::TemporaryDirectory folder;
    test::TemporaryDirectory outside;
    const fs::path pcg = oneSecondBank().write(folder.path());
    const fs::path inside = test::writeFixtureFile(folder / "Inside.txt", "x");
    const fs::path away = test::writeFixtureFile(outside / "Away.txt", "x");
    // Both links lie in the bank folder, which the cache watches. Inside.txt itself lies beside
    // the PCG, where a plain file does not matter, so it can count only through its link.
    fs::create_symlink(inside, folder / "Live" / "ToInside");
    fs::create_symlink(away, folder / "Live" / "ToAway");
    SampleMemoryInventoryCache cache(3, measure);
    cache.source(pcg);

    // A target outside the PCG's folder is not followed, so its new time changes nothing and the
    // figure is still served.
    touch(away);
    cache.source(pcg);
    EXPECT_EQ(cache.calculationCount(), 1);
    touch(inside);
    cache.source(pcg);
    EXPECT_EQ(cache.calculationCount(), 2);
}

TEST(SampleMemoryInventoryCache, KeepsTheMostRecentlyUsedFigures) {
    test::TemporaryDirectory folder;
    std::vector<fs::path> pcgs;
    for (const char* name : {"A", "B", "C", "D"}) {
        pcgs.push_back(oneSecondBank().write(folder / name));
    }
    // Other tests in the process may have used this cache. Clearing removes their figures, and
    // because the count keeps running, the test works with the difference from `start`.
    SampleMemoryInventoryCache& cache = SampleMemoryInventoryCache::shared();
    cache.clear();
    const std::int64_t start = cache.calculationCount();
    // Returns the measurements made since `start`: the same number as before means the figure was
    // still kept.
    const auto lookUp = [&](std::size_t index) {
        cache.source(pcgs[index]);
        return cache.calculationCount() - start;
    };

    // Three figures fit. After A, B and C, looking up A again leaves the order B, C, A. D pushes
    // out B, A is renewed, and B then pushes out C, so C has to be measured again as the sixth.
    EXPECT_EQ(lookUp(0), 1);
    EXPECT_EQ(lookUp(1), 2);
    EXPECT_EQ(lookUp(2), 3);
    EXPECT_EQ(lookUp(0), 3) << "still kept; now the most recent";
    EXPECT_EQ(lookUp(3), 4) << "evicts B, the least recently used";
    EXPECT_EQ(lookUp(0), 4);
    EXPECT_EQ(lookUp(1), 5);
    EXPECT_EQ(lookUp(2), 6) << "C was evicted by B";
    cache.clear();
}

TEST(SampleMemoryInventoryCache, KeepsAtLeastOneFigure) {
    test::TemporaryDirectory folder;
    const fs::path first = oneSecondBank().write(folder / "A");
    const fs::path second = oneSecondBank().write(folder / "B");
    // A capacity of 0 works as 1. The repeated lookup of `first` is served, `second` replaces it,
    // and `first` is measured anew: 1 + 1 + 1 = 3.
    SampleMemoryInventoryCache cache(0, measure);

    cache.source(first);
    cache.source(first);
    EXPECT_EQ(cache.calculationCount(), 1);
    cache.source(second);
    cache.source(first);
    EXPECT_EQ(cache.calculationCount(), 3);
}

TEST(SampleMemoryInventoryCache, KeepsSourceAndBaselineFiguresApart) {
    test::TemporaryDirectory folder;
    const fs::path pcg = oneSecondBank().write(folder.path());
    // Records what the cache passes on with each measurement, which shows how many were made and
    // of which kind.
    std::vector<std::optional<bool>> asked;
    SampleMemoryInventoryCache cache(3, [&](const fs::path& url, std::optional<bool> includeNested) {
        asked.push_back(includeNested);
        return measure(url, includeNested);
    });

    EXPECT_EQ(cache.source(pcg), (SourceSampleMemory{kSecond, false}));
    // The third argument is added to the cached figure and the second comes back in the result.
    // Both calls therefore share one baseline measurement although their results differ, and the
    // total stays at 2 with the one for source().
    EXPECT_EQ(cache.completeBaseline(pcg, false, 12), (TargetSampleMemory{kSecond + 12, 0, 0, false}));
    EXPECT_EQ(cache.completeBaseline(pcg, true, 0), (TargetSampleMemory{kSecond, 0, 0, true}));
    cache.source(pcg);
    EXPECT_EQ(cache.calculationCount(), 2);
    EXPECT_EQ(asked, (std::vector<std::optional<bool>>{std::nullopt, true}));
}

TEST(SampleMemoryInventoryCache, TakesAnEmptySetBaseAsZeroWithoutMeasuring) {
    test::TemporaryDirectory folder;
    const fs::path pcg = oneSecondBank().write(folder.path());
    SampleMemoryInventoryCache cache(
        3,
        [](const fs::path&, std::optional<bool>) {
            // Marks the test as failed without ending it, so the function still has to return a
            // value.
            ADD_FAILURE() << "an empty set's base is not measured";
            return SourceSampleMemory{};
        },
        [](const fs::path&) { return true; });

    // The base counts as 0, which leaves the 1,000 passed in. Settling this through the check
    // still raises the count to 1, though nothing was measured.
    EXPECT_EQ(cache.completeBaseline(pcg, true, 1'000), (TargetSampleMemory{1'000, 0, 0, true}));
    EXPECT_EQ(cache.calculationCount(), 1);
}

TEST(SampleMemoryInventoryCache, MeasuresABaseTheEmptySetCheckRefuses) {
    test::TemporaryDirectory folder;
    const fs::path pcg = oneSecondBank().write(folder.path());
    // An error from the check is not passed on; the base is treated as not empty and measured as
    // usual.
    SampleMemoryInventoryCache cache(
        3, measure, [](const fs::path&) -> bool { throw SampleReadError::unsupportedLayout(); });
    EXPECT_EQ(cache.completeBaseline(pcg, false, 0), (TargetSampleMemory{kSecond, 0, 0, false}));
}

TEST(SampleMemoryInventoryCache, StoresNothingWhenAFileChangesWhileItIsMeasured) {
    test::TemporaryDirectory folder;
    const fs::path pcg = oneSecondBank().write(folder.path());
    int measured = 0;
    SampleMemoryInventoryCache cache(3, [&](const fs::path& url, std::optional<bool> includeNested) {
        const SourceSampleMemory memory = measure(url, includeNested);
        // Changes the sample after the first measurement has read it but before the cache gets the
        // figure. Later calls leave it alone, so they can succeed.
        if (++measured == 1) {
            touch(folder / "Live" / "MS001" / "A.KSF");
        }
        return memory;
    });

    try {
        cache.source(pcg);
        ADD_FAILURE() << "no error was thrown";
    } catch (const SamplePackageError& error) {
        EXPECT_EQ(error.errorCase(), SamplePackageError::Case::changedFile);
        EXPECT_STREQ(error.what(), "Eine Sampledatei wurde seit der Vorbereitung verändert.");
    }
    // The refused figure is neither counted nor kept. The next lookup measures for the second time
    // and the one after it is served, so `measured` ends at 2 while the count is 1.
    EXPECT_EQ(cache.calculationCount(), 0);
    cache.source(pcg);
    cache.source(pcg);
    EXPECT_EQ(measured, 2);
    EXPECT_EQ(cache.calculationCount(), 1);
}

TEST(SampleMemoryInventoryCache, TheSharedCacheKnowsEmptySetBasesAndFindsSharedAudio) {
    test::TemporaryDirectory folder;
    const fs::path source = test::emptyTargetSource().write(folder.path(), "Source.PCG");
    fs::create_directories(folder / "Empty");
    const fs::path empty =
        test::writeFixtureFile(folder / "Empty" / "Empty.PCG", EmptySetTarget::makePCG({source}));
    // No check is passed in here, so the result of exactly 1,000 shows that the shared cache has
    // its own way of recognising an empty set.
    EXPECT_EQ(SampleMemoryInventoryCache::shared().completeBaseline(empty, false, 1'000),
              (TargetSampleMemory{1'000, 0, 0, false}));

    // A refers to "audio.ksf", which lies as AUDIO.KSF in another folder of the bank. The shared
    // cache must find it without a search function from the test, and the total stays at one
    // second.
    SourceBankFixture bank = oneSecondBank();
    bank.sample("MS001/A.KSF", test::oneSecondSample(100, "A").shareAudioOf("audio.ksf"));
    bank.sample("Spare/AUDIO.KSF", test::oneSecondSample(101, "Audio"));
    const fs::path pcg = bank.write(folder / "Shared");
    EXPECT_EQ(SampleMemoryInventoryCache::shared().source(pcg), (SourceSampleMemory{kSecond, false}));
}

} // namespace
} // namespace tessaro
