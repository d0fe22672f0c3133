#pragma once

#include "PCG/SoundEffectOverride.h"
#include "PCG/SoundParameterChange.h"
#include "PCG/SoundParameterDefinition.h"
#include "Support/Bytes.h"
#include "Support/TaskLocal.h"

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <vector>

namespace tessaro {

// Where the sound parameters sit in program and combi records, read and written through the parameter
// table ("ParameterDefinitions.json" among the core's resources). Pure functions of their arguments and
// the table in use; callable from any thread.
namespace SoundParameterCatalog {

inline constexpr std::size_t kProgramRecordBytes = 4960;
inline constexpr std::size_t kCombiRecordBytes = 7810;
inline constexpr int kEffectSlotCount = 16; // 12 insert effects, 2 master effects, 2 total effects
inline constexpr std::size_t kEffectParameterBytes = 64; // the parameters stored before each type byte

// Record offsets of the effect-type bytes of effect slots 0–15, the same in program and combi records.
inline constexpr std::array<std::size_t, kEffectSlotCount> effectTypeOffsets{
    88, 162, 236, 310, 384, 458, 532, 606, 680, 754, 828, 902, 976, 1044, 1116, 1184};

// The 65-byte effect block of slot 0–15: the slot's type byte followed by the 64 record bytes before it.
// Another slot, or a record that is neither 4,960 (program) nor 7,810 (combi) bytes, fails with
// SoundEditError invalidSettings.
Bytes effectBlock(int slot, ByteView record);

// The table in use on this thread: the one a TableBinding binds, else the application's own, loaded from
// the core's resources once per process on first use (a missing or unreadable document gives the empty
// table).
const SoundParameterTable& tables();

// Binds `table` for the current operation (this thread, and work it hands on with its task context)
// until the binding ends. The table must outlive the binding.
class TableBinding {
public:
    explicit TableBinding(const SoundParameterTable& table);

private:
    TaskLocal<const SoundParameterTable>::Binding binding_;
};

// The definitions that apply to a 4,960-byte program or 7,810-byte combi record, in table order. With a
// slot, the rows of the effect that slot holds ("effect/<type>", keys prefixed "fx<slot>/"). Without, the
// record's common rows ("combi", "exiCommon" for a program in EXi mode, else "hd1") followed, for an EXi
// program, by the rows of its two engines ("engine/<type>", keys prefixed "exi0/" and "exi1/"). Common
// rows leave out the name, effect-type selectors, every row overlapping a field the common settings edit
// themselves (tempo, returns, volume, KARMA switches, effect types and switches) and, in a combi, the
// timbre area except bytes 15 and 16 of each timbre as whole bytes. Never fails: another record length
// or slot gives an empty list.
std::vector<SoundParameterDefinition> definitions(ByteView record, std::optional<int> effectsSlot);

// Writes the changes, in order, into `record` through the definitions the record has as it is passed in
// (the first definition of a key wins). SoundEditError invalidSettings for two changes of one key, a key
// no definition of the record has, and every failure of SoundParameterDefinition::applying; changes
// written before a failing one stay written, so callers work on a copy. An empty list changes nothing.
void apply(std::span<const SoundParameterChange> changes, std::span<std::uint8_t> record);

// Writes each override's block into its slot (type byte and the 64 parameter bytes; the slot's switch
// keeps its value). SoundEditError invalidSettings, before anything is written, for two overrides of one
// slot; an override that fails validation stops the walk with the earlier ones written. `record` must be
// 4,960 or 7,810 bytes long, else the same error.
void apply(std::span<const SoundEffectOverride> overrides, std::span<std::uint8_t> record);

} // namespace SoundParameterCatalog

} // namespace tessaro
