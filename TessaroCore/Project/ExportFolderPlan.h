#pragma once

#include "PCG/PCGObjectAddress.h"
#include "Support/Error.h"
#include "Support/JSONCoding.h"
#include "Support/JSONShape.h"

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string_view>
#include <utility>

namespace tessaro::ExportFolderPlan {

inline constexpr std::string_view kPlanName = "VerificationPlan.json";

// A JSON document of the export folder, `name` directly inside `directory`, keeping what `shape` keeps
// (its streamed lists handed to `visitor`). The name is resolved inside `directory` without following
// links (SourceArchiveError unsafePath). FileError when it cannot be read or is larger than any document of
// the folder (EFBIG); JSONDocumentError naming the file when it is no such document.
nlohmann::json readDocument(const std::filesystem::path& directory, std::string_view name,
                            const JSONShape& shape, JSONElementVisitor* visitor = nullptr);

// `use` run on that document: a nlohmann::json failure of it, and any JSONDocumentError, names the file
// (and the member at fault); other errors pass unchanged.
template <typename Use>
auto readDocument(const std::filesystem::path& directory, std::string_view name, const JSONShape& shape,
                  JSONElementVisitor* visitor, Use&& use) {
    const nlohmann::json document = readDocument(directory, name, shape, visitor);
    return namingFile(directory / name,
                      [&] { return JSONCoding::readingDocument([&] { return use(document); }); });
}

template <typename Use>
auto readDocument(const std::filesystem::path& directory, std::string_view name, const JSONShape& shape,
                  Use&& use) {
    return readDocument(directory, name, shape, nullptr, std::forward<Use>(use));
}

// The document read as a T.
template <typename T>
T readDocumentAs(const std::filesystem::path& directory, std::string_view name, const JSONShape& shape) {
    return readDocument(directory, name, shape,
                        [](const nlohmann::json& document) { return JSONCoding::decoded<T>(document, {}); });
}

// The members of "VerificationPlan.json", each kept whole; nothing else of it is built.
const JSONShape& planShape();

// `use` run on the export folder's "VerificationPlan.json", for the checks that read the few keys they
// need from it; errors as for readDocument.
template <typename Use>
auto readPlan(const std::filesystem::path& directory, Use&& use) {
    return readDocument(directory, kPlanName, planShape(), std::forward<Use>(use));
}

template <typename T>
T readPlanAs(const std::filesystem::path& directory) {
    return readDocumentAs<T>(directory, kPlanName, planShape());
}

// Runs `use` on each entry of the plan's required "placements" list, the entry's place noted should it
// fail (JSONCoding::forEachElement).
template <typename Use>
void forEachPlacement(const nlohmann::json& plan, Use&& use) {
    JSONCoding::forEachElement(plan, "placements", std::forward<Use>(use));
}

// Where one entry's object went in "Candidate.PCG": its "kind" with "toBank" and "toIndex", all required.
// nlohmann::json's errors for a missing key or a wrong type.
PCGObjectAddress placedTarget(const nlohmann::json& placement);

} // namespace tessaro::ExportFolderPlan
