/*
 * Converts the export report and its mode to and from JSON, and reads a stored report back from an
 * export folder. One table of mode texts serves both directions. Reading runs on two tracks:
 * from_json decodes the members, while the assessment's requirements are gathered record by record
 * and put into the report last. A member added to the report has to appear in to_json, from_json
 * and the document shape alike.
 */
#include "Export/ExportResultReport.h"

#include "Project/ExportFolderPlan.h"
#include "Support/EnumNames.h"
#include "Support/JSONCoding.h"

#include <nlohmann/json.hpp>

namespace tessaro {

namespace {

// Stored reports hold these texts, so a report written with a text that is later changed here no
// longer decodes.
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

// By default nlohmann stores an enum as its number; with this overload the text is stored, so
// reordering the enumerators leaves stored reports readable.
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

// Members are assigned one by one, so a failure halfway leaves `report` partly filled and the
// caller has to discard it.
void from_json(const nlohmann::json& json, ExportResultReport& report) {
    report.schemaVersion = JSONCoding::requiredInteger(json, "schemaVersion");
    report.mode = JSONCoding::requiredValue<ProjectExportMode>(json, "mode");
    report.instrumentReady = JSONCoding::requiredValue<bool>(json, "instrumentReady");
    report.objectCount = JSONCoding::requiredInteger(json, "objectCount");
    report.slotCount = JSONCoding::requiredInteger(json, "slotCount");
    report.sampleBankCount = JSONCoding::requiredInteger(json, "sampleBankCount");
    report.assessment = JSONCoding::requiredValue<ProjectExportAssessment>(json, "assessment");
}

const JSONShape& ExportResultReport::documentShape() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const JSONShape shape = JSONShape::object({
        {"schemaVersion", JSONShape::value()},
        {"mode", JSONShape::value()},
        {"instrumentReady", JSONShape::value()},
        {"objectCount", JSONShape::value()},
        {"slotCount", JSONShape::value()},
        {"sampleBankCount", JSONShape::value()},
        {"assessment", JSONShape::object({{"requirements",
                                           JSONShape::streamed(JSONShape::kUnbounded, JSONShape::value())}})},
    });
    return shape;
}

ExportResultReport ExportResultReport::read(const std::filesystem::path& directory) {
    // An assessment may hold a requirement for every slot: they are read one at a time.
    JSONRecords<ExportRequirement> requirements;
    JSONRecordLists lists;
    // The path has to match the member that documentShape marks as streamed, and the list is
    // registered before the read that fills it.
    lists.add("assessment.requirements", requirements);
    return ExportFolderPlan::readDocument(
        directory, kDocumentName, documentShape(), &lists, [&](const nlohmann::json& document) {
            ExportResultReport report = JSONCoding::decoded<ExportResultReport>(document, {});
            // Replaces whatever requirements the decoded assessment holds with the records
            // gathered during the read.
            report.assessment.requirements =
                requirements.required(document.at("assessment"), "requirements", "assessment");
            return report;
        });
}

} // namespace tessaro
