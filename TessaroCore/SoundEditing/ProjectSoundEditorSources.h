#pragma once

#include "Document/SourceVersion.h"
#include "PCG/PCGObjectAddress.h"
#include "Support/Bytes.h"

namespace tessaro {

// The sound editor's reads of the source PCGs its stored edits were made on. They write nothing; any
// thread.
namespace ProjectSoundEditor {

// The record of the program or combi `address` as the source's PCG holds it now, read into a fresh
// snapshot (not the shared inspection cache) so that the bytes are current. The PCG and its side files
// must give the source's metadata fingerprint before and after the read.
//
// DraftDependencyError missingPCGPath when the source has no stored PCG location; FingerprintError
// sourceChanged when the files changed. The errors of the fingerprint and of reading the PCG and the
// record (PCGInspectionSnapshot) pass through.
Bytes record(const SourceVersion& source, const PCGObjectAddress& address);

} // namespace ProjectSoundEditor

} // namespace tessaro
