#pragma once

#include "CompactExport/CompactPCGReferences.h"
#include "CompactExport/CompactSamplePlan.h"
#include "CompactExport/CompactSetManifest.h"

#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace tessaro {

// Writing the renumbered sample banks of a compact set and reading a written compact set folder back.
// Stateless; every call runs on the caller's thread and polls cancellation (tessaro::Cancelled).
namespace CompactInstrumentExporter {

// Copies every file of every bank of `plan` below `root` with its new number and writes the bank's two
// load scripts "Samples/<stem>.KSC" and "Samples/<stem>_UserBank.KSC" (ISO Latin-1, CR LF after every
// line). Returns the lines of the collection script, without line ends: the header, then per bank in plan
// order its "#>>uuid:" lines and its "#>uuid:" bank line. A plan without banks returns the header alone
// and creates nothing.
//
// Each source is hashed before and after its copy, and the copy's number-normalised hash must be the
// planned one: CompactExportError changedSource otherwise, and for a file without a source in its bank's
// table (checked before anything of that file is written). CompactExportError invalidOutput for a direct
// sample without a file mapping. KSCTextError unsupportedText, naming the script, for a line the
// instrument cannot read (a name holding a line separator or a character outside ISO Latin-1). The safe
// path resolver's refusals, the number writers' and sample readers' errors and FileError pass through.
// `root` is the caller's: a failed call leaves what it wrote for the caller to remove.
std::vector<std::string> writeSampleBanks(const CompactSamplePlan& plan, const std::filesystem::path& root);

// Reads back the banks of the set folder `folder` and proves that each bank folder holds exactly the
// files of its mapping with their numbers and contents, the referenced samples and their stereo partners
// and nothing unreachable, and that the bank's two scripts say what its files say. `references` are the
// sample references into these banks. Returns the collection lines the set's collection scripts must
// carry. Every finding is CompactExportError invalidOutput; the errors of the path resolver, the hashers,
// the sample and script readers and of the bank ids pass through.
std::vector<std::string> verifySampleBanks(const std::filesystem::path& folder,
                                           std::span<const CompactBankMapping> banks,
                                           std::span<const CompactPCGReference> references);

// Reads the compact set folder `folder` back completely: its manifest "CompactMappings.json", every
// checksum, the exact file set, the PCG's slots, objects, KARMA settings, user GEs and sample references,
// the banks and the three collection scripts. Returns the decoded manifest. Every finding is
// CompactExportError invalidOutput; the errors of the readers it uses (JSON, PCG, KGE, sample files,
// scripts, the folder walk and the path resolver) and of the sound-check list's own read-back
// (WholeSetExportError invalidOutput) pass through. Writes nothing.
CompactSetManifest verify(const std::filesystem::path& folder);

} // namespace CompactInstrumentExporter

} // namespace tessaro
