#pragma once

#include "Library/LibraryEditRequest.h"

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

// The drag text of every kind of library request: its prefix, then the request as JSON.
namespace tessaro::LibraryDragText {

// Empty when the request cannot be encoded (a name that is no valid UTF-8): nothing is offered to drag.
template <typename Request>
std::string encode(const Request& request, std::string_view prefix) {
    try {
        return std::string(prefix) + nlohmann::json(request).dump();
    } catch (const nlohmann::json::exception&) {
        return {};
    }
}

// Absent (the drop is ignored) for a text of another kind or a request that does not decode.
template <typename Request>
std::optional<Request> decode(std::string_view text, std::string_view prefix) {
    const std::optional<nlohmann::json> json = payload(text, prefix);
    if (!json) {
        return std::nullopt;
    }
    try {
        return json->get<Request>();
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
}

} // namespace tessaro::LibraryDragText
