// Reopening an export package: its descriptor "Resume.json", its "ProjectSnapshot.json", its reports and
// its checksum list, one changed at a time, as the package's verification reads them.
#include "Export/PortableProjectPackage.h"
#include "Fuzz/EditedFolder.h"
#include "Fuzz/FuzzTarget.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tessaro::fuzz;
    static EditedFolder package(writeExportPackage(scratchFolder() / "Package"));
    return expectingDocumentErrors([&] {
        package.withInput({data, size}, [&] { tessaro::PortableProjectPackage::verify(package.folder()); });
    });
}
