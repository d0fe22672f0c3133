#pragma once

#include "Document/SourceVersion.h"
#include "Tests/Support/PCGFixture.h"

#include <filesystem>
#include <string_view>
#include <vector>

// Banks for copying programs and combis from other PCG files into a base, and the folders they lie in.
namespace tessaro::test::MultiSourceFixture {

// Program banks 0, 17 ("U-A"), 18 ("U-B") and 19 ("U-C"), HD-1 ("PBK1") except those in `exiBanks`
// ("MBK1"); combi banks 0 and 7. Programs and combis are named "<tag>P17:005", "<tag>C07:000", so that
// records of different files differ. Combi 7:0 plays, by timbre: 0 INT P17:5, 1 BTH P19:2, 2 Off P17:7,
// 3 EXT P17:8, 5 INT P17:5, the rest Off. Combi 7:1: 0 INT P17:9, 1 INT P0:3. Combi 7:2: 0 Off P17:1,
// 1 EXT P17:2. Combi 0:0: 0 INT P17:5.
// Set list 0: slot 0 "Pad" plays combi 7:0 (transposed −12, so byte 25's upper bits are set), 1 "Lead"
// program 17:5, 2 "Bell" program 19:2, 3 "Internal" combi 0:0, 4 "Mixed" combi 7:1, 5 "Silent" combi 7:2,
// 6 "Keys" program 18:3. Set list 1: slots 0–3 "Spare 0" … "Spare 3" play program 17:0.
PCGFixture bank(std::string_view tag, const std::vector<int>& exiBanks = {19});

// Where the files of a test lie: the base "base/Base.PCG", the sources "src/One.PCG" and "other/Two.PCG",
// and the empty folder "src2" for destinations, whose name begins with that of a source folder.
struct Files {
    std::filesystem::path base;
    std::filesystem::path one;
    std::filesystem::path two;
    std::filesystem::path destinations;
};

// Writes the three banks into `folder` as Files says.
Files write(const std::filesystem::path& folder, const PCGFixture& base, const PCGFixture& one,
            const PCGFixture& two);

} // namespace tessaro::test::MultiSourceFixture
