// The read-back of a whole-set folder: "WholeSet.json", the checksum list and the set's load scripts, one
// changed at a time.
#include "Fuzz/EditedFolder.h"
#include "Fuzz/FuzzTarget.h"
#include "WholeSet/WholeSetExporter.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tessaro::fuzz;
    static EditedFolder set(writeWholeSet(scratchFolder() / "WholeSet"));
    return expectingDocumentErrors([&] {
        set.withInput({data, size}, [&] { tessaro::WholeSetExporter::verify(set.folder()); });
    });
}
