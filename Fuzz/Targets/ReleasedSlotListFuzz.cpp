// Released-slot lists as the user types them: programs before the first NUL byte, combis after it.
#include "Fuzz/FuzzTarget.h"
#include "Target/TargetAllowlist.h"

#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::size_t split = text.find('\0');
    const std::string_view programs = text.substr(0, split);
    const std::string_view combis =
        split == std::string_view::npos ? std::string_view() : text.substr(split + 1);
    return tessaro::fuzz::expectingTypedErrors([&] { tessaro::TargetAllowlist::parse(programs, combis); });
}
