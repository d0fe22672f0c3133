// "project.json": decoding with every older schema, then the ordered validation. A JSON decoding failure
// is the document's typed refusal too, so the JSON library's exceptions count as expected here.
#include "Fuzz/FuzzTarget.h"
#include "Project/ProjectStore.h"

#include <nlohmann/json.hpp>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const auto projectFile = tessaro::fuzz::scratchFolder() / "project.json";
    return tessaro::fuzz::expectingTypedErrors([&] {
        try {
            tessaro::ProjectStore::load({data, size}, projectFile);
        } catch (const nlohmann::json::exception&) {
        }
    });
}
