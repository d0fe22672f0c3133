#pragma once

#include "PCG/PCGErrors.h"
#include "Tests/Support/ErrorExpectations.h"

#include <functional>

namespace tessaro::test {

// Expects `operation` to refuse the set-list banks or a set list's bytes as an unsupported layout.
inline void expectSetListUnsupportedLayout(const std::function<void()>& operation) {
    expectErrorCase<PCGSetListError>(operation, PCGSetListError::Case::unsupportedLayout);
}

} // namespace tessaro::test
