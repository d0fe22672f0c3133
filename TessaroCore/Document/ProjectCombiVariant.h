#pragma once

#include "PCG/PCGObjectAddress.h"

namespace tessaro {

struct KronosProject;
struct DraftSlot;
struct DraftSlotFindings;

// Own combi variants of the working project's sources.
namespace ProjectCombiVariant {

// The combi a slot taken over into a set list plays, read from its 542-byte slot record alone (bank from
// the control bytes' bank field, index from the index byte); the slot's direct object is not consulted.
// CombiVariantError unsupportedSlot for a record of another size, a slot of another kind, or a combi no
// source PCG holds (bank above 13).
PCGObjectAddress address(const DraftSlot& slot);

// Checks every source version that carries a combi-variant origin, in the order of the project's
// sources, against its parent: the parent exists and is another version, the origin names a supported
// combi, both versions are archived with equal metadata and content fingerprints, a parent that is a
// variant itself names the same combi, the chain of parents has no cycle, and the variant's set-list
// slots (apart from direct programs) and timbre edits all concern that combi. The first broken rule
// fails with CombiVariantError invalidOrigin. Expects unique source ids, which project validation checks
// beforehand.
void validate(const KronosProject& project);
// The same, reading only the slots of set lists whose findings (one per draft set list, or none) name
// the variant among their slots' sources.
void validate(const KronosProject& project, const DraftSlotFindings& found);

} // namespace ProjectCombiVariant

} // namespace tessaro
