#pragma once

#include "Support/Error.h"

#include <cstdint>
#include <optional>
#include <string>

namespace tessaro {

// The PCG container is malformed. Carries no sentence of its own; the generic one is shown.
class PCGReadError : public Error {
public:
    enum class Case { invalidChunk, unexpectedChild, unsupportedSize, unsupportedHeader, tooManyChunks };

    static PCGReadError invalidChunk(std::uint64_t offset) { return PCGReadError(Case::invalidChunk, offset, {}); }
    static PCGReadError unexpectedChild(std::string tag) {
        return PCGReadError(Case::unexpectedChild, std::nullopt, std::move(tag));
    }
    static PCGReadError unsupportedSize() { return PCGReadError(Case::unsupportedSize, std::nullopt, {}); }
    static PCGReadError unsupportedHeader() { return PCGReadError(Case::unsupportedHeader, std::nullopt, {}); }
    static PCGReadError tooManyChunks() { return PCGReadError(Case::tooManyChunks, std::nullopt, {}); }

    Case errorCase() const noexcept { return case_; }
    // The file offset of an invalidChunk error.
    std::optional<std::uint64_t> offset() const noexcept { return offset_; }
    // The child's tag of an unexpectedChild error.
    const std::string& tag() const noexcept { return tag_; }

private:
    PCGReadError(Case errorCase, std::optional<std::uint64_t> offset, std::string tag);

    Case case_;
    std::optional<std::uint64_t> offset_;
    std::string tag_;
};

// A PCG file fails the full validation or a record layout check. Equal by case; no sentence of its own.
class PCGSetListError : public Error {
public:
    enum class Case { unsupportedLayout, duplicateObject };

    static PCGSetListError unsupportedLayout() { return PCGSetListError(Case::unsupportedLayout); }
    static PCGSetListError duplicateObject() { return PCGSetListError(Case::duplicateObject); }

    Case errorCase() const noexcept { return case_; }
    bool operator==(const PCGSetListError& other) const noexcept { return case_ == other.case_; }

private:
    explicit PCGSetListError(Case errorCase);

    Case case_;
};

} // namespace tessaro
