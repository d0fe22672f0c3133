// User-bank metadata scripts ("<stem>_UserBank.KSC").
#include "Fuzz/FuzzTarget.h"
#include "Samples/UserBankKSCReader.h"

// Parses the input in memory as one script; only the parser's acceptance or typed refusal matters.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return tessaro::fuzz::expectingTypedErrors([&] { tessaro::UserBankKSCReader::parse({data, size}); });
}
