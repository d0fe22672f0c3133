/*
 * Derives companion paths from a PCG path purely as text, without looking at the disk.
 */
#include "PCG/PCGSideFiles.h"

#include <string>

namespace tessaro::PCGSideFiles {

namespace fs = std::filesystem;

namespace {

// Works on a copy because replace_extension() changes its object; "A.PCG" becomes "A" before the
// suffix is added.
fs::path withSuffix(const fs::path& pcg, const char* suffix) {
    return fs::path(fs::path(pcg).replace_extension().string() + suffix);
}

} // namespace

fs::path loadScript(const fs::path& pcg) {
    return withSuffix(pcg, ".KSC");
}

fs::path karmaGE(const fs::path& pcg) {
    return withSuffix(pcg, ".KGE");
}

fs::path userBankScript(const fs::path& pcg) {
    return withSuffix(pcg, "_UserBank.KSC");
}

} // namespace tessaro::PCGSideFiles
