#pragma once

// A full working project for placement benchmarks: 128 set lists of 128 slots from four full-size sources,
// the last two holding the played programs byte for byte alike, no local samples, stored with the request
// that plans it into a full-size target with the given program banks released (by default every user
// program bank). The files are made
// read-only, which the hash memo asks of a file before it trusts an unchanged identity.

#include "Export/ProjectPlacementPlanner.h"
#include "Tests/Support/PCGFixture.h"
#include "Tests/Support/PlacementFixture.h"
#include "Tests/Support/ProjectFixture.h"

#include <cstdlib>
#include <filesystem>
#include <fmt/format.h>
#include <vector>

namespace tessaro::bench {

constexpr int kSources = 4;
constexpr int kSlots = 128;

// 128 set lists unless PLACEMENT_BENCHMARK_SETLISTS asks for fewer (a multiple of four), for a quick look.
inline int setlistCount() {
    const char* asked = std::getenv("PLACEMENT_BENCHMARK_SETLISTS");
    return asked == nullptr ? 128 : std::atoi(asked);
}

struct FullPlacementProject {
    test::PlacementRun run;
    std::vector<std::filesystem::path> files; // the sources, then the target
    ProjectPlacementRequest request;
    std::size_t bytes = 0;

    // Set list L of the project comes from source L·4/128, whose own set list L plays program n of bank
    // 17 + L mod 4 in slot n: each source demands 512 programs, 2,048 in all, more than the target's HD-1
    // user slots hold unless the two alike sources share theirs.
    explicit FullPlacementProject(const std::vector<int>& releasedBanks = {17, 18, 19, 20, 21, 22, 23, 24, 25,
                                                                           26, 27, 28, 29, 30}) {
        const int setlists = setlistCount();
        std::vector<test::PCGFixture> banks;
        for (int source = 0; source < kSources; ++source) {
            test::PCGFixture bank = test::PCGFixture::full();
            for (int setlist = 0; setlist < setlists; ++setlist) {
                for (int slot = 0; slot < kSlots; ++slot) {
                    bank.setSlotControl(
                        setlist, slot,
                        test::ProjectFixture::playing(test::program(17 + setlist % 4, slot)).bytes());
                }
            }
            if (source < 2) {
                for (int bankID = 17; bankID <= 20; ++bankID) {
                    for (int index = 0; index < 128; ++index) {
                        bank.setProgramName(bankID, index,
                                            fmt::format("S{}P{}:{:03}", source, bankID, index));
                    }
                }
            }
            bank.setCombiName(0, 0, fmt::format("Source {}", source)); // no two files alike
            banks.push_back(std::move(bank));
        }
        std::vector<SourceVersion> sources;
        for (int source = 0; source < kSources; ++source) {
            sources.push_back(run.addSource(fmt::format("Source{}", source), banks[source]));
        }
        for (int setlist = 0; setlist < setlists; ++setlist) {
            const int source = setlist * kSources / setlists;
            for (int slot = 0; slot < kSlots; ++slot) {
                run.addSlot(sources[source], banks[source], setlist, slot, static_cast<std::size_t>(setlist));
            }
        }
        run.writeTarget(test::PCGFixture::full());
        request = run.store(test::programSlots(releasedBanks));
        for (const SourceVersion& source : sources) {
            files.push_back(*source.pcgLocationHint);
        }
        files.push_back(run.targetPCG);
        for (const std::filesystem::path& file : files) {
            std::filesystem::permissions(file, std::filesystem::perms::owner_read |
                                                   std::filesystem::perms::group_read |
                                                   std::filesystem::perms::others_read);
            bytes += std::filesystem::file_size(file);
        }
    }
};

} // namespace tessaro::bench
