/*
 * Checks the id and the display name of a browser row, using a helper that gives each row the same
 * file path, so that only address, source, physical address and name vary.
 */
#include "Browser/SoundBrowserRow.h"

#include <gtest/gtest.h>

namespace tessaro {
namespace {

const UUID kSource = *UUID::fromString("a1b2c3d4-e5f6-4a7b-8c9d-0e1f2a3b4c5d");

SoundBrowserRow row(PCGObjectAddress address, std::optional<UUID> source, std::string name = "Pad") {
    SoundBrowserRow result;
    result.entry = {address, std::move(name), std::nullopt};
    result.sourceID = source;
    result.url = SharedPath("/Sets/Live.PCG");
    return result;
}

TEST(SoundBrowserRow, IdNamesTheTargetPlaceOrTheSoundInItsFile) {
    SoundBrowserRow placed = row({PCGObjectKind::program, 2, 3}, kSource);
    placed.physicalAddress = PCGObjectAddress{PCGObjectKind::combi, 13, 127};
    // The physical address alone decides: neither the entry's own address, program 2/3, nor the
    // source UUID shows up, so clearing the UUID changes nothing.
    EXPECT_EQ(placed.id(), "target/combi/13/127");
    placed.sourceID.reset();
    EXPECT_EQ(placed.id(), "target/combi/13/127");
    placed.physicalAddress = PCGObjectAddress{PCGObjectKind::program, 17, 3};
    EXPECT_EQ(placed.id(), "target/program/17/3");

    SoundBrowserRow ofSource = row({PCGObjectKind::combi, 7, 12}, kSource);
    // Without a physical address the id joins source UUID and entry address; the UUID is printed
    // in upper case although kSource is written in lower case.
    EXPECT_EQ(ofSource.id(), "A1B2C3D4-E5F6-4A7B-8C9D-0E1F2A3B4C5D/PCGObjectAddress(kind: "
                             "TessaroCore.PCGObjectKind.combi, bankID: 7, index: 12)");
    ofSource.physicalAddress = PCGObjectAddress{PCGObjectKind::combi, 7, 0};
    EXPECT_EQ(ofSource.id(), "target/combi/7/0");

    // With no source either, the file path takes the UUID's place.
    EXPECT_EQ(
        row({PCGObjectKind::program, 0, 0}, std::nullopt).id(),
        "/Sets/Live.PCG/PCGObjectAddress(kind: TessaroCore.PCGObjectKind.program, bankID: 0, index: 0)");
}

TEST(SoundBrowserRow, NameFallsBackOnlyForAnEmptyName) {
    EXPECT_EQ(row({}, kSource, "").name(), "Ohne Namen");
    EXPECT_EQ(row({}, kSource, "   ").name(), "   ");
    EXPECT_EQ(row({}, kSource, "Grand").name(), "Grand");
    const SoundBrowserRow plain{};
    EXPECT_FALSE(plain.physicalAddress.has_value());
    EXPECT_FALSE(plain.isEmpty);
}

} // namespace
} // namespace tessaro
