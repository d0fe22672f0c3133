#include "Tests/Support/EasyExportFixture.h"

#include "Tests/Support/PCGRecordFixture.h"
#include "Tests/Support/PlacementFixture.h"
#include "Tests/Support/SoundRecordFixture.h"

namespace tessaro::test {

example::ExportExampleInput exampleSources(const std::filesystem::path& folder, std::uint16_t ge,
                                           bool waveformSend, const std::vector<int>& indexes) {
    namespace fs = std::filesystem;
    std::vector<PCGObjectAddress> played;
    for (const int index : indexes) {
        played.push_back(program(17, index));
    }
    fs::create_directories(folder / "Sources");
    PCGFixture source = placementSource("L", {17}, played);
    if (ge != 0 || waveformSend) {
        SoundRecordFixture::setCommonSettings(source.programRecord(17, indexes.front()), {});
        PCGRecordFixture::setKarmaModule(source.programRecord(17, indexes.front()), 0, ge, waveformSend);
    }
    source.write(folder / "Sources", "Live.PCG");
    fs::create_directories(folder / "Sets");
    soundBankFixture({17, 18}, {7}).write(folder / "Sets", "Target.PCG");

    example::ExportExampleInput input;
    input.sourcePCG = folder / "Sources" / "Live.PCG";
    input.setlists = {0};
    input.targetPCG = folder / "Sets" / "Target.PCG";
    input.releasedPrograms = "U-A:0-127";
    input.startSetlist = 0;
    input.projectFolder = folder / "Project";
    input.destination = folder / "Export";
    return input;
}

} // namespace tessaro::test
