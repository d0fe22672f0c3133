#pragma once

#include "Support/Error.h"

namespace tessaro {

// Sound settings that do not fit a record, or a source or project that changed under an edit. Equal by
// case.
class SoundEditError : public Error {
public:
    enum class Case { invalidSettings, changedSource, changedProject };

    static SoundEditError invalidSettings() { return SoundEditError(Case::invalidSettings); }
    static SoundEditError changedSource() { return SoundEditError(Case::changedSource); }
    static SoundEditError changedProject() { return SoundEditError(Case::changedProject); }

    Case errorCase() const noexcept { return case_; }
    bool operator==(const SoundEditError& other) const noexcept { return case_ == other.case_; }

private:
    explicit SoundEditError(Case errorCase);

    Case case_;
};

} // namespace tessaro
