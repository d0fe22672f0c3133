// The document's validation on projects whose lists grow: sound edits over as many sources, a chain of
// library redirects through every source, and the same for the secondary library. Each is measured at
// 1,000 and 100,000 entries, the redirects also at 1,000,000; the time per entry must not grow with their
// number (a list searched once per entry of another would make it grow a hundredfold, and tables that
// allocate a node per entry and chase it through memory make it grow severalfold). Large lists are worked
// on by several threads, so the CPU time counted is the whole process's. Next to them, the least any
// validation of the same lists costs on one thread (floor/…): how much of the growth per entry memory alone
// makes once the lists leave the caches.
#include "Benchmarks/RatioReporter.h"
#include "Document/KronosProject.h"
#include "Project/ProjectWorkspaceEditor.h"
#include "Tests/Support/SoundRecordFixture.h"

#include <algorithm>
#include <bit>
#include <map>
#include <vector>

namespace tessaro {
namespace {

constexpr std::size_t kSmall = 1'000;
constexpr std::size_t kLarge = 100'000;
constexpr std::size_t kHuge = 1'000'000;

enum class Shape { soundEdits, libraryRedirects, secondaryRedirects };

UUID sourceID(std::size_t index) {
    std::array<std::uint8_t, 16> bytes{};
    for (std::size_t byte = 0; byte < 8; ++byte) {
        bytes[15 - byte] = static_cast<std::uint8_t>(index >> (8 * byte));
    }
    bytes[0] = 0x5A;
    return UUID(bytes);
}

KronosProject build(Shape shape, std::size_t entries) {
    KronosProject project = ProjectWorkspaceEditor::emptyProject("Live");
    for (std::size_t index = 0; index <= entries; ++index) {
        project.sources.push_back({sourceID(index), std::string(64, 'a'), "/sources"});
    }
    // The last source is the whole-set base that redirect chains end in.
    project.emptyTarget = false;
    project.sources.back().archiveRelativePath =
        "Sources/" + sourceID(entries).toString() + "/files/Base.PCG";
    const PCGObjectAddress program{PCGObjectKind::program, 0, 0};
    const PCGSecondaryAddress sequence = PCGSecondaryAddress::fromNumeric(PCGSecondaryKind::waveSequence, 0);
    switch (shape) {
    case Shape::soundEdits: {
        const Bytes record = test::SoundRecordFixture::recordWithSettings(4'960);
        const SoundCommonSettings settings = SoundCommonSettings::read(record);
        for (std::size_t index = 0; index < entries; ++index) {
            project.soundEdits.push_back({sourceID(index), program, record, settings});
        }
        break;
    }
    case Shape::libraryRedirects:
        project.fullSetBaseSourceID = sourceID(entries);
        for (std::size_t index = 0; index < entries; ++index) {
            project.libraryRedirects.push_back({sourceID(index), program, {sourceID(index + 1), program}});
        }
        break;
    case Shape::secondaryRedirects: {
        SecondaryLibraryState library{sourceID(entries)};
        for (std::size_t index = 0; index < entries; ++index) {
            library.redirects.push_back({{sourceID(index), sequence}, {sourceID(index + 1), sequence}});
        }
        project.fullSetBaseSourceID = sourceID(entries);
        project.secondaryLibrary = std::move(library);
        break;
    }
    }
    return project;
}

const KronosProject& project(Shape shape, std::size_t entries) {
    static std::map<std::pair<Shape, std::size_t>, KronosProject> built;
    auto found = built.find({shape, entries});
    if (found == built.end()) {
        found = built.emplace(std::pair{shape, entries}, build(shape, entries)).first;
    }
    return found->second;
}

void validate(benchmark::State& state, Shape shape, std::size_t entries) {
    const KronosProject& checked = project(shape, entries);
    for (auto _ : state) {
        checked.validate();
    }
}

// The least any validation of these lists costs, single-threaded, as a floor for how much the time per entry
// must grow with the lists: an index of the sources is built, each entry's sources are looked up in it, and
// each redirect's original is entered in a table of the originals met (which finds repeats); each sound
// edit's record is read where it begins. The tables are flat (open addressing, no node per entry), so what
// grows is what memory itself adds once the lists leave the caches.
class FlatIndex {
public:
    explicit FlatIndex(std::size_t entries)
        : slots_(std::bit_ceil(std::max<std::size_t>(2 * entries, 16))),
          shift_(64 - std::countr_zero(slots_.size())) {}

    // Whether `key` was new; entered in any case.
    bool insert(std::uint64_t key) {
        for (std::size_t at = position(key);; at = (at + 1) & (slots_.size() - 1)) {
            if (slots_[at] == key) {
                return false;
            }
            if (slots_[at] == 0) {
                slots_[at] = key;
                return true;
            }
        }
    }

    bool contains(std::uint64_t key) const {
        for (std::size_t at = position(key);; at = (at + 1) & (slots_.size() - 1)) {
            if (slots_[at] == key) {
                return true;
            }
            if (slots_[at] == 0) {
                return false;
            }
        }
    }

private:
    std::size_t position(std::uint64_t key) const {
        // The product's top bits: they depend on every bit of the key.
        return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ULL) >> shift_);
    }

