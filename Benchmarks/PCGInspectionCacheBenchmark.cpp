// The inspection cache on a full-size bank filled as a player's instrument holds one: a hit, which should
// cost one stat of the file and a lookup, next to a bare stat(); and a cold open (reading, parsing,
// validating and listing the file into a snapshot) next to reading the file plainly into a fresh buffer,
// and next to the fastest pass over its bytes in memory (an SSE2 byte sum). Aims: a hit within 1.1 times
// a stat, a cold open within 1.2 times reading the file. The product's own read of the file is shown
// beside the plain one.

#include "Benchmarks/PlainByteSum.h"
#include "Benchmarks/RatioReporter.h"
#include "PCG/PCGChunkReader.h"
#include "PCG/PCGInspectionCache.h"
#include "Support/Bytes.h"
#include "Tests/Support/InstrumentBankFixture.h"
#include "Tests/Support/TemporaryDirectory.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <fmt/format.h>
#include <map>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace tessaro {
namespace {

struct FullPreset {
    test::TemporaryDirectory folder;
    Bytes bytes = test::instrumentFilledBank().bytes();
    std::filesystem::path path;

    FullPreset() {
        path = folder / "Preset.PCG";
        std::FILE* file = std::fopen(path.c_str(), "wb");
        // Flushed to the disk before any timing starts: the write-back of a just written file would
        // otherwise run under the first benchmarks and slow their system calls.
        if (file == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size() ||
            std::fflush(file) != 0 || ::fsync(::fileno(file)) != 0 || std::fclose(file) != 0) {
            throw std::runtime_error("writing the preset failed");
        }
    }
};

const FullPreset& preset() {
    static const FullPreset instance;
    return instance;
}

void cacheHit(benchmark::State& state) {
    PCGInspectionCache cache(PCGInspectionCache::kSharedMaximumBytes);
    const auto primed = cache.snapshot(preset().path);
    for (auto _ : state) {
        auto snapshot = cache.snapshot(preset().path);
        benchmark::DoNotOptimize(snapshot.get());
    }
    if (cache.snapshot(preset().path) != primed) {
        state.SkipWithError("the cache read the file again");
    }
}

void statOfFile(benchmark::State& state) {
    for (auto _ : state) {
        struct stat status {};
        benchmark::DoNotOptimize(::stat(preset().path.c_str(), &status));
        benchmark::DoNotOptimize(status.st_ino);
    }
}

// The one call that also reports the birth time a stamp is made of: what of a hit's distance to a bare
// stat() is the kernel's and what is the cache's.
void statxOfFile(benchmark::State& state) {
    for (auto _ : state) {
        struct statx status;
        benchmark::DoNotOptimize(::statx(AT_FDCWD, preset().path.c_str(), AT_STATX_SYNC_AS_STAT,
                                         STATX_BASIC_STATS | STATX_BTIME, &status));
        benchmark::DoNotOptimize(status.stx_ino);
    }
}

// The least a hit can cost in a cache that many threads share and whose snapshots outlive it: the same
// statx, taken under a lock, and a shared count on what it hands out. What is left of a hit is the lookup.
void lockedStatxAndShare(benchmark::State& state) {
    std::mutex lock;
    const auto held = std::make_shared<const int>(0);
    for (auto _ : state) {
        const std::lock_guard guard(lock);
        struct statx status;
        benchmark::DoNotOptimize(::statx(AT_FDCWD, preset().path.c_str(), AT_STATX_SYNC_AS_STAT,
                                         STATX_BASIC_STATS | STATX_BTIME, &status));
        benchmark::DoNotOptimize(status.stx_ino);
        std::shared_ptr<const int> shared = held;
        benchmark::DoNotOptimize(shared.get());
    }
}

// What resolving the path with realpath() before the stat would add to every hit.
void realpathAndStat(benchmark::State& state) {
    for (auto _ : state) {
        char resolved[PATH_MAX];
        benchmark::DoNotOptimize(::realpath(preset().path.c_str(), resolved));
        struct stat status {};
        benchmark::DoNotOptimize(::stat(resolved, &status));
    }
}

void coldOpen(benchmark::State& state) {
    PCGInspectionCache cache(PCGInspectionCache::kSharedMaximumBytes);
    for (auto _ : state) {
        cache.clear();
        auto snapshot = cache.snapshot(preset().path);
        benchmark::DoNotOptimize(snapshot.get());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * preset().bytes.size()));
}

