#pragma once

#include "Document/KronosProject.h"
#include "PCG/TargetDemand.h"
#include "Tests/Support/PCGFixture.h"
#include "Tests/Support/SourceBankFixture.h"
#include "Tests/Support/TemporaryDirectory.h"
#include "Transfer/ProjectObjectSnapshot.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tessaro::test {

// An id whose text begins with the two digits of `first` and ends with those of `last`, so that tests can
// order sources by their text on purpose (0x0A… before 0xA0… before 0xB0…).
UUID orderedUUID(std::uint8_t first, std::uint8_t last = 0);

// One planning run on disk: source PCGs and a target PCG in folders of their own, and a project that names
// the sources as opened where they lie (fingerprints of their files, both location hints).
class TransferRun {
public:
    TransferRun() = default;

    // Writes `fixture` as "Source.PCG" in a folder of its own and adds the source to the project with id
    // `id`. Returns the source's PCG path.
    std::filesystem::path addSource(const UUID& id, const PCGFixture& fixture);
    // The same beside a complete local sample bank: "Live.PCG" next to `bank`'s "Live.KSC",
    // "Live_UserBank.KSC" and sample files, so that the source's sampling-RAM references can be bound.
    std::filesystem::path addSourceWithBank(const UUID& id, const PCGFixture& fixture,
                                            const SourceBankFixture& bank);
    // Writes `fixture` as the target "Target.PCG" and returns its path.
    std::filesystem::path writeTarget(const PCGFixture& fixture);

    // A placed program or combi: `address` of source `source` placed at `target`, its raw record taken
    // from `fixture`, no target bytes. The resource id is new.
    ProjectObjectSnapshot place(const UUID& source, PCGFixture& fixture, const PCGObjectAddress& address,
                                const PCGObjectAddress& target);

    // A direct slot of `source` playing program `address` appended to the project's first set list
    // (made when missing), so that the program counts as played as a performance.
    void playDirectly(const UUID& source, const PCGObjectAddress& address);

    TemporaryDirectory folder;
    KronosProject project;
    std::filesystem::path target;
};

} // namespace tessaro::test
