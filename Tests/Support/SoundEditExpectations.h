#pragma once

#include "PCG/SoundEditError.h"
#include "Tests/Support/ErrorExpectations.h"

#include <functional>

namespace tessaro::test {

// Runs `operation` and expects it to refuse the settings it was given (SoundEditError, invalidSettings).
inline void expectInvalidSettings(const std::function<void()>& operation) {
    expectErrorCase<SoundEditError>(operation, SoundEditError::Case::invalidSettings);
}

} // namespace tessaro::test
