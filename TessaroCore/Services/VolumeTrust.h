#pragma once

#include <cstdint>

namespace tessaro {

// The volume rule in force for file identities: FileHashScope::isTrustedVolume, or the replacement a test
// installed with FileHashScope::replaceVolumeTrust. Kept apart from FileHashEvidence.h so that its readers
// need not see the memo.
bool trustsVolume(std::int64_t fileSystemType) noexcept;

} // namespace tessaro
