// The sample-file writers and the sample-memory figure on a bank of 300 KSF files of about 1 MB each
// (30 multisamples of 10 zones), each next to the least the same job costs done plainly in the same run:
// - renumbering every file against a plain copy flushed alike (read, write, flush, rename, flush folder);
// - patching every file (process with a target) against that copy plus one SHA-256 pass over the source;
// - measuring the bank's sample memory, and looking it up again in the cache, against reading every file
//   of the bank once.

#include "Benchmarks/RatioReporter.h"
#include "SampleBanks/SampleMemoryInventoryCache.h"
#include "SampleBanks/SourceSampleMemory.h"
#include "Samples/KorgSampleBindingWriter.h"
#include "Samples/KorgSampleNumberWriter.h"
#include "Services/FileStager.h"
#include "Support/FileDescriptor.h"
#include "Tests/Support/SourceBankFixture.h"
#include "Tests/Support/TemporaryDirectory.h"

#include <benchmark/benchmark.h>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <fmt/format.h>
#include <stdexcept>
#include <unistd.h>
#include <vector>

namespace tessaro {
namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t kMultisamples = 30;
constexpr std::size_t kZones = 10;
constexpr std::size_t kFramesPerSample = 500'000; // 16-bit mono: 1 MB of audio
constexpr std::size_t kPieceBytes = 1'048'576;

struct LargeBank {
    test::TemporaryDirectory folder;
    fs::path pcg;
    std::vector<fs::path> samples;
    std::vector<std::vector<SampleBindingPatch>> patches;
    std::size_t bytes = 0;

    LargeBank() {
        const test::SourceBankFixture bank = test::regularBank(kMultisamples, kZones);
        pcg = bank.write(folder / "Source");
        samples = test::rewriteSamplesWithFrames(bank, folder / "Source", kFramesPerSample);
        for (std::size_t index = 0; index < samples.size(); ++index) {
            patches.push_back(
                KorgSampleBindingWriter::patches(samples[index], static_cast<std::int64_t>(index), {}));
            bytes += fs::file_size(samples[index]);
        }
        // The bank is on the disk before any timing starts: the first flush measured must not pay for it.
        ::sync();
    }
};

const LargeBank& largeBank() {
    static const LargeBank instance;
    return instance;
}

// A fresh output folder for each iteration, removed outside the timing.
template <typename Body>
void eachIntoOutput(benchmark::State& state, const char* name, Body body) {
    const LargeBank& bank = largeBank();
    const fs::path output = bank.folder / name;
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(output);
        fs::create_directory(output);
        state.ResumeTiming();
        for (std::size_t index = 0; index < bank.samples.size(); ++index) {
            body(index, output / fmt::format("S{:07}.KSF", index));
        }
    }
    fs::remove_all(output);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bank.bytes));
}

void check(bool condition, const char* what) {
    if (!condition) {
        throw std::runtime_error(what);
    }
}

// The plain baseline: read and write in pieces of 1 MiB, flush the copy, rename it into place, flush the
// folder, as every writer here finishes.
void copyFlushed(const fs::path& source, const fs::path& target) {
    const FileDescriptor input(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
    const fs::path temporary = target.parent_path() / fmt::format(".{}.tmp", target.filename().string());
    const FileDescriptor output(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
    check(input.isOpen() && output.isOpen(), "open");
    std::vector<std::uint8_t> buffer(kPieceBytes);
    for (;;) {
        const ssize_t count = ::read(input.get(), buffer.data(), buffer.size());
        check(count >= 0, "read");
        if (count == 0) {
            break;
        }
        check(::write(output.get(), buffer.data(), static_cast<std::size_t>(count)) == count, "write");
    }
    check(::fsync(output.get()) == 0, "fsync");
    check(::rename(temporary.c_str(), target.c_str()) == 0, "rename");
    const FileDescriptor folder(::open(target.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    check(::fsync(folder.get()) == 0, "fsync folder");
}

void renumberSamples(benchmark::State& state) {
    eachIntoOutput(state, "Renumbered", [](std::size_t index, const fs::path& target) {
        KorgSampleNumberWriter::writeSample(largeBank().samples[index], target,
                                            static_cast<std::int64_t>(index));
    });
}

void copySamplesFlushed(benchmark::State& state) {
    eachIntoOutput(state, "Copied", [](std::size_t index, const fs::path& target) {
        copyFlushed(largeBank().samples[index], target);
    });
}

void patchSamples(benchmark::State& state) {
    eachIntoOutput(state, "Patched", [](std::size_t index, const fs::path& target) {
        const LargeBank& bank = largeBank();
        benchmark::DoNotOptimize(
            KorgSampleBindingWriter::process(bank.samples[index], target, bank.patches[index],
                                             KorgSampleBindingWriter::PatchDirection::apply));
    });
}

void copySamplesFlushedAndHashOnce(benchmark::State& state) {
    eachIntoOutput(state, "CopiedAndHashed", [](std::size_t index, const fs::path& target) {
        copyFlushed(largeBank().samples[index], target);
        benchmark::DoNotOptimize(FileStager::hashFile(largeBank().samples[index]));
    });
}

void measureSampleMemory(benchmark::State& state) {
    const LargeBank& bank = largeBank();
    for (auto _ : state) {
        const SourceSampleMemory memory = SourceSampleMemory::calculate(bank.pcg, std::nullopt);
        if (memory.isPartial ||
            memory.pcmBytes != static_cast<std::int64_t>(bank.samples.size() * kFramesPerSample * 2)) {
            state.SkipWithError("the figure is wrong");
        }
    }
}

void lookUpCachedSampleMemory(benchmark::State& state) {
    const LargeBank& bank = largeBank();
    SampleMemoryInventoryCache cache(3);
    cache.source(bank.pcg);
    for (auto _ : state) {
        benchmark::DoNotOptimize(cache.source(bank.pcg));
    }
    if (cache.calculationCount() != 1) {
        state.SkipWithError("the figure was measured again");
    }
}

void readEverySampleOnce(benchmark::State& state) {
    const LargeBank& bank = largeBank();
    std::vector<std::uint8_t> buffer(kPieceBytes);
    for (auto _ : state) {
        std::uint64_t total = 0;
        for (const fs::path& file : bank.samples) {
            const FileDescriptor input(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
            while (const ssize_t count = ::read(input.get(), buffer.data(), buffer.size())) {
                check(count > 0, "read");
                total += static_cast<std::uint64_t>(count);
            }
        }
        benchmark::DoNotOptimize(total);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bank.bytes));
}

BENCHMARK(renumberSamples)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(copySamplesFlushed)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(patchSamples)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(copySamplesFlushedAndHashOnce)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(measureSampleMemory)->Unit(benchmark::kMillisecond)->Iterations(40);
BENCHMARK(lookUpCachedSampleMemory)->Unit(benchmark::kMillisecond)->Iterations(200);
BENCHMARK(readEverySampleOnce)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace
} // namespace tessaro

int main(int argc, char** argv) {
    const std::size_t bytes = tessaro::largeBank().bytes; // written before any timing starts
    return tessaro::bench::runWithRatios(argc, argv,
                                         {{"renumberSamples", "copySamplesFlushed"},
                                          {"patchSamples", "copySamplesFlushedAndHashOnce"},
                                          {"measureSampleMemory", "readEverySampleOnce"},
                                          {"lookUpCachedSampleMemory", "readEverySampleOnce"}},
                                         bytes);
}
