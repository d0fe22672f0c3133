// The read-back of a sampling-mode set folder: "SingleBankSet.json", the checksum list, the sound-check
// list and the load scripts, one changed at a time.
#include "CompactExport/SingleBankSetExporter.h"
#include "Fuzz/EditedFolder.h"
#include "Fuzz/FuzzTarget.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tessaro::fuzz;
    static EditedFolder set(writeSamplingModeSet(scratchFolder() / "SamplingMode"));
    return expectingDocumentErrors([&] {
        set.withInput({data, size}, [&] { tessaro::SingleBankSetExporter::verify(set.folder()); });
    });
}
