#pragma once

#include "Document/ProjectRecords.h"
#include "PCG/PCGSetListReader.h"
#include "Support/Bytes.h"

#include <filesystem>
#include <optional>
#include <span>

namespace tessaro {

// Ties a draft slot to where it comes from: a set-list slot of its source PCG, or a program or combi of
// that PCG played directly (directObject). Pure apart from reading the source file; safe from any thread.
namespace DraftSlotOrigin {

// Whether the slot's origin fields and the object bytes of its record agree (DraftSlot::hasValidOrigin).
// A set-list copy needs set list and slot 0–127 and is not looked at further; a direct object needs
// both numbers −1, an address a source can serve, a record of at least 24 bytes (all that neutral needs),
// and a 542-byte slot record playing that very object (type bits, bank bits 0–4 of byte 25, index byte).
bool validAddress(const DraftSlot& slot) noexcept;

// The slot record that plays a direct object without any edit: its 24 name bytes from the object's
// record, type and bank and index, full volume (127), everything else zero. ProjectError
// invalidDraftSlot for an address no source can serve or a record shorter than a name.
Bytes neutral(const DirectSlotObject& object);

// The slot as it was before any edit: a copy whose rawSlot is the original record and whose name is read
// from it (ISO Latin-1 up to the first zero byte, blanks trimmed); every other field kept.
//
// A set-list copy takes its record from the PCG at `url`: from `data` when given (else the file, read
// once) at the offset of its summary in `slots` when given (else decoded from the bytes). The summary
// must exist and its record lie inside the bytes, else PCGSetListError unsupportedLayout; callers
// passing both take care that they come from one file. A direct object reads the file into a fresh
// snapshot (neither `data` nor `slots` used, no shared cache); an object whose record there differs
// from its expectedRecord gives DraftDependencyError changedReference, one the file does not hold
// TargetPlanError invalidSourceAddress. An origin validAddress refuses gives ProjectError
// invalidDraftSlot before any file is read. FileError, PCGReadError and PCGSetListError pass through.
DraftSlot original(const DraftSlot& slot, const std::filesystem::path& url,
                   std::optional<ByteView> data = std::nullopt,
                   std::optional<std::span<const PCGSlotSummary>> slots = std::nullopt);

} // namespace DraftSlotOrigin

} // namespace tessaro
