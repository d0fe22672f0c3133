#pragma once

#include <gtest/gtest.h>
#include <utility>

namespace tessaro::test {

// Runs `operation` and expects it to throw `ErrorType` with exactly the `expected` case; any other
// exception fails the test through gtest's uncaught-exception report.
template <typename ErrorType, typename Operation>
void expectErrorCase(Operation&& operation, typename ErrorType::Case expected) {
    try {
        std::forward<Operation>(operation)();
        ADD_FAILURE() << "no error was thrown";
    } catch (const ErrorType& error) {
        EXPECT_EQ(error.errorCase(), expected);
    }
}

} // namespace tessaro::test
