#pragma once

#include "PCG/PCGSecondaryAddress.h"

#include <cstdint>
#include <set>
#include <string_view>
#include <vector>

namespace tessaro {

// Reads the released wave-sequence, drum-kit, user drum-pattern and user KARMA GE numbers the user typed
// into the export controls. Entries are separated by commas and line breaks as in TargetAllowlist. Each
// function throws at the first fault and returns nothing then. Pure; callable from any thread.
namespace SecondaryTargetAllowlist {

// GE numbers are 2048 + 128 · bank + number, bank 0 ("U-A") to 11 ("U-L").
inline constexpr std::int64_t kFirstGENumber = 2048;
inline constexpr std::int64_t kGEBankCount = 12;
inline constexpr std::int64_t kGEsPerBank = 128;

// Wave-sequence or drum-kit user slots in the program slots' notation ("U-A:000-031", "U-GG:5"), bank
// labels "U-A" … "U-GG" standing for user banks 1–14, in the order written. A blank text releases
// nothing. TargetAllowlistError as TargetAllowlist::parse throws it (empty for separators alone);
// TargetPlanError invalidAvailableAddress for a number beyond the bank (32 wave sequences, 16 drum kits).
std::vector<PCGSecondaryAddress> resources(std::string_view text, PCGSecondaryKind kind);

// User drum-pattern numbers 0–999, single or as ranges "900-999", in the order written.
// TargetAllowlistError invalidEntry (quoting the trimmed entry) or duplicateAddress.
std::vector<std::int64_t> patternNumbers(std::string_view text);

// User GE numbers from entries "<U-A … U-L>:<n or first-last>" with numbers 0–127; lower case is
// accepted. TargetAllowlistError invalidEntry (quoting the entry as typed for a fault of the bank or the
// ":", the trimmed upper-cased numbers for a fault of the numbers) or duplicateAddress.
std::set<std::int64_t> geNumbers(std::string_view text);

} // namespace SecondaryTargetAllowlist

} // namespace tessaro
