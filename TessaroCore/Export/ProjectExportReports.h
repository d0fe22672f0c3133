#pragma once

#include "Export/ExportResultReport.h"
#include "Support/Bytes.h"

#include <string>
#include <vector>

namespace tessaro {

struct ProjectPlacementReport;
struct SamplePackageBank;

// The generated documents of a review package or complete set besides the PCG, the samples and the
// resumable project. Pure functions of their inputs; nothing here reads or writes a file.
namespace ProjectExportReports {

// "Samples/Collection.KSC": "#KORG Script Version 1.0" and "#v2", then, bank by bank, the "#>>uuid:" and
// "#>uuid:" lines of each bank's generated user-bank script in their order, every line followed by CR LF,
// in ISO Latin-1. Without banks just the two header lines.
Bytes collectionKSC(const std::vector<SamplePackageBank>& banks);

// "README.txt" in German before translation, LF line ends: title and status of `mode`, the package's
// explanation, then the changed sound targets, the changed target slots, the external libraries the
// assessment names ("EXs" in an external-bank detail) and the open requirements. `mode` is reviewPackage
// or completeSet.
std::string readme(const ProjectPlacementReport& placement, const ProjectExportAssessment& assessment,
                   ProjectExportMode mode);

} // namespace ProjectExportReports

} // namespace tessaro
