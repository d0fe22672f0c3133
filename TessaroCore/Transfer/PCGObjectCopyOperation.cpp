/*
 * Points one timbre of a raw combi record at another program, and compares two copy operations
 * field by field. The rewrite finishes its checks before its first store, so a refused record
 * stays as it came.
 */
#include "Transfer/PCGObjectCopyOperation.h"

#include "PCG/PCGCombiReader.h"

namespace tessaro {

namespace {

// Index and bank are stored in one byte each; without this test the later cast would turn 256 into
// 0 and -1 into 255.
bool fitsByte(std::int64_t value) {
    return value >= 0 && value <= 0xFF;
}

} // namespace

bool PCGCombiProgramRemap::applyTo(std::span<std::uint8_t> combiRecord) const {
    // The exact record length and the timbre range keep the subspan below inside the record, since
    // subspan does not check its bounds.
    if (combiRecord.size() != PCGCombiReader::kRecordBytes || timbre < 0 ||
        static_cast<std::size_t>(timbre) >= PCGCombiReader::kTimbres || !fitsByte(targetProgram.index) ||
        !fitsByte(targetProgram.bankID)) {
        return false;
    }
    const std::span<std::uint8_t> block =
        combiRecord.subspan(PCGCombiReader::kTimbreBlocksOffset +
                                static_cast<std::size_t>(timbre) * PCGTimbreSettings::kBlockBytes,
                            PCGTimbreSettings::kBlockBytes);
    PCGTimbreReference stored;
    stored.statusCode = block[PCGCombiReader::kTimbreStatusOffset] >> PCGCombiReader::kTimbreStatusShift;
    // After a successful remap to a different program the timbre no longer matches sourceProgram,
    // so applying the same remap again returns false.
    if (!stored.requiresInternalProgram() ||
        block[PCGCombiReader::kTimbreProgramIndexOffset] != sourceProgram.index ||
        block[PCGCombiReader::kTimbreProgramBankOffset] != sourceProgram.bankID) {
        return false;
    }
    block[PCGCombiReader::kTimbreProgramIndexOffset] = static_cast<std::uint8_t>(targetProgram.index);
    block[PCGCombiReader::kTimbreProgramBankOffset] = static_cast<std::uint8_t>(targetProgram.bankID);
    return true;
}

bool sameOperation(const PCGObjectCopyOperation& first, const PCGObjectCopyOperation& second) {
    return first.source == second.source && first.expectedSource == second.expectedSource &&
           first.target == second.target && first.expectedTarget == second.expectedTarget &&
           first.combiProgramRemaps == second.combiProgramRemaps;
}

} // namespace tessaro
