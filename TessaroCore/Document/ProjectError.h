#pragma once

#include "Support/Error.h"

#include <cstddef>
#include <cstdint>

namespace tessaro {

// The error of the project model. Several cases share one sentence; the schema number that
// unsupportedSchema carries is not part of its sentence. Equal by case and, for unsupportedSchema, by
// the number.
class ProjectError : public Error {
public:
    enum class Case {
        unsupportedSchema,
        duplicateSource,
        duplicateResource,
        duplicateRoot,
        duplicateResourceIdentity,
        missingSource,
        missingResource,
        missingDependencyEndpoint,
        missingRoot,
        duplicateDraftSetlist,
        duplicateDraftSlot,
        invalidDraftSlot,
        missingDraftSetlist,
        missingDraftSlot,
        invalidDraftSetlistName,
        draftSetlistFull,
        invalidDraftPosition,
        sourceVersionMismatch,
        draftSetlistNameTooLong,
        draftSetlistNameNotStorable,
    };

    static ProjectError unsupportedSchema(std::int64_t schema) {
        return ProjectError(Case::unsupportedSchema, schema);
    }
    static ProjectError duplicateSource() { return ProjectError(Case::duplicateSource); }
    static ProjectError duplicateResource() { return ProjectError(Case::duplicateResource); }
    static ProjectError duplicateRoot() { return ProjectError(Case::duplicateRoot); }
    static ProjectError duplicateResourceIdentity() { return ProjectError(Case::duplicateResourceIdentity); }
    static ProjectError missingSource() { return ProjectError(Case::missingSource); }
    static ProjectError missingResource() { return ProjectError(Case::missingResource); }
    static ProjectError missingDependencyEndpoint() { return ProjectError(Case::missingDependencyEndpoint); }
    static ProjectError missingRoot() { return ProjectError(Case::missingRoot); }
    static ProjectError duplicateDraftSetlist() { return ProjectError(Case::duplicateDraftSetlist); }
    static ProjectError duplicateDraftSlot() { return ProjectError(Case::duplicateDraftSlot); }
    static ProjectError invalidDraftSlot() { return ProjectError(Case::invalidDraftSlot); }
    static ProjectError missingDraftSetlist() { return ProjectError(Case::missingDraftSetlist); }
    static ProjectError missingDraftSlot() { return ProjectError(Case::missingDraftSlot); }
    static ProjectError invalidDraftSetlistName() { return ProjectError(Case::invalidDraftSetlistName); }
    static ProjectError draftSetlistFull() { return ProjectError(Case::draftSetlistFull); }
    static ProjectError invalidDraftPosition() { return ProjectError(Case::invalidDraftPosition); }
    static ProjectError sourceVersionMismatch() { return ProjectError(Case::sourceVersionMismatch); }
    static ProjectError draftSetlistNameTooLong() { return ProjectError(Case::draftSetlistNameTooLong); }
    static ProjectError draftSetlistNameNotStorable() { return ProjectError(Case::draftSetlistNameNotStorable); }

    // The same error told of the project's set list at `position` (counted from 1): "Setlist 3 im Projekt: "
    // before its sentence. Case and equality stay as they were.
    ProjectError namingSetlist(std::size_t position) const;

    Case errorCase() const noexcept { return case_; }
    // The schema version an unsupportedSchema error found; 0 for every other case.
    std::int64_t schema() const noexcept { return schema_; }

    bool operator==(const ProjectError& other) const noexcept {
        return case_ == other.case_ && schema_ == other.schema_;
    }

private:
    explicit ProjectError(Case errorCase, std::int64_t schema = 0);

    Case case_;
    std::int64_t schema_;
};

} // namespace tessaro
