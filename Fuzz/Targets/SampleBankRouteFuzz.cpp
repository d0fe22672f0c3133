// Sample-bank routes as stored in placement reports: three required keys, nothing else trusted.
#include "Fuzz/FuzzTarget.h"
#include "SampleBanks/SampleBankRoute.h"

#include <nlohmann/json.hpp>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return tessaro::fuzz::expectingTypedErrors([&] {
        try {
            nlohmann::json::parse(data, data + size).get<tessaro::SampleBankRoute>();
        } catch (const nlohmann::json::exception&) {
        }
    });
}
