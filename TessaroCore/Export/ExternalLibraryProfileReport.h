#pragma once

#include "Document/KronosProject.h"

#include <filesystem>

namespace tessaro::ExternalLibraryProfileReport {

// Checks that every external requirement the export folder's "ExportReport.json" claims as verified is
// backed by `project`, the project stored with the export: an SGX-2 piano type by the project's external
// library profile for the export base's fingerprint, an EXs library by the review settings' assumption
// or by that profile. Requirements of other banks and unreadable bank ids are not examined.
// PortableProjectError invalidPackage for a report that claims the instrument ready, a piano type whose
// number cannot be read, or a claim the project does not back; the read and decoding errors of the report
// pass through.
void verifyReport(const KronosProject& project, const std::filesystem::path& directory);

} // namespace tessaro::ExternalLibraryProfileReport
