/*
 * Checks a cache that hands out shared snapshots of files and reads a file again once it has
 * changed. Tests write copies of one small file into a temporary folder and ask for them through
 * CountedCache, whose loader counts the reads. The count tells a hit from a miss, and comparing
 * pointers tells whether two requests got the same snapshot. The duringRead hook lets a test
 * change the file, cancel the request or wait in the middle of a read. The last group covers
 * recordCopy, which lets two files with the same bytes share one snapshot.
 */
#include "PCG/PCGInspectionCache.h"
#include "Samples/FingerprintError.h"
#include "Support/Cancellation.h"
#include "Support/Files.h"
#include "Tests/Support/PCGFixture.h"
#include "Tests/Support/TemporaryDirectory.h"

#include <atomic>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <stop_token>
#include <string>
#include <thread>

namespace tessaro {
namespace {

namespace fs = std::filesystem;
using test::PCGFixture;
using test::TemporaryDirectory;

// The smallest valid file, built once; the tests write copies of it.
const Bytes& smallFile() {
    // Held by value, so the bytes outlive the temporary fixture they come from.
    static const Bytes bytes = PCGFixture::minimal().bytes();
    return bytes;
}

fs::path writeFile(const fs::path& path, const Bytes& bytes = smallFile()) {
    std::ofstream stream(path, std::ios::binary | std::ios::trunc);
    stream.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A failed open or write shows up in the stream's state; throwing stops the test before it
    // goes on with a missing file.
    if (!stream) {
        throw std::runtime_error("writing the fixture failed");
    }
    return path;
}

// A new file moved over `path`: same bytes, new file number.
void replaceFile(const fs::path& path) {
    // The replacement is written in the same folder, "A.PCG.new" beside "A.PCG", so that the
    // rename stays within one file system.
    const fs::path replacement = path.parent_path() / (path.filename().string() + ".new");
    writeFile(replacement);
    fs::rename(replacement, path);
}

void touchFile(const fs::path& path) {
    // Ten seconds is well above the resolution of file times, so the change shows even if the file
    // was written a moment ago. Bytes and size stay the same.
    fs::last_write_time(path, fs::last_write_time(path) + std::chrono::seconds(10));
}

// A cache whose misses are counted; `duringRead` runs after the cache took the file's first stamp and
// before the file is read.
struct CountedCache {
    explicit CountedCache(std::int64_t maximumBytes = PCGInspectionCache::kSharedMaximumBytes)
        : cache(maximumBytes, [this](const fs::path& location) {
              // Counted before the hook runs, so a read that the hook cancels or spoils still
              // counts.
              ++reads;
              if (duringRead) {
                  duringRead();
              }
              return std::make_shared<const PCGInspectionSnapshot>(
                  location, PCGInspectionSnapshot::SlotSummaries::materialize);
          }) {}

    // Atomic because the loader runs on the thread of a caller, and one test has two of them.
    std::atomic<int> reads{0};
    std::function<void()> duringRead;
    // Declared last: the loader uses the two members above through the captured pointer, so they
    // must exist before the cache and outlive it.
    PCGInspectionCache cache;
};

class PCGInspectionCacheTest : public ::testing::Test {
protected:
    // Writes the file anew on each call, even if the name exists already. Call it once per name
    // and keep the path, or the cache will see a changed file.
    fs::path file(const std::string& name) { return writeFile(folder / name); }

