/*
 * Rewrites raw program and combi records at fixed byte offsets. One path blanks a record: the
 * general silencing runs first and then, for programs, the engine's own bytes are cleared. The
 * other path finds the places where a record names a program and overwrites each index and bank
 * pair with that program's place in the library. Both return new bytes and leave the input record
 * as it was.
 */
#include "Project/LibraryLayout.h"

#include "Document/LibraryPhysicalAddress.h"
#include "Project/EmptySetTarget.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

namespace tessaro {

namespace {

// Program record fields the empty program clears.
constexpr std::size_t kDrumTrackSwitchByte = 1295;
constexpr std::uint8_t kDrumTrackSwitchBit = 0x10;
constexpr std::size_t kOscillatorModeByte = 2558;
constexpr std::uint8_t kOscillatorModeBits = 0x07;
constexpr std::uint8_t kEXiOscillatorMode = 3;
constexpr std::array<std::size_t, 2> kEXiInstrumentTypeBytes = {2857, 3909};
constexpr std::array<std::size_t, 2> kZoneTableOffsets = {2774, 3240}; // oscillators 1 and 2
constexpr std::size_t kZones = 8;
constexpr std::size_t kZoneBytes = 22;
constexpr std::size_t kZoneClearedBytes = 19; // bytes 1–19 of an entry: the sample reference
constexpr std::uint8_t kZoneKeptTypeBits = 0xFC;

// Program references inside program and combi records.
constexpr std::size_t kDrumTrackProgramIndexByte = 2688;
constexpr std::size_t kDrumTrackProgramBankByte = 2689;
constexpr std::size_t kTimbresOffset = 4802;
constexpr std::size_t kTimbreBytes = 188;
constexpr std::size_t kTimbres = 16;
constexpr std::size_t kTimbreStatusByte = 2;
constexpr int kTimbreStatusShift = 5;

// Points the program reference at `indexByte`/`bankByte` to where the library places that base program.
void moveReference(Bytes& record, std::size_t indexByte, std::size_t bankByte, const UUID& base,
                   const LibraryPhysicalIndex& library) {
    const PCGObjectAddress referenced{PCGObjectKind::program, record[bankByte], record[indexByte]};
    if (const std::optional<PCGObjectAddress> physical = library.physical({base, referenced})) {
        // Physical places are user places: banks up to 30 and indices up to 127 fit their bytes.
        record[indexByte] = static_cast<std::uint8_t>(physical->index);
        record[bankByte] = static_cast<std::uint8_t>(physical->bankID);
    }
}

} // namespace

namespace TargetProgramRemoval {

Bytes emptyRecord(ByteView record, PCGProgramEngine engine) {
    Bytes empty = EmptySetTarget::quiet(record, "Init Program", false);
    // quiet has already refused a record that is not 4,960 bytes long, so the fixed offsets from
    // here on need no bounds checks.
    empty[kDrumTrackSwitchByte] &= static_cast<std::uint8_t>(~kDrumTrackSwitchBit);
    const std::uint8_t mode = engine == PCGProgramEngine::exi ? kEXiOscillatorMode : 0;
    // Example: 0x4A becomes 0x4B for EXi (0x48 | 3) and 0x48 for HD-1.
    empty[kOscillatorModeByte] =
        static_cast<std::uint8_t>((empty[kOscillatorModeByte] & ~kOscillatorModeBits) | mode);
    if (engine == PCGProgramEngine::exi) {
        for (const std::size_t offset : kEXiInstrumentTypeBytes) {
            empty[offset] = 0;
        }
        // Byte 2,857 also lies in the first zone table (entry 3 covers 2,840 to 2,861), so an EXi
        // record has to leave before the zone loop writes there.
        return empty;
    }
    for (const std::size_t table : kZoneTableOffsets) {
        for (std::size_t zone = 0; zone < kZones; ++zone) {
            // Zone 7 of the first table starts at 2,774 + 7 * 22 = 2,928: that byte keeps its
            // upper six bits, 2,929 to 2,947 become 0, and the entry's last two bytes stay.
            const std::size_t entry = table + zone * kZoneBytes;
            empty[entry] &= kZoneKeptTypeBits;
            std::fill_n(empty.begin() + static_cast<std::ptrdiff_t>(entry + 1), kZoneClearedBytes, 0);
        }
    }
    return empty;
}

} // namespace TargetProgramRemoval

namespace LibraryLayout {

std::vector<ProgramReferenceBytes> programReferences(ByteView record, PCGObjectKind kind) {
    std::vector<ProgramReferenceBytes> references;
    if (kind == PCGObjectKind::program) {
        // The bank byte directly follows the index byte, so this one test covers both.
        if (record.size() > kDrumTrackProgramBankByte) {
            references.push_back({kDrumTrackProgramIndexByte, kDrumTrackProgramBankByte});
        }
        return references;
    }
    for (std::size_t timbre = 0; timbre < kTimbres; ++timbre) {
        const std::size_t block = kTimbresOffset + timbre * kTimbreBytes;
        // Blocks ascend, so once one does not fit, no later one can. All 16 need 4,802 + 16 * 188
        // = 7,810 bytes.
        if (block + kTimbreBytes > record.size()) {
            break;
        }
        // The status is the byte's top three bits: 0x45 gives 2 and is listed, 0x65 gives 3 and is
        // not.
        const int status = record[block + kTimbreStatusByte] >> kTimbreStatusShift;
        if (status == 1 || status == 2) {
            references.push_back({block, block + 1});
        }
    }
    return references;
}

Bytes references(ByteView record, PCGObjectKind kind, const KronosProject& project) {
    Bytes rewritten(record.begin(), record.end());
    if (!project.fullSetBaseSourceID) {
        return rewritten;
    }
    const UUID& base = *project.fullSetBaseSourceID;
    const LibraryPhysicalIndex library(project);
    // Positions come from the untouched input and no two pairs share a byte, so moving one
    // reference cannot change which others are found or what they name.
    for (const ProgramReferenceBytes& reference : programReferences(record, kind)) {
        moveReference(rewritten, reference.indexByte, reference.bankByte, base, library);
    }
    return rewritten;
}

Bytes empty(ByteView record, PCGObjectKind kind, std::optional<PCGProgramEngine> engine) {
    if (kind == PCGObjectKind::combi) {
        return EmptySetTarget::quiet(record, "Init Combi", true);
    }
    return TargetProgramRemoval::emptyRecord(record, engine.value_or(PCGProgramEngine::hd1));
}

} // namespace LibraryLayout

} // namespace tessaro
