/*
 * Builds and alters slot data for writer tests: slot controls, slot names, and copies of slot
 * records aimed at another object, along with the folders and source file a run starts from.
 */
#include "Tests/Support/PCGWriterTesting.h"

#include <algorithm>

namespace tessaro::test {

FixtureSlotControl programSlotControl(int bankID, int index, int volume) {
    FixtureSlotControl control;
    control.kind = 1;
    control.bankID = bankID;
    control.index = index;
    control.volume = volume;
    return control;
}

void setSlotName(DraftSlot& slot, std::string_view name, std::string_view field) {
    slot.name = std::string(name);
    const auto bytes = nameField(field);
    std::copy(bytes.begin(), bytes.end(), slot.rawSlot.begin());
}

std::filesystem::path writeSourceBank(const TemporaryDirectory& folder, const PCGFixture& fixture) {
    std::filesystem::create_directories(folder / "Source");
    std::filesystem::create_directories(folder / "Out");
    return fixture.write(folder / "Source", "Bank.PCG");
}

Bytes slotPlaying(PCGFixture& fixture, int setlist, int slot, const PCGObjectAddress& object) {
    Bytes bytes = bytesOf(fixture.slotRecord(setlist, slot));
    // The top three bits stay and the low five take the bank: 0xE5 with bank 3 becomes 0xE3. A
    // bank above 31 would spill into the kept bits. object.kind is not written.
    bytes[PCGLayout::kSlotBankByte] =
        static_cast<std::uint8_t>((bytes[PCGLayout::kSlotBankByte] & 0xE0) | object.bankID);
    bytes[PCGLayout::kSlotIndexByte] = static_cast<std::uint8_t>(object.index);
    return bytes;
}

} // namespace tessaro::test
