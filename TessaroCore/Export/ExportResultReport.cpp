#include "Export/ExportResultReport.h"

#include "Project/ExportFolderPlan.h"
#include "Support/EnumNames.h"
#include "Support/JSONCoding.h"

#include <nlohmann/json.hpp>

namespace tessaro {

namespace {

constexpr EnumNames<ProjectExportMode, 3> kModeNames{{{
    {ProjectExportMode::reviewPackage, "reviewPackage"},
    {ProjectExportMode::completeSet, "completeSet"},
    {ProjectExportMode::compactSet, "compactSet"},
}}};

} // namespace

std::string_view toString(ProjectExportMode mode) noexcept {
    return kModeNames.name(mode);
}

std::optional<ProjectExportMode> projectExportModeFromString(std::string_view text) noexcept {
    return kModeNames.value(text);
}

void to_json(nlohmann::json& json, ProjectExportMode mode) {
    json = toString(mode);
}

void from_json(const nlohmann::json& json, ProjectExportMode& mode) {
    mode = kModeNames.decode(json, "export mode");
}

void to_json(nlohmann::json& json, const ExportResultReport& report) {
    json = nlohmann::json{{"schemaVersion", report.schemaVersion},
                          {"mode", report.mode},
                          {"instrumentReady", report.instrumentReady},
                          {"objectCount", report.objectCount},
                          {"slotCount", report.slotCount},
                          {"sampleBankCount", report.sampleBankCount},
                          {"assessment", report.assessment}};
}

void from_json(const nlohmann::json& json, ExportResultReport& report) {
    report.schemaVersion = JSONCoding::requiredInteger(json, "schemaVersion");
    report.mode = JSONCoding::requiredValue<ProjectExportMode>(json, "mode");
    report.instrumentReady = JSONCoding::requiredValue<bool>(json, "instrumentReady");
    report.objectCount = JSONCoding::requiredInteger(json, "objectCount");
    report.slotCount = JSONCoding::requiredInteger(json, "slotCount");
    report.sampleBankCount = JSONCoding::requiredInteger(json, "sampleBankCount");
    report.assessment = JSONCoding::requiredValue<ProjectExportAssessment>(json, "assessment");
}

ExportResultReport ExportResultReport::read(const std::filesystem::path& directory) {
    return ExportFolderPlan::readDocument(directory, kDocumentName).get<ExportResultReport>();
}

} // namespace tessaro
