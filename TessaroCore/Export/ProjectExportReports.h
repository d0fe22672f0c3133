#pragma once

#include "Export/ExportResultReport.h"
#include "Support/Bytes.h"

#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace tessaro {

struct KronosProject;
struct ProjectExportPlan;
struct ProjectPlacementReport;
struct SamplePackageBank;

// The generated documents of a review package or complete set besides the PCG, the samples and the
// resumable project. Pure functions of their inputs; nothing here reads or writes a file.
namespace ProjectExportReports {

// The entries of an export folder that the writer itself names.
inline constexpr std::string_view kCandidatePCG = "Candidate.PCG";
inline constexpr std::string_view kCandidateKGE = "Candidate.KGE";
inline constexpr std::string_view kSamplesFolder = "Samples";
inline constexpr std::string_view kVerificationPlanName = "VerificationPlan.json";
inline constexpr std::string_view kReadMeName = "README.txt";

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

// "ExportReport.json" of a write of `plan` in `mode`.
ExportResultReport resultReport(const ProjectExportPlan& plan, ProjectExportMode mode);

// Proves that every program reuse of the plan names placed objects, which "VerificationPlan.json"
// records by their placements. PCGProjectWriteError invalidSnapshot otherwise.
void checkProgramReuse(const ProjectExportPlan& plan);

// "VerificationPlan.json" as one object of exactly 15 keys: the snapshot document, the base path the
// stored `snapshot` records, the output, the first target set list (the PCG plan's first renamed set
// list; without any, the settings' start), the placements, secondary copies, drum patterns, GE copies,
// sampling-RAM banks, bank selections, program reuse and bank routes (empty lists where the plan has
// none), the two format versions and the KARMA waveform policy. The plan must carry a PCG plan
// (ProjectExportError noPCGPlan); checkProgramReuse's error for an unplaced reuse.
nlohmann::json verificationPlan(const ProjectExportPlan& plan, const KronosProject& snapshot);

} // namespace ProjectExportReports

} // namespace tessaro
