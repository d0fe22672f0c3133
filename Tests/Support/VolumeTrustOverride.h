#pragma once

#include "Services/FileHashEvidence.h"

#include <cstdint>

namespace tessaro::test {

// Makes every volume trusted or untrusted for file identities while it lives, so that tests of the
// hash memo do not depend on the file system the temporary folder happens to be on.
class VolumeTrustOverride {
public:
    explicit VolumeTrustOverride(bool trusted)
        : previous_(FileHashScope::replaceVolumeTrust(trusted ? &trustEvery : &trustNone)) {}
    ~VolumeTrustOverride() { FileHashScope::replaceVolumeTrust(previous_); }
    VolumeTrustOverride(const VolumeTrustOverride&) = delete;
    VolumeTrustOverride& operator=(const VolumeTrustOverride&) = delete;

private:
    static bool trustEvery(std::int64_t) { return true; }
    static bool trustNone(std::int64_t) { return false; }

    FileHashScope::VolumeTrust previous_;
};

} // namespace tessaro::test
