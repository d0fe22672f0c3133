#pragma once

#include "Document/ProjectRecords.h"
#include "Tests/Support/PCGFixture.h"
#include "Tests/Support/TemporaryDirectory.h"

#include <filesystem>
#include <string_view>

// Set-up shared by the tests of slot edits and of the writers that put slots into a copy of a bank.
namespace tessaro::test {

// The most a test reads of a written bank file.
inline constexpr std::size_t kMaximumRead = 64 << 20;

// A copy of a record (or any other bytes) that a test can change.
inline Bytes bytesOf(ByteView record) {
    return Bytes(record.begin(), record.end());
}

// The slot record of `setlist`/`slot` in `fixture`, pointed at `object`.
Bytes slotPlaying(PCGFixture& fixture, int setlist, int slot, const PCGObjectAddress& object);

// The control of a slot that plays program `index` of bank `bankID` at `volume`; every other field 0.
FixtureSlotControl programSlotControl(int bankID, int index, int volume);

// Gives the slot the name `name` and writes `field` into the name field of its slot record, so the two can
// disagree where a test needs that.
void setSlotName(DraftSlot& slot, std::string_view name, std::string_view field);

// Makes the folders "Source" and "Out" in `folder` and writes `fixture` there as "Source/Bank.PCG";
// returns that file's path.
std::filesystem::path writeSourceBank(const TemporaryDirectory& folder, const PCGFixture& fixture);

} // namespace tessaro::test
