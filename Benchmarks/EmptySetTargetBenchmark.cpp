// Making an empty target base from a full-size source and checking it, compared with reading and
// validating that source once: the base is built in memory from one template record per kind, so the
// whole job should cost about as much as opening the source a second time. The job also writes the base
// and reads it back whole to check it; so it is compared, too, with the least those three steps cost:
// reading and validating the source, writing a file of the base's bytes and reading that file back, both
// as plainly as the system allows.

#include "Benchmarks/PlainByteSum.h"
#include "Benchmarks/RatioReporter.h"
#include "PCG/PCGChunkReader.h"
#include "PCG/PCGSetListReader.h"
#include "Project/EmptySetTarget.h"
#include "Tests/Support/EmptyTargetFixture.h"
#include "Tests/Support/TemporaryDirectory.h"

#include <benchmark/benchmark.h>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <stdexcept>
#include <unistd.h>

namespace tessaro {
namespace {

const test::TemporaryDirectory& folder() {
    static const test::TemporaryDirectory directory = test::TemporaryDirectory::inMemory();
    return directory;
}

// Every user bank the instrument has: HD-1 program banks 17 and 19–30, the EXi bank 18, combi banks 7–13,
// wave-sequence and drum-kit banks 1–14, besides the internal banks of the fixture.
const std::filesystem::path& fullSource() {
    static const std::filesystem::path path = [] {
        test::PCGFixture fixture = test::emptyTargetSource();
        for (int bank = 19; bank <= 30; ++bank) {
            fixture.addProgramBank(bank);
        }
        for (int bank = 8; bank <= 13; ++bank) {
            fixture.addCombiBank(bank);
        }
        for (int bank = 2; bank <= 14; ++bank) {
            fixture.addDrumKitBank(bank).addWaveSequenceBank(bank);
        }
        Bytes division = test::emptyTargetDivision();
        // The masks of every user bank: programs bits 6–19, combis 7–13, drum kits and wave sequences 1–14.
        division[4] = 0xFF;
        division[9] = 0x0F;
        division[12] = 0x3F;
        division[20] = 0x7F;
        division[21] = 0xFF;
        division[28] = 0x7F;
        division[29] = 0xFF;
        fixture.replaceChunk("DIV1", test::FixtureChunk::leaf("DIV1", division));
        return fixture.write(folder().path(), "Full.PCG");
    }();
    return path;
}

void makeAndVerify(benchmark::State& state) {
    const std::filesystem::path base = folder() / "Empty.PCG";
    for (auto _ : state) {
        const Bytes bytes = EmptySetTarget::makePCG({fullSource()});
        test::writeFixtureFile(base, bytes);
        EmptySetTarget::verifyBase(base);
    }
}

void makeOnly(benchmark::State& state) {
    for (auto _ : state) {
        const Bytes bytes = EmptySetTarget::makePCG({fullSource()});
        benchmark::DoNotOptimize(bytes.data());
    }
}

void verifyOnly(benchmark::State& state) {
    const std::filesystem::path base = folder() / "Empty.PCG";
    test::writeFixtureFile(base, EmptySetTarget::makePCG({fullSource()}));
    for (auto _ : state) {
        EmptySetTarget::verifyBase(base);
    }
}

// Writing the made base as makeAndVerify does, to show what the write alone adds to the job.
void writeOnly(benchmark::State& state) {
    const std::filesystem::path base = folder() / "Written.PCG";
    const Bytes bytes = EmptySetTarget::makePCG({fullSource()});
    for (auto _ : state) {
        test::writeFixtureFile(base, bytes);
    }
}

void readAndValidateSource(benchmark::State& state) {
    for (auto _ : state) {
        const PCGFile file = PCGChunkReader::read(fullSource());
        PCGSetListReader::validate(file.root, file.data);
        benchmark::DoNotOptimize(file.data.data());
    }
}

// One open, writes straight from the buffer until all is written, one close: the least any write of
// these bytes into a file costs.
void writePlainly(const std::filesystem::path& path, ByteView bytes) {
    const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (file < 0) {
        throw std::runtime_error("writing " + path.string() + " failed");
    }
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t count = ::write(file, bytes.data() + done, bytes.size() - done);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            ::close(file);
            throw std::runtime_error("writing " + path.string() + " failed");
        }
        done += static_cast<std::size_t>(count);
    }
    ::close(file);
}

// The floor of makeAndVerify: the source read and validated as the job must, the base's bytes written
// into a file and that file read back, both plainly.
void readSourceWriteAndReadBack(benchmark::State& state) {
    const std::filesystem::path base = folder() / "Plain.PCG";
    const Bytes bytes = EmptySetTarget::makePCG({fullSource()});
    for (auto _ : state) {
        const PCGFile file = PCGChunkReader::read(fullSource());
        PCGSetListReader::validate(file.root, file.data);
        benchmark::DoNotOptimize(file.data.data());
        writePlainly(base, bytes);
        const bench::PlainFileBytes back = bench::readPlainly(base);
        benchmark::DoNotOptimize(back.data.get());
    }
}

BENCHMARK(makeAndVerify)->Unit(benchmark::kMillisecond);
BENCHMARK(makeOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(verifyOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(writeOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(readAndValidateSource)->Unit(benchmark::kMillisecond);
BENCHMARK(readSourceWriteAndReadBack)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace tessaro

int main(int argc, char** argv) {
    const std::size_t bytes = std::filesystem::file_size(tessaro::fullSource()); // built before timing
    return tessaro::bench::runWithRatios(argc, argv,
                                         {{"makeAndVerify", "readAndValidateSource"},
                                          {"makeOnly", "readAndValidateSource"},
                                          {"verifyOnly", "readAndValidateSource"},
                                          {"writeOnly", "readAndValidateSource"},
                                          {"makeAndVerify", "readSourceWriteAndReadBack"}},
                                         bytes);
}
