// Library drag texts ("KRONOS-LIBRARY-1:" and "KRONOS-SECONDARY-1:" with the request's JSON): any program
// can put text on a drag. A request that decodes must decode again, unchanged, from the text the window
// itself would write for it.
#include "Fuzz/FuzzTarget.h"
#include "Library/LibraryEditRequest.h"
#include "TargetLibrary/SecondaryLibraryRequest.h"

#include <cstdlib>
#include <string_view>

namespace {

template <typename Request>
void expectRoundTrip(std::string_view text) {
    const std::optional<Request> request = Request::fromDragText(text);
    if (request && Request::fromDragText(request->dragText()) != request) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    return tessaro::fuzz::expectingTypedErrors([&] {
        expectRoundTrip<tessaro::LibraryEditRequest>(text);
        expectRoundTrip<tessaro::SecondaryLibraryRequest>(text);
    });
}
