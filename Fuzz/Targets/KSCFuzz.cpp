// Bank load scripts. The bank folder beside the scratch script is empty, so every listed file is missing
// and the script's own rules are what is exercised.
#include "Fuzz/FuzzTarget.h"
#include "Samples/KSCSamplingReader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const auto script = tessaro::fuzz::scratchFolder() / "Bank.KSC";
    return tessaro::fuzz::expectingTypedErrors([&] {
        tessaro::KSCSamplingReader::parse(script, {data, size});
    });
}
