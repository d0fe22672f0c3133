#pragma once

#include "Support/Error.h"

namespace tessaro {

// A sample file, a load script or a sample reference departs from its layout or points at nothing valid.
// Equal by case. Without a file named the generic sentence is shown (callers that show it word their own
// message); once a reader names the file (FileContentError), a sentence saying which file and what is wrong.
class SampleReadError : public FileContentError {
public:
    enum class Case { unsupportedLayout, invalidReference };

    static SampleReadError unsupportedLayout() { return SampleReadError(Case::unsupportedLayout, false); }
    static SampleReadError invalidReference() { return SampleReadError(Case::invalidReference, false); }
    // unsupportedLayout of a file that was replaced or changed while it was read.
    static SampleReadError changedWhileRead() { return SampleReadError(Case::unsupportedLayout, true); }

    Case errorCase() const noexcept { return case_; }
    bool changedWhileReading() const noexcept { return changed_; }
    bool operator==(const SampleReadError& other) const noexcept { return case_ == other.case_; }

protected:
    std::string describeInFile(const std::string& fileName) const override;

private:
    SampleReadError(Case errorCase, bool changed);

    Case case_;
    bool changed_;
};

} // namespace tessaro
