#pragma once

#include "Document/SourceVersion.h"
#include "PCG/PCGObjectAddress.h"
#include "Support/Bytes.h"

#include <filesystem>

namespace tessaro {

// One program record to copy from a source PCG into a program slot of a base or target PCG, with the bytes
// the copy was planned against on both sides. The record states no invariant: the writer that receives it
// accepts it only for two programs of the same user bank and engine with 4,960-byte expectations. It has
// no equality of its own on purpose: two copies with equal fields are still two entries of a list, and a
// consumer that must tell them apart compares the fields it cares about.
struct PCGMultiSourceProgramCopy {
    SourceVersion source;            // its id names the source; its metadata fingerprint proves the file
    std::filesystem::path sourceURL; // where the source PCG is read from
    PCGObjectAddress sourceAddress;  // the program in the source
    Bytes expectedSource;            // the record the source holds there: the bytes that are written
    PCGObjectAddress targetAddress;  // the program slot that receives the record
    Bytes expectedTarget;            // the record that slot holds before the write
};

// Whether two copies bring the same record to the same place: equal source ids, source files that are one
// file once links are resolved, equal addresses and byte-equal expectations. FileError when a path cannot
// be resolved.
bool sameProgram(const PCGMultiSourceProgramCopy& first, const PCGMultiSourceProgramCopy& second);

} // namespace tessaro
