// KGE files of KARMA GE user data.
#include "Fuzz/FuzzTarget.h"
#include "Samples/KGEBankReader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return tessaro::fuzz::expectingTypedErrors([&] { tessaro::KGEBankReader::parse({data, size}); });
}
