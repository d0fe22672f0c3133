#pragma once

#include "Support/Error.h"

#include <filesystem>

namespace tessaro {

// The error of writing an export folder. Equal by case.
// unresolvedDependencies: a standalone set is still blocked by open sound dependencies; noPCGPlan: the
// PCG part cannot be written yet; unsafeDestination: the destination lies inside the working project or a
// source folder, or a folder to be listed holds a symbolic link; destinationExists: the destination
// folder exists already; destinationIsFile: a file stands where the folder should go; parentIsFile: a
// file stands where one of the folders above it should be. The last two name the file.
class ProjectExportError : public Error {
public:
    enum class Case {
        unresolvedDependencies,
        noPCGPlan,
        unsafeDestination,
        destinationExists,
        destinationIsFile,
        parentIsFile,
    };

    static ProjectExportError unresolvedDependencies() {
        return ProjectExportError(Case::unresolvedDependencies);
    }
    static ProjectExportError noPCGPlan() { return ProjectExportError(Case::noPCGPlan); }
    static ProjectExportError unsafeDestination() { return ProjectExportError(Case::unsafeDestination); }
    static ProjectExportError destinationExists() { return ProjectExportError(Case::destinationExists); }
    static ProjectExportError destinationIsFile(const std::filesystem::path& file);
    static ProjectExportError parentIsFile(const std::filesystem::path& file);

    Case errorCase() const noexcept { return case_; }
    bool operator==(const ProjectExportError& other) const noexcept { return case_ == other.case_; }

private:
    explicit ProjectExportError(Case errorCase);
    ProjectExportError(Case errorCase, std::string description);

    Case case_;
};

} // namespace tessaro