void sse2Sum(benchmark::State& state) {
    const ByteView data = preset().bytes;
    for (auto _ : state) {
        std::uint8_t sum = bench::sse2ByteSum(data.data(), data.size());
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
}

void readFile(benchmark::State& state) {
    for (auto _ : state) {
        const bench::PlainFileBytes data = bench::readPlainly(preset().path);
        benchmark::DoNotOptimize(data.data.get());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * preset().bytes.size()));
}

// The least any reader costs that hands the file out as a byte vector, as every reader of the product does:
// the vector grows by a piece at a time, each piece made (zero-filled) while it sits in the cache and read
// into at once. Next to the plain read it shows what the vector itself costs: the filling, the pieces and
// the allocator's 16-byte offset of the buffer from the page the kernel copies from.
void readIntoBytes(benchmark::State& state) {
    for (auto _ : state) {
        const int file = ::open(preset().path.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat status {};
        if (file < 0 || ::fstat(file, &status) != 0) {
            state.SkipWithError("the preset cannot be read");
            break;
        }
        const auto size = static_cast<std::size_t>(status.st_size);
        Bytes bytes = reservedBytes(size);
        constexpr std::size_t kPieceBytes = 65'536;
        while (bytes.size() < size) {
            const std::size_t done = bytes.size();
            bytes.resize(done + std::min(kPieceBytes, size - done));
            const ssize_t count = ::read(file, bytes.data() + done, bytes.size() - done);
            bytes.resize(done + static_cast<std::size_t>(std::max<ssize_t>(count, 0)));
            if (count == 0 || (count < 0 && errno != EINTR)) {
                break;
            }
        }
        ::close(file);
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * preset().bytes.size()));
}

// The product's own read of the file and its chunk tree, the first step of a cold open, with the sums of
// its blocks made as it is read: what of the cold open's distance to the plain read is reading and what is
// inspecting.
void productRead(benchmark::State& state) {
    for (auto _ : state) {
        const PCGFreshFile file = PCGChunkReader::readSharedWithSums(preset().path);
        benchmark::DoNotOptimize(file.file->data.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * preset().bytes.size()));
}

// A stat takes a few hundred nanoseconds, and a virtual machine's neighbours slow it by a third for a
// second at a time: each of these is the median of many short runs taken in turn with the others.
void shortRuns(benchmark::internal::Benchmark* benchmark) {
    benchmark->MinTime(0.1)->Repetitions(15)->ReportAggregatesOnly(true);
}
BENCHMARK(cacheHit)->Apply(shortRuns);
BENCHMARK(statOfFile)->Apply(shortRuns);
BENCHMARK(statxOfFile)->Apply(shortRuns);
BENCHMARK(lockedStatxAndShare)->Apply(shortRuns);
BENCHMARK(realpathAndStat)->Apply(shortRuns);
// A cold open may hand work to other threads: CPU time is the whole process's.
BENCHMARK(coldOpen)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(sse2Sum)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(readFile)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(readIntoBytes)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(productRead)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

} // namespace
} // namespace tessaro

int main(int argc, char** argv) {
    const std::size_t bytes = tessaro::preset().bytes.size(); // built and written before any timing starts
    // Repetitions in turn (a flag given on the command line decides).
    static char interleaved[] = "--benchmark_enable_random_interleaving=true";
    std::vector<char*> arguments(argv, argv + argc);
    arguments.insert(arguments.begin() + (argc > 0 ? 1 : 0), interleaved);
    return tessaro::bench::runWithRatios(static_cast<int>(arguments.size()), arguments.data(),
                                         {{"cacheHit", "statOfFile"},
                                          {"statxOfFile", "statOfFile"},
                                          {"cacheHit", "statxOfFile"},
                                          {"cacheHit", "lockedStatxAndShare"},
                                          {"realpathAndStat", "statOfFile"},
                                          {"coldOpen", "readFile"},
                                          {"productRead", "readFile"},
                                          {"readIntoBytes", "readFile"},
                                          {"coldOpen", "readIntoBytes"},
                                          {"productRead", "readIntoBytes"},
                                          {"coldOpen", "sse2Sum"}},
                                         bytes);
}
