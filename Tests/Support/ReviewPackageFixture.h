#pragma once

#include <filesystem>

namespace tessaro::test {

// A review package with its resumable project, written by the export example into `folder`/"Export" from
// a source "Sources/Live.PCG" (programs 17/5 and 17/6 in set list 0) into a target "Sets/Target.PCG" with a
// load script beside it; the working project lies in "Project". Returns the package's folder; throws
// std::runtime_error with the example's report when the export refused.
std::filesystem::path writeReviewPackage(const std::filesystem::path& folder);

} // namespace tessaro::test
