// The chunk tree of an edited PCG file.
#include "Fuzz/FuzzTarget.h"
#include "Fuzz/PCGEdits.h"
#include "PCG/PCGChunkReader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const tessaro::fuzz::PCGEditedFile file({data, size});
    return tessaro::fuzz::expectingTypedErrors([&] { tessaro::PCGChunkReader::read(file.bytes()); });
}
