#include "PCG/SoundParameterCatalog.h"

#include "PCG/SoundEditError.h"

namespace tessaro::SoundParameterCatalog {

// Every block lies inside the record: the first type byte has its 64 parameter bytes before it.
static_assert(effectTypeOffsets[0] >= kEffectParameterBytes);

Bytes effectBlock(int slot, ByteView record) {
    if (slot < 0 || slot >= kEffectSlotCount) {
        throw SoundEditError::invalidSettings();
    }
    if (record.size() != kProgramRecordBytes && record.size() != kCombiRecordBytes) {
        throw SoundEditError::invalidSettings();
    }
    const std::size_t typeOffset = effectTypeOffsets[static_cast<std::size_t>(slot)];
    Bytes block;
    block.reserve(kEffectParameterBytes + 1);
    block.push_back(record[typeOffset]);
    const ByteView parameters = slice(record, typeOffset - kEffectParameterBytes, kEffectParameterBytes);
    block.insert(block.end(), parameters.begin(), parameters.end());
    return block;
}

} // namespace tessaro::SoundParameterCatalog
