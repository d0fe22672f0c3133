// The program and combi catalog of an edited PCG file.
#include "Fuzz/FuzzTarget.h"
#include "Fuzz/PCGEdits.h"
#include "PCG/PCGCatalogReader.h"
#include "PCG/PCGChunkReader.h"

using namespace tessaro;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fuzz::PCGEditedFile file({data, size});
    return fuzz::expectingTypedErrors([&] {
        const PCGChunk root = PCGChunkReader::read(file.bytes());
        PCGCatalogReader::entries(root, file.bytes());
    });
}