    std::vector<std::uint64_t> slots_; // 0 is free: every key entered has its lowest bit set
    int shift_;
};

// A source id as one word with its lowest bit set (the ids of this benchmark differ in their last bytes).
std::uint64_t key(const UUID& id) {
    return (id.word(0) ^ id.word(8)) << 1 | 1;
}

void floorOf(benchmark::State& state, Shape shape, std::size_t entries) {
    const KronosProject& checked = project(shape, entries);
    for (auto _ : state) {
        FlatIndex sources(checked.sources.size());
        for (const SourceVersion& source : checked.sources) {
            sources.insert(key(source.id));
        }
        std::size_t found = 0;
        switch (shape) {
        case Shape::soundEdits:
            for (const SoundControlEdit& edit : checked.soundEdits) {
                found += sources.contains(key(edit.sourceID)) + edit.expectedRecord.front();
            }
            break;
        case Shape::libraryRedirects: {
            FlatIndex originals(checked.libraryRedirects.size());
            for (const LibraryRedirect& redirect : checked.libraryRedirects) {
                const std::uint64_t source = key(*redirect.sourceID);
                found +=
                    sources.contains(source) + sources.contains(key(redirect.replacement.sourceID)) +
                    originals.insert((source ^ std::hash<PCGObjectAddress>{}(redirect.original) << 1) | 1);
            }
            break;
        }
        case Shape::secondaryRedirects: {
            const auto& redirects = checked.secondaryLibrary->redirects;
            FlatIndex originals(redirects.size());
            for (const SecondaryLibraryRedirect& redirect : redirects) {
                const std::uint64_t source = key(redirect.original.sourceID);
                found += sources.contains(source) + sources.contains(key(redirect.replacement.sourceID)) +
                         originals.insert(
                             (source ^ std::hash<PCGSecondaryAddress>{}(redirect.original.address) << 1) | 1);
            }
            break;
        }
        }
        benchmark::DoNotOptimize(found);
    }
}

using Run = void (*)(benchmark::State&, Shape, std::size_t);

// Each shape at its sizes, the validations first and then their floors, in the order they run.
const struct {
    const char* name;
    Run run;
    Shape shape;
    std::size_t entries;
} kRuns[] = {
    {"validate/soundEdits_1k", validate, Shape::soundEdits, kSmall},
    {"validate/soundEdits_100k", validate, Shape::soundEdits, kLarge},
    {"validate/libraryRedirects_1k", validate, Shape::libraryRedirects, kSmall},
    {"validate/libraryRedirects_100k", validate, Shape::libraryRedirects, kLarge},
    {"validate/libraryRedirects_1m", validate, Shape::libraryRedirects, kHuge},
    {"validate/secondaryRedirects_1k", validate, Shape::secondaryRedirects, kSmall},
    {"validate/secondaryRedirects_100k", validate, Shape::secondaryRedirects, kLarge},
    {"validate/secondaryRedirects_1m", validate, Shape::secondaryRedirects, kHuge},
    {"floor/soundEdits_1k", floorOf, Shape::soundEdits, kSmall},
    {"floor/soundEdits_100k", floorOf, Shape::soundEdits, kLarge},
    {"floor/libraryRedirects_1k", floorOf, Shape::libraryRedirects, kSmall},
    {"floor/libraryRedirects_1m", floorOf, Shape::libraryRedirects, kHuge},
    {"floor/secondaryRedirects_1k", floorOf, Shape::secondaryRedirects, kSmall},
    {"floor/secondaryRedirects_1m", floorOf, Shape::secondaryRedirects, kHuge},
};

const bool registered = [] {
    for (const auto& run : kRuns) {
        benchmark::RegisterBenchmark(run.name, run.run, run.shape, run.entries)
            ->Unit(benchmark::kMillisecond)
            ->MeasureProcessCPUTime()
            ->UseRealTime();
    }
    return true;
}();

} // namespace
} // namespace tessaro

int main(int argc, char** argv) {
    using tessaro::kHuge;
    using tessaro::kLarge;
    using tessaro::kSmall;
    return tessaro::bench::runWithRatios(
        argc, argv, {}, 0,
        {{"validate/soundEdits_1k", kSmall, "validate/soundEdits_100k", kLarge},
         {"validate/libraryRedirects_1k", kSmall, "validate/libraryRedirects_100k", kLarge},
         {"validate/libraryRedirects_1k", kSmall, "validate/libraryRedirects_1m", kHuge},
         {"validate/secondaryRedirects_1k", kSmall, "validate/secondaryRedirects_100k", kLarge},
         {"validate/secondaryRedirects_1k", kSmall, "validate/secondaryRedirects_1m", kHuge},
         {"floor/soundEdits_1k", kSmall, "floor/soundEdits_100k", kLarge},
         {"floor/libraryRedirects_1k", kSmall, "floor/libraryRedirects_1m", kHuge},
         {"floor/secondaryRedirects_1k", kSmall, "floor/secondaryRedirects_1m", kHuge}});
}
