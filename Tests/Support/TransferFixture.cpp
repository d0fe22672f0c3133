#include "Tests/Support/TransferFixture.h"

#include "Tests/Support/ProjectFixture.h"
#include "Tests/Support/SourceFolderFixture.h"

#include <fmt/format.h>

namespace tessaro::test {

UUID orderedUUID(std::uint8_t first, std::uint8_t last) {
    UUID::Value value{};
    value[0] = first;
    value[6] = 0x40; // version 4
    value[8] = 0x80;
    value[15] = last;
    return UUID(value);
}

std::filesystem::path TransferRun::addSource(const UUID& id, const PCGFixture& fixture) {
    const std::filesystem::path place = folder / fmt::format("source-{}", id.toString());
    std::filesystem::create_directories(place);
    const std::filesystem::path pcg = fixture.write(place, "Source.PCG");
    SourceVersion source = SourceFolderFixture::opened(pcg);
    source.id = id;
    project.sources.push_back(source);
    return pcg;
}

std::filesystem::path TransferRun::addSourceWithBank(const UUID& id, const PCGFixture& fixture,
                                                     const SourceBankFixture& bank) {
    const std::filesystem::path place = folder / fmt::format("source-{}", id.toString());
    std::filesystem::create_directories(place);
    bank.writeBank(place);
    const std::filesystem::path pcg = fixture.write(place, bank.stem + ".PCG");
    SourceVersion source = SourceFolderFixture::opened(pcg);
    source.id = id;
    project.sources.push_back(source);
    return pcg;
}

std::filesystem::path TransferRun::writeTarget(const PCGFixture& fixture) {
    std::filesystem::create_directories(folder / "target");
    target = fixture.write(folder / "target", "Target.PCG");
    return target;
}

ProjectObjectSnapshot TransferRun::place(const UUID& source, PCGFixture& fixture,
                                         const PCGObjectAddress& address,
                                         const PCGObjectAddress& targetAddress) {
    const std::span<std::uint8_t> record =
        address.kind == PCGObjectKind::program
            ? fixture.programRecord(static_cast<int>(address.bankID), static_cast<int>(address.index))
            : fixture.combiRecord(static_cast<int>(address.bankID), static_cast<int>(address.index));
    return {{UUID::random(), source, address, targetAddress}, Bytes(record.begin(), record.end()), {}};
}

void TransferRun::playDirectly(const UUID& source, const PCGObjectAddress& address) {
    if (project.draftSetlists.empty()) {
        project.draftSetlists.push_back(DraftSetlist{});
    }
    project.draftSetlists.front().slots.push_back(ProjectFixture::sourceSlot(
        source, "Direkt", 0, static_cast<int>(project.draftSetlists.front().slots.size()),
        ProjectFixture::playing(address)));
}

} // namespace tessaro::test
