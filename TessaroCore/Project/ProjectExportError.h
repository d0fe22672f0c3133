#pragma once

#include "Support/Error.h"

namespace tessaro {

// The error of writing an export folder. Equal by case.
// unresolvedDependencies: a standalone set is still blocked by open sound dependencies; noPCGPlan: the
// PCG part cannot be written yet; unsafeDestination: the destination lies inside the working project or a
// source folder, or a folder to be listed holds a symbolic link; destinationExists: the destination
// folder exists already.
class ProjectExportError : public Error {
public:
    enum class Case { unresolvedDependencies, noPCGPlan, unsafeDestination, destinationExists };

    static ProjectExportError unresolvedDependencies() {
        return ProjectExportError(Case::unresolvedDependencies);
    }
    static ProjectExportError noPCGPlan() { return ProjectExportError(Case::noPCGPlan); }
    static ProjectExportError unsafeDestination() { return ProjectExportError(Case::unsafeDestination); }
    static ProjectExportError destinationExists() { return ProjectExportError(Case::destinationExists); }

    Case errorCase() const noexcept { return case_; }
    bool operator==(const ProjectExportError& other) const noexcept { return case_ == other.case_; }

private:
    explicit ProjectExportError(Case errorCase);

    Case case_;
};

} // namespace tessaro
