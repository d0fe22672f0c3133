// The collection script whose bank and sample lines a whole set appends to its own load scripts.
#include "Fuzz/FuzzTarget.h"
#include "WholeSet/UnifiedKSCLoadScripts.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tessaro;
    return fuzz::expectingTypedErrors([&] {
        const ByteView script(data, size);
        fuzz::scratchFile("Collection.KSC", script);
        const Bytes appended =
            UnifiedKSCLoadScripts::appendedBytes(fuzz::scratchFolder(), std::string("Collection.KSC"));
        UnifiedKSCLoadScripts::combined(script, appended);
    });
}
