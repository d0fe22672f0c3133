#pragma once

#include "Support/Error.h"

#include <cstddef>
#include <string>

namespace tessaro {

// The error of building an empty target set from template records of the sources. Equal by case.
// missingSource: no source to take template records from; unsupportedTemplate: the sources hold no
// usable template records, or a file is not such a base; changedProject: the project changed while the
// base was being made.
class EmptySetTargetError : public Error {
public:
    enum class Case { missingSource, unsupportedTemplate, changedProject };

    static EmptySetTargetError missingSource() { return EmptySetTargetError(Case::missingSource); }
    static EmptySetTargetError unsupportedTemplate() {
        return EmptySetTargetError(Case::unsupportedTemplate);
    }
    static EmptySetTargetError changedProject() { return EmptySetTargetError(Case::changedProject); }
    // unsupportedTemplate for a project whose export needs `hd1Programs`, `exiPrograms` and `combis` target
    // places: the sentence goes on with the way out, an existing target PCG with that many places released.
    static EmptySetTargetError unsupportedTemplateWithWayOut(std::size_t hd1Programs, std::size_t exiPrograms,
                                                             std::size_t combis);

    Case errorCase() const noexcept { return case_; }
    bool operator==(const EmptySetTargetError& other) const noexcept { return case_ == other.case_; }

private:
    explicit EmptySetTargetError(Case errorCase);
    EmptySetTargetError(Case errorCase, std::string description);

    Case case_;
};

} // namespace tessaro
