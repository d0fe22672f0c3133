// The read-back of a compact set folder: "CompactMappings.json", the checksum list, the sound-check list
// and the load scripts, one changed at a time.
#include "CompactExport/CompactInstrumentExporter.h"
#include "Fuzz/EditedFolder.h"
#include "Fuzz/FuzzTarget.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tessaro::fuzz;
    static EditedFolder set(writeCompactSet(scratchFolder() / "Compact"));
    return expectingDocumentErrors([&] {
        set.withInput({data, size}, [&] { tessaro::CompactInstrumentExporter::verify(set.folder()); });
    });
}
