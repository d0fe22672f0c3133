#include "Tests/Support/MaximalProjectFixture.h"

#include "Tests/Support/ProjectFixture.h"

#include <array>
#include <fmt/format.h>

namespace tessaro::test {

namespace {

// Counts on from where `goldenProject` stopped, so the maximal project's ids never repeat its own.
class IDCounter {
public:
    explicit IDCounter(std::uint64_t first) : next_(first) {}
    UUID operator()() { return countedID(next_++); }

private:
    std::uint64_t next_;
};

constexpr std::uint64_t kGoldenIDs = 1;
constexpr std::uint64_t kMaximalIDs = 1'000;

} // namespace

UUID countedID(std::uint64_t number) {
    std::array<std::uint8_t, 16> bytes{};
    bytes[0] = 0xC0;
    bytes[6] = 0x40; // version 4, like a random id
    bytes[8] = 0x80;
    for (std::size_t byte = 0; byte < 6; ++byte) {
        bytes[15 - byte] = static_cast<std::uint8_t>(number >> (8 * byte));
    }
    return UUID(bytes);
}

KronosProject goldenProject() {
    IDCounter counter(kGoldenIDs);
    KronosProject project = ProjectFixture::complete([&] { return counter(); });
    // A set-list name holds only what the instrument stores; every other escape stands in a free text.
    project.draftSetlists[0].name = "Live \"Bühne\" \\ 1/2 ÄÖÜß";
    project.resources[0].displayName = "Piano \"Bühne\" \\ 1/2\tÄÖÜ ß € \x01 ✓";
    return project;
}

KronosProject maximalProject() {
    KronosProject project = goldenProject();
    IDCounter counter(kMaximalIDs);
    const UUID source = project.sources[1].id;
    for (int setlist = 1; setlist < 128; ++setlist) {
        DraftSetlist list{counter(), fmt::format("Set {:03} · Nächste/Übung", setlist), {}, std::nullopt};
        list.slots.reserve(128);
        for (int slot = 0; slot < 128; ++slot) {
            DraftSlot draft =
                ProjectFixture::sourceSlot(source, fmt::format("Sound {:03}-{:03}", setlist, slot), setlist,
                                           slot, ProjectFixture::playing({PCGObjectKind::program, 0, slot}));
            draft.id = counter();
            list.slots.push_back(std::move(draft));
        }
        project.draftSetlists.push_back(std::move(list));
    }
    return project;
}

} // namespace tessaro::test
