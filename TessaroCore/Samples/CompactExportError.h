#pragma once

#include "Support/Error.h"

#include <string>

namespace tessaro {

// The error of the compact and single-bank set exports and of the assumed-EXs records they carry. Equal by
// case and text. unresolved: the export is blocked, for the reason given; invalidOutput: a read-back
// check found a difference (no detail); changedSource: a needed source changed during the export.
class CompactExportError : public Error {
public:
    enum class Case { unresolved, invalidOutput, changedSource };

    static CompactExportError unresolved(std::string reason);
    static CompactExportError invalidOutput();
    static CompactExportError changedSource();

    Case errorCase() const noexcept { return case_; }
    const std::string& reason() const noexcept { return reason_; }
    bool operator==(const CompactExportError& other) const noexcept {
        return case_ == other.case_ && reason_ == other.reason_;
    }

private:
    CompactExportError(Case errorCase, std::string reason);

    Case case_;
    std::string reason_;
};

} // namespace tessaro
