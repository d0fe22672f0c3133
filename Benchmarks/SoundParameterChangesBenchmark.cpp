// 8,192 parameter changes, the most a sound edit may hold, written into a combi record through the
// parameter catalog, against a plain loop that writes the same bit fields at known places.
#include "Benchmarks/RatioReporter.h"
#include "Document/SoundCommonSettings.h"
#include "PCG/SoundParameterCatalog.h"
#include "Tests/Support/SoundRecordFixture.h"

#include <benchmark/benchmark.h>
#include <string>
#include <vector>

namespace tessaro {
namespace {

constexpr std::size_t kChanges = 8192;
constexpr std::size_t kCombiBytes = 7810;
// The fields lie back to back from byte 1400: 8,192 of 3 bits take 24,576 bits and end at byte
// 4472, inside the 7,810 of the record. More or wider fields must still fit, as plainLoop checks
// no bounds.
constexpr std::int64_t kFirstBit = 1400 * 8; // behind every field the common settings write themselves
constexpr std::int64_t kWidth = 3;

struct Workload {
    Workload() {
        std::vector<test::SoundRecordFixture::FixtureParameterRow> rows;
        for (std::size_t i = 0; i < kChanges; ++i) {
            const std::int64_t bit = kFirstBit + kWidth * static_cast<std::int64_t>(i);
            rows.push_back({"combi", "Bench · P" + std::to_string(i), bit, kWidth, 0, 7, ""});
            // Runs through 0 to 7, the whole range of a 3-bit field and of the row's limits.
            const auto value = static_cast<std::int64_t>(i % 8);
            // A change names its field by record kind and start bit, so the second one is
            // "combi:11203"; the plain field beside it holds the same bit and value.
            changes.push_back({"combi:" + std::to_string(bit), value});
            fields.push_back({bit, value});
        }
        table = SoundParameterTable::decode(test::SoundRecordFixture::parameterDocument(rows));
        record = test::SoundRecordFixture::recordWithSettings(kCombiBytes);
        settings = SoundCommonSettings::read(record);
        // Set after the read, so that applying has all the changes to write.
        settings.parameterChanges = changes;
    }

    struct Field {
        std::int64_t start;
        std::int64_t value;
    };
    SoundParameterTable table;
    std::vector<SoundParameterChange> changes;
    std::vector<Field> fields;
    Bytes record;
    SoundCommonSettings settings;
};

const Workload& workload() {
    static const Workload built;
    return built;
}

void catalogApply(benchmark::State& state) {
    const Workload& work = workload();
    // apply is handed no table, so the binding is made before the loop and stays in scope through
    // it.
    const SoundParameterCatalog::TableBinding binding(work.table);
    // Copied once outside the timing; later passes write the same values over themselves.
    Bytes record = work.record;
    for (auto _ : state) {
        SoundParameterCatalog::apply(work.changes, record);
        benchmark::DoNotOptimize(record.data());
    }
}

void settingsApplying(benchmark::State& state) {
    const Workload& work = workload();
    const SoundParameterCatalog::TableBinding binding(work.table);
    for (auto _ : state) {
        // Unlike catalogApply, each pass also pays for producing a new record, since the shared
        // one is const.
        Bytes edited = work.settings.applying(work.record);
        benchmark::DoNotOptimize(edited.data());
    }
}

// The baseline: the same fields written bit by bit where they are known to lie, nothing checked.
void plainLoop(benchmark::State& state) {
    const Workload& work = workload();
    Bytes record = work.record;
    for (auto _ : state) {
        for (const Workload::Field& field : work.fields) {
            for (std::int64_t i = 0; i < kWidth; ++i) {
                const std::int64_t bit = field.start + i;
                std::uint8_t& byte = record[static_cast<std::size_t>(bit / 8)];
                const auto mask = static_cast<std::uint8_t>(1U << (bit % 8));
                // Bits count from the lowest of each byte, and a field may cross into the next
                // one: value 5 at bit 11215 sets bit 7 of byte 1401, clears bit 0 of byte 1402 and
                // sets its bit 1.
                byte = ((field.value >> i) & 1) ? static_cast<std::uint8_t>(byte | mask)
                                                : static_cast<std::uint8_t>(byte & ~mask);
            }
        }
        benchmark::DoNotOptimize(record.data());
    }
}

BENCHMARK(catalogApply)->Unit(benchmark::kMicrosecond);
BENCHMARK(settingsApplying)->Unit(benchmark::kMicrosecond);
BENCHMARK(plainLoop)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace tessaro

int main(int argc, char** argv) {
    tessaro::workload(); // built before any timing starts
    return tessaro::bench::runWithRatios(
        argc, argv, {{"catalogApply", "plainLoop"}, {"settingsApplying", "plainLoop"}}, tessaro::kCombiBytes);
}
