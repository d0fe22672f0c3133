// Slot drag texts: any program can put text on a drag, so the window reads it strictly. A text that parses
// must also come back unchanged from the canonical text the window itself would write for it.
#include "Browser/SlotDragPayload.h"
#include "Fuzz/FuzzTarget.h"

#include <cstdlib>
#include <string_view>
#include <variant>

namespace {

template <typename Value>
void expectRoundTrip(const Value& value) {
    const auto again = tessaro::SlotDragPayload::parse(tessaro::SlotDragPayload::text(value));
    if (!std::holds_alternative<Value>(again.value) || std::get<Value>(again.value) != value) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    return tessaro::fuzz::expectingTypedErrors([&] {
        const auto payload = tessaro::SlotDragPayload::parse(text);
        if (const auto* source = std::get_if<tessaro::SlotDragPayload::Source>(&payload.value)) {
            expectRoundTrip(*source);
        } else if (const auto* positions =
                       std::get_if<tessaro::SlotDragPayload::ProjectPositions>(&payload.value)) {
            expectRoundTrip(*positions);
        }
    });
}
