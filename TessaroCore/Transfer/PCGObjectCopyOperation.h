#pragma once

#include "PCG/PCGObjectAddress.h"
#include "Support/Bytes.h"

#include <span>
#include <vector>

namespace tessaro {

// One timbre of a copied combi pointed from the program it plays in the source record to a copy of that
// program.
struct PCGCombiProgramRemap {
    int timbre = 0;                 // 0–15
    PCGObjectAddress sourceProgram; // the program the timbre plays in the source record
    PCGObjectAddress targetProgram; // the program the timbre plays in the copy

    // Points the timbre of `combiRecord` (a whole 7,810-byte combi record) at targetProgram: its program
    // index and bank bytes change, no other byte. Only when the timbre is 0–15, plays its program on the
    // instrument (status INT or BTH) and that program is sourceProgram; otherwise, for a record of another
    // length and for a target that does not fit the timbre's bytes, false with the record untouched. Which
    // banks a remap may name is each writer's own rule, checked before.
    bool applyTo(std::span<std::uint8_t> combiRecord) const;

    bool operator==(const PCGCombiProgramRemap&) const = default;
};

// One record copy inside one PCG file, with the bytes it was planned against on both sides. The record
// states no invariant; the writer that receives it checks it against the file. It has no equality of its
// own on purpose: two operations with equal fields are still two entries of a list, and a writer that must
// tell them apart compares them field by field.
struct PCGObjectCopyOperation {
    PCGObjectAddress source; // the program or combi whose record is copied
    Bytes expectedSource;    // the record at `source`; these bytes (remapped, for a combi) are written
    PCGObjectAddress target; // the place that receives the copy: same kind and bank as `source`
    Bytes expectedTarget;    // the record at `target` before the write
    std::vector<PCGCombiProgramRemap> combiProgramRemaps; // applied to a copied combi; empty for a program
};

// Whether two operations agree in all five fields.
bool sameOperation(const PCGObjectCopyOperation& first, const PCGObjectCopyOperation& second);

} // namespace tessaro
