#pragma once

#include "Support/Bytes.h"
#include "Support/Error.h"
#include "Support/SHA256.h"

#include <string>

namespace tessaro {

// The whole-set export, its rendering, the merge and every read-back check of a whole set cannot go on.
// Equal by case. missingBase: the project has no usable whole-set base; additionsNeedMerge: a project with
// additions was to be rendered without a merge plan; invalidOutput: a read-back or consistency check
// failed, deliberately without saying which.
class WholeSetExportError : public Error {
public:
    enum class Case { missingBase, additionsNeedMerge, invalidOutput };

    static WholeSetExportError missingBase() { return WholeSetExportError(Case::missingBase); }
    static WholeSetExportError additionsNeedMerge() { return WholeSetExportError(Case::additionsNeedMerge); }
    static WholeSetExportError invalidOutput() { return WholeSetExportError(Case::invalidOutput); }

    Case errorCase() const noexcept { return case_; }
    bool operator==(const WholeSetExportError& other) const noexcept { return case_ == other.case_; }

private:
    explicit WholeSetExportError(Case errorCase);

    Case case_;
};

// The whole-set export's shared pieces that sit below it; the writer joins this namespace in its own folder.
namespace WholeSetExporter {

// The digest the whole-set manifests and reports record: SHA-256 as 64 lower-case hexadecimal digits, so
// a stored hash with upper-case digits never equals a computed one. Never fails.
inline std::string hash(ByteView bytes) {
    return SHA256::hexDigest(bytes);
}

} // namespace WholeSetExporter

} // namespace tessaro
