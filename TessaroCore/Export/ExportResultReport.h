#pragma once

#include "Export/ProjectExportAssessment.h"

#include <cstdint>
#include <filesystem>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string_view>

namespace tessaro {

class JSONShape;

// What an export folder is written as. Stored as its string.
enum class ProjectExportMode {
    reviewPackage, // a review package: written even while software blockers remain
    completeSet,   // a standalone set: written only when the assessment allows one
    compactSet,    // handed whole to the compact set writer
};

std::string_view toString(ProjectExportMode mode) noexcept;
// Exactly one of the three strings; anything else gives no mode.
std::optional<ProjectExportMode> projectExportModeFromString(std::string_view text) noexcept;
void to_json(nlohmann::json& json, ProjectExportMode mode);
void from_json(const nlohmann::json& json, ProjectExportMode& mode); // unknown strings fail

// The content of an export folder's "ExportReport.json": what was written and the assessment it was
// written under. Read back by the checks that reopen an export folder, so its keys are binding.
struct ExportResultReport {
    static constexpr std::string_view kDocumentName = "ExportReport.json";

    std::int64_t schemaVersion = 1;
    ProjectExportMode mode = ProjectExportMode::reviewPackage;
    bool instrumentReady = false;     // the load test on the instrument is never part of an export
    std::int64_t objectCount = 0;     // distinct target addresses among the placements
    std::int64_t slotCount = 0;       // prepared target slots
    std::int64_t sampleBankCount = 0; // banks written into "Samples/"
    ProjectExportAssessment assessment;

    bool operator==(const ExportResultReport&) const = default;

    // What a reader keeps of the document: its seven members, nothing else.
    static const JSONShape& documentShape();

    // "ExportReport.json" of the export folder `directory`, read as ExportFolderPlan::readDocument reads
    // it; JSONDocumentError naming the file and the member when it does not decode.
    static ExportResultReport read(const std::filesystem::path& directory);
};

// Keyed by the seven field names, all required on reading.
void to_json(nlohmann::json& json, const ExportResultReport& report);
void from_json(const nlohmann::json& json, ExportResultReport& report);

} // namespace tessaro
