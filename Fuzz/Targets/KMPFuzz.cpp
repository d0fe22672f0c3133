// KMP multisample files.
#include "Fuzz/FuzzTarget.h"
#include "Samples/KMPReader.h"

// Hands the input from memory straight to the parser, without a scratch file, and discards the
// result.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return tessaro::fuzz::expectingTypedErrors([&] { tessaro::KMPReader::parse({data, size}); });
}
