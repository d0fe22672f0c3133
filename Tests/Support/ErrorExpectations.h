#pragma once

#include "Support/Error.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace tessaro::test {

// The sentence of the tessaro::Error that `operation` throws, or "no error" when it returns normally; any
// other exception passes through.
template <typename Operation>
std::string caughtSentence(Operation&& operation) {
    try {
        std::forward<Operation>(operation)();
    } catch (const Error& error) {
        return error.description();
    }
    return "no error";
}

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

// The case of the `ErrorType` that `operation` throws, or absent when it returns normally; any other
// exception passes through.
template <typename ErrorType, typename Operation>
std::optional<typename ErrorType::Case> caughtErrorCase(Operation&& operation) {
    try {
        std::forward<Operation>(operation)();
    } catch (const ErrorType& error) {
        return error.errorCase();
    }
    return std::nullopt;
}

namespace detail {

template <typename Result, typename Operation>
std::optional<Result> catchingNone(Operation& operation) {
    operation();
    return std::nullopt;
}

template <typename Result, typename First, typename... Rest, typename Operation>
std::optional<Result> catchingAny(Operation& operation) {
    try {
        if constexpr (sizeof...(Rest) == 0) {
            return catchingNone<Result>(operation);
        } else {
            return catchingAny<Result, Rest...>(operation);
        }
    } catch (const First& error) {
        return Result(error);
    }
}

} // namespace detail

// The error of one of `Errors` that `operation` throws, or absent when it returns normally; any other
// exception passes through.
template <typename... Errors, typename Operation>
std::optional<std::variant<Errors...>> caughtError(Operation&& operation) {
    return detail::catchingAny<std::variant<Errors...>, Errors...>(operation);
}

} // namespace tessaro::test
