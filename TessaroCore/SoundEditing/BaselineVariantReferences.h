#pragma once

#include "Document/KronosProject.h"
#include "Document/LibraryRecords.h"
#include "PCG/PCGObjectAddress.h"

#include <unordered_map>

// Only the document, project and format layers are used here, so that the operation can move down should
// a lower feature need it.

namespace tessaro {

// Programs that an own combi variant shares, unchanged, with the whole-set base it was copied from.
namespace BaselineVariantReferences {

// For each combi variant that a set list (draft or library) uses and whose PCG is byte for byte the base
// PCG, the programs its combi plays before or after its edits that the variant has not changed, as
// (variant, program address) → the same address in the base. Programs in the fixed banks, library
// entries and addresses a library entry occupies, programs the base has a sound edit for and programs
// the variant edits in any byte are left out. Empty, without reading a file, unless the project has a
// whole-set base and no library relocation, redirect, removed program or secondary library.
//
// FingerprintError sourceChanged when the base's or a variant's files change before or while they are
// read; SoundEditError invalidSettings for two sound edits of one sound, changedSource for one made
// against other bytes; ProjectCombiVariant::validate's errors; CombiEditError from the timbre edits; the
// errors of reading the PCGs and records; tessaro::Cancelled before each variant. No partial map.
std::unordered_map<LibraryObjectID, PCGObjectAddress> prepare(const KronosProject& project);

} // namespace BaselineVariantReferences

} // namespace tessaro
