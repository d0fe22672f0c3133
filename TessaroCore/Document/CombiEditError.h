#pragma once

#include "Support/Error.h"

namespace tessaro {

// The error of every combi editor. Equal by case.
// invalidEdit: an edit, a record or a layout the combi editors cannot handle; changedSource: source or
// exported bytes no longer match what an edit was made against; changedProject: the stored project is
// not the state the caller saw.
class CombiEditError : public Error {
public:
    enum class Case { invalidEdit, changedSource, changedProject };

    static CombiEditError invalidEdit() { return CombiEditError(Case::invalidEdit); }
    static CombiEditError changedSource() { return CombiEditError(Case::changedSource); }
    static CombiEditError changedProject() { return CombiEditError(Case::changedProject); }

    Case errorCase() const noexcept { return case_; }
    bool operator==(const CombiEditError& other) const noexcept { return case_ == other.case_; }

private:
    explicit CombiEditError(Case errorCase);

    Case case_;
};

} // namespace tessaro
