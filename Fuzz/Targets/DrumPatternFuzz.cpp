// The "DPI1" drum patterns of a PCG. A set that reads must encode and read back to itself: the writer of
// the target PCG relies on that.
#include "Fuzz/FuzzTarget.h"
#include "PCG/PCGDrumPatternReader.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return tessaro::fuzz::expectingTypedErrors([&] {
        const tessaro::PCGDrumPatternSet patterns = tessaro::PCGDrumPatternReader::read({data, size});
        for (const auto& [number, pattern] : patterns) {
            static_cast<void>(pattern.hasResourceEvents());
        }
        if (tessaro::PCGDrumPatternReader::read(tessaro::PCGDrumPatternReader::encode(patterns)) !=
            patterns) {
            std::abort();
        }
    });
}
