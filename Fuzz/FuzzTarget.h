#pragma once

#include "Support/Bytes.h"
#include "Support/Cancellation.h"
#include "Support/Error.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <span>

namespace tessaro::fuzz {

// Runs one input through `body`. A typed refusal (tessaro::Error) or a cancellation is what a reader
// may answer to any input; everything else escapes, and libFuzzer reports it as a finding.
template <typename Body>
int expectingTypedErrors(Body&& body) {
    try {
        body();
    } catch (const Error&) {
    } catch (const Cancelled&) {
    }
    return 0;
}

// expectingTypedErrors for a reader of JSON documents, whose decoding failures are the JSON library's
// exceptions: those count as the document's typed refusal too.
template <typename Body>
int expectingDocumentErrors(Body&& body) {
    return expectingTypedErrors([&] {
        try {
            body();
        } catch (const nlohmann::json::exception&) {
        }
    });
}

// A private folder of this process for inputs that a reader only takes as files; emptied on exit.
const std::filesystem::path& scratchFolder();

// Writes the input to `name` inside scratchFolder() and returns its path.
std::filesystem::path scratchFile(std::string_view name, ByteView bytes);

} // namespace tessaro::fuzz