    TemporaryDirectory folder;
};

TEST_F(PCGInspectionCacheTest, AHitReturnsTheSameSnapshotWithoutReadingAndKeepsItLongest) {
    CountedCache counted;
    const fs::path a = file("A.PCG");
    const fs::path b = file("B.PCG");
    const fs::path c = file("C.PCG");
    const fs::path d = file("D.PCG");

    const auto first = counted.cache.snapshot(a);
    EXPECT_EQ(first->slots().size(), 16'384u);
    counted.cache.snapshot(b);
    counted.cache.snapshot(c);
    // Without this hit A would be the oldest entry. With it the order from oldest to newest is B,
    // C, A, so D pushes out B.
    EXPECT_EQ(counted.cache.snapshot(a), first); // now the most recently used
    EXPECT_EQ(counted.reads, 3);

    counted.cache.snapshot(d); // evicts B, the least recently used
    EXPECT_EQ(counted.reads, 4);
    EXPECT_EQ(counted.cache.snapshot(a), first);
    counted.cache.snapshot(c);
    counted.cache.snapshot(d);
    EXPECT_EQ(counted.reads, 4);
    // Asked for last, because reading B again pushes out another entry and would spoil the hit
    // checks above.
    counted.cache.snapshot(b);
    EXPECT_EQ(counted.reads, 5);
}

TEST_F(PCGInspectionCacheTest, KeepsTheThreeMostRecentFilesOnly) {
    CountedCache counted;
    const std::vector<fs::path> files{file("A.PCG"), file("B.PCG"), file("C.PCG"), file("D.PCG")};
    for (const fs::path& path : files) {
        counted.cache.snapshot(path);
    }
    // Starts at 1 because the fourth file has pushed out the first. Asking for the first one here
    // would evict another and turn the following hits into misses.
    for (std::size_t index = 1; index < files.size(); ++index) {
        counted.cache.snapshot(files[index]);
    }
    EXPECT_EQ(counted.reads, 4);

    counted.cache.snapshot(files[0]);
    EXPECT_EQ(counted.reads, 5);
}

TEST_F(PCGInspectionCacheTest, UnderAOneByteBudgetOnlyTheNewestSnapshotIsKept) {
    // No snapshot fits into one byte, so each new one drives out the one before it, but the newest
    // stays.
    CountedCache counted(1);
    const fs::path a = file("A.PCG");
    const fs::path b = file("B.PCG");

    counted.cache.snapshot(a);
    const auto newest = counted.cache.snapshot(b);
    EXPECT_EQ(counted.cache.snapshot(b), newest); // larger than the budget, still kept
    counted.cache.snapshot(a);
    EXPECT_EQ(counted.reads, 3);
    // The test still holds the earlier snapshot, so its address cannot be reused and different
    // pointers really mean a second read.
    EXPECT_NE(counted.cache.snapshot(b), newest);
    EXPECT_EQ(counted.reads, 4);
}

TEST(PCGInspectionCache, ABudgetBelowTwoBecomesOne) {
    const std::vector<std::pair<std::int64_t, std::int64_t>> cases{{0, 1}, {-5, 1}, {1, 1}, {2, 2}};
    for (const auto& [given, kept] : cases) {
        EXPECT_EQ(PCGInspectionCache(given).maximumBytes(), kept) << given;
    }
    EXPECT_EQ(&PCGInspectionCache::shared(), &PCGInspectionCache::shared());
    // 192 * 1024 * 1024 bytes.
    EXPECT_EQ(PCGInspectionCache::shared().maximumBytes(), 201'326'592);
}

TEST_F(PCGInspectionCacheTest, AChangedOrReplacedFileGivesANewSnapshot) {
    // Neither change alters the bytes or the size: one moves the modification time, the other puts
    // a new file at the path. The cache must notice both without help from the content.
    const std::vector<std::pair<std::string, std::function<void(const fs::path&)>>> changes{
        {"touched", touchFile}, {"replaced", replaceFile}};
    for (const auto& [name, change] : changes) {
        // A new cache for each change, so that the count starts at zero.
        CountedCache counted;
        const fs::path path = file(name + ".PCG");
        const auto before = counted.cache.snapshot(path);
        change(path);

        const auto after = counted.cache.snapshot(path);
        EXPECT_NE(after, before) << name;
        EXPECT_EQ(counted.reads, 2) << name;
        EXPECT_EQ(counted.cache.snapshot(path), after) << name;
    }
}

TEST_F(PCGInspectionCacheTest, ASymbolicLinkAndItsTargetShareOneEntry) {
    CountedCache counted;
    const fs::path target = file("Target.PCG");
    fs::create_directory(folder / "Links");
    fs::create_symlink(target, folder / "Links" / "Link.PCG");
    // The second path goes through two links, first the folder's and then the file's, and must
    // still lead to the target's entry.
    fs::create_directory_symlink(folder / "Links", folder / "LinkedFolder");

    const auto direct = counted.cache.snapshot(target);
    EXPECT_EQ(counted.cache.snapshot(folder / "Links" / "Link.PCG"), direct);
    EXPECT_EQ(counted.cache.snapshot(folder / "LinkedFolder" / "Link.PCG"), direct);
    EXPECT_EQ(counted.reads, 1);
}

TEST_F(PCGInspectionCacheTest, AFileChangedWhileItIsReadFailsAndNothingIsCached) {
    const std::vector<std::pair<std::string, std::function<void(const fs::path&)>>> changes{
        {"touched", touchFile}, {"replaced", replaceFile}};
    for (const auto& [name, change] : changes) {
        CountedCache counted;
        const fs::path path = file(name + ".PCG");
        counted.duringRead = [&path, change = change] { change(path); };

        // Caught by hand rather than with EXPECT_THROW, because the error's case and its text are
        // checked too.
        try {
            counted.cache.snapshot(path);
            ADD_FAILURE() << name << ": no error";
        } catch (const FingerprintError& error) {
            EXPECT_EQ(error.errorCase(), FingerprintError::Case::sourceChanged) << name;
            EXPECT_STREQ(error.what(),
                         "Die Quelle hat sich seit dem Öffnen geändert. Bitte PCG erneut öffnen.");
        }

        // With the hook still set, the next read would change the file again and fail in the same
        // way.
        counted.duringRead = nullptr;
        const auto fresh = counted.cache.snapshot(path);
        // The failed read is the first of the two: it left nothing in the cache that could answer
        // this request.
        EXPECT_EQ(counted.reads, 2) << name;
        EXPECT_EQ(counted.cache.snapshot(path), fresh) << name;
    }
}

TEST_F(PCGInspectionCacheTest, ACancelledRequestReadsOrKeepsNothing) {
    CountedCache counted;
    const fs::path path = file("A.PCG");
    {
        std::stop_source stop;
        stop.request_stop();
        const CancellationScope scope(stop.get_token());
        EXPECT_THROW(counted.cache.snapshot(path), Cancelled);
        // Cancelled before the request, so the loader is not even called.
        EXPECT_EQ(counted.reads, 0);
    }
    {
        std::stop_source stop;
        const CancellationScope scope(stop.get_token());
        // The stop comes once the read has begun. The read is counted, but its result must not
        // enter the cache, which the third request shows by reading again.
        counted.duringRead = [&stop] { stop.request_stop(); };
        EXPECT_THROW(counted.cache.snapshot(path), Cancelled);
        EXPECT_EQ(counted.reads, 1);
    }
    // The hook refers to a stop source that ended with the block above, so it must be gone before
    // the next read.
    counted.duringRead = nullptr;
    counted.cache.snapshot(path);
    EXPECT_EQ(counted.reads, 2);
}

TEST_F(PCGInspectionCacheTest, AMissingFileFailsWithAFileErrorAndLeavesTheCacheAsItWas) {
    CountedCache counted;
    const fs::path path = file("A.PCG");
    const auto kept = counted.cache.snapshot(path);

    EXPECT_THROW(counted.cache.snapshot(folder / "Missing.PCG"), FileError);
    EXPECT_EQ(counted.cache.snapshot(path), kept);
    // The missing file fails before the loader runs, so the count stays at the one read of A.
    EXPECT_EQ(counted.reads, 1);
}

TEST_F(PCGInspectionCacheTest, ClearForgetsEverySnapshotButHandedOutOnesStayValid) {
    CountedCache counted;
    const fs::path path = file("A.PCG");
    const auto before = counted.cache.snapshot(path);
    counted.cache.clear();

    EXPECT_NE(counted.cache.snapshot(path), before);
    // The caller's shared pointer keeps the snapshot alive after the cache has let go of it.
    EXPECT_EQ(before->byteCount(), smallFile().size());
    EXPECT_EQ(counted.reads, 2);
}

TEST_F(PCGInspectionCacheTest, TwoThreadsOpeningOneFileTogetherReadItOnce) {
    CountedCache counted;
    const fs::path path = file("A.PCG");
    std::mutex mutex;
    std::condition_variable changed;
    bool secondAsking = false;
    // The first read waits until the second caller is about to ask, so that both requests overlap.
    counted.duringRead = [&] {
        std::unique_lock lock(mutex);
        // The condition is tested under the lock, so a notification sent before the wait began is
        // not lost and a spurious wake-up does no harm. If the second caller happens to read
        // first, the flag is already set and the hook returns at once.
        changed.wait(lock, [&] { return secondAsking; });
    };

    std::shared_ptr<const PCGInspectionSnapshot> first;
    std::shared_ptr<const PCGInspectionSnapshot> second;
    std::thread firstCaller([&] { first = counted.cache.snapshot(path); });
    std::thread secondCaller([&] {
        {
            // Released before the request below. Held any longer, it would keep the first read
            // waiting for the mutex while this thread waits for that read.
            const std::lock_guard lock(mutex);
            secondAsking = true;
        }
        changed.notify_all();
        second = counted.cache.snapshot(path);
    });
    firstCaller.join();
    secondCaller.join();

    // Holds for any timing: a request that arrives after the read has ended is an ordinary hit.
    EXPECT_EQ(counted.reads, 1);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
}

// MARK: - Copies

TEST_F(PCGInspectionCacheTest, ACopyProvenToHoldTheSameBytesIsServedTheOriginalsSnapshot) {
    CountedCache counted;
    const fs::path original = file("Live.PCG");
    const fs::path copy = file("Archived.PCG");
    const auto shown = counted.cache.snapshot(original);
    int proofs = 0;
    // The callback decides whether the two files hold the same bytes. It has run once by the time
    // recordCopy returns.
    counted.cache.recordCopy(copy, original, [&] {
        ++proofs;
        return true;
    });
    EXPECT_EQ(proofs, 1);
    EXPECT_EQ(counted.cache.snapshot(copy), shown);
    EXPECT_EQ(counted.cache.snapshot(original), shown);
    EXPECT_EQ(counted.reads, 1);

    // One snapshot under two names counts once: two more files fit beside it.
    const auto second = counted.cache.snapshot(file("B.PCG"));
    counted.cache.snapshot(file("C.PCG"));
    EXPECT_EQ(counted.cache.snapshot(copy), shown);
    // The three reads are the first file, B and C; the copy needed none.
    EXPECT_EQ(counted.reads, 3);

    // A copy changed afterwards is a file of its own again.
    touchFile(copy);
    EXPECT_NE(counted.cache.snapshot(copy), shown);
    EXPECT_EQ(counted.reads, 4);
}

TEST_F(PCGInspectionCacheTest, AnArchivedCopyReadBeforeItsSourceIsDroppedForTheSourcesSnapshot) {
    CountedCache counted;
    const fs::path original = file("Live.PCG");
    const fs::path copy = file("Archived.PCG");
    const auto shown = counted.cache.snapshot(original);
    // The returned shared pointer is gone at the end of this statement, so the weak pointer shows
    // whether the cache still holds the copy's own snapshot.
    std::weak_ptr<const PCGInspectionSnapshot> twice = counted.cache.snapshot(copy);
    counted.cache.recordCopy(copy, original, [] { return true; });
    EXPECT_TRUE(twice.expired()) << "the copy's own snapshot is still held";
    EXPECT_EQ(counted.cache.snapshot(copy), shown);
    // One read for each file from before the copy was recorded, and none since.
    EXPECT_EQ(counted.reads, 2);

    // The dropped snapshot no longer counts: two more files fit beside the shared one.
    counted.cache.snapshot(file("B.PCG"));
    counted.cache.snapshot(file("C.PCG"));
    EXPECT_EQ(counted.cache.snapshot(original), shown);
    EXPECT_EQ(counted.reads, 4);
}

TEST_F(PCGInspectionCacheTest, ACopyIsNotSharedUnlessProvenWhileNeitherFileChanged) {
    // The proof receives both paths so that it can change a file while it runs.
    struct Case {
        std::string name;
        std::function<bool(const fs::path& copy, const fs::path& original)> proof;
    };
    // The last two proofs answer true, yet they must be refused: a file that changed during the
    // proof may no longer hold the bytes that were compared.
    const std::vector<Case> cases{
        {"other bytes", [](const fs::path&, const fs::path&) { return false; }},
        {"copy changed while proven",
         [](const fs::path& copy, const fs::path&) {
             touchFile(copy);
             return true;
         }},
        {"original replaced while proven",
         [](const fs::path&, const fs::path& original) {
             replaceFile(original);
             return true;
         }},
    };
    for (const Case& refused : cases) {
        CountedCache counted;
        const fs::path original = file("Live.PCG");
        const fs::path copy = file("Archived.PCG");
        counted.cache.snapshot(original);
        counted.cache.recordCopy(copy, original, [&] { return refused.proof(copy, original); });
        counted.cache.snapshot(copy);
        // Two reads mean that the copy was read for itself and not served from the entry of the
        // other file.
        EXPECT_EQ(counted.reads, 2) << refused.name;
    }

    // Nothing is proven while the cache holds neither file: it would have nothing to share.
    CountedCache counted;
    bool proven = false;
    // The assignment notes that the callback ran and also gives its answer, true.
    counted.cache.recordCopy(file("Archived.PCG"), file("Live.PCG"), [&] { return proven = true; });
    EXPECT_FALSE(proven);
}

} // namespace
} // namespace tessaro
