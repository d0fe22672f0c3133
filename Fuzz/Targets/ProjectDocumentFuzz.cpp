// "project.json": decoding with every older schema, then the ordered validation. Every refusal is a typed
// error naming the document: an exception of the JSON library escaping the reading is a finding.
#include "Fuzz/FuzzTarget.h"
#include "Project/ProjectStore.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const auto projectFile = tessaro::fuzz::scratchFolder() / "project.json";
    return tessaro::fuzz::expectingTypedErrors([&] { tessaro::ProjectStore::load({data, size}, projectFile); });
}
