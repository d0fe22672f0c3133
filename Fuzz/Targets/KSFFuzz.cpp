// KSF sample files. The reader takes only files, so each input is written to a scratch file first.
#include "Fuzz/FuzzTarget.h"
#include "Samples/KSFReader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto file = tessaro::fuzz::scratchFile("Sample.KSF", {data, size});
    return tessaro::fuzz::expectingTypedErrors([&] { tessaro::KSFReader::read(file); });
}
