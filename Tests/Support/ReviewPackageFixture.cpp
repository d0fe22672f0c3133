/*
 * Sets up a source and a target on disk and runs the real export example on them, so the package
 * has the form that the exporter itself produces.
 */
#include "Tests/Support/ReviewPackageFixture.h"

#include "Tools/ExportExample/ExportExampleRun.h"
#include "Tests/Support/PlacementFixture.h"
#include "Tests/Support/SourceFolderFixture.h"

#include <sstream>
#include <stdexcept>

namespace tessaro::test {

namespace fs = std::filesystem;

fs::path writeReviewPackage(const fs::path& folder) {
    // The input folders are created before their files are written. "Project" and "Export" are
    // only named in the input and left to the export run.
    fs::create_directories(folder / "Sources");
    placementSource("L", {17}, {program(17, 5), program(17, 6)}).write(folder / "Sources", "Live.PCG");
    fs::create_directories(folder / "Sets");
    soundBankFixture({17, 18}, {7}).write(folder / "Sets", "Target.PCG");
    SourceFolderFixture::writeText(folder / "Sets" / "Target.KSC", "#KORG Script Version 1.0\r\n");
    example::ExportExampleInput input;
    input.sourcePCG = folder / "Sources" / "Live.PCG";
    input.setlists = {0};
    input.targetPCG = folder / "Sets" / "Target.PCG";
    input.releasedPrograms = "U-A:0-127";
    input.projectFolder = folder / "Project";
    input.destination = folder / "Export";
    std::ostringstream out;
    // A refusal comes back as a value, so it is turned into an exception here; otherwise a test
    // would go on with a package that was never finished.
    if (example::runExportExample(input, out).refusal) {
        throw std::runtime_error("the review package was not written:\n" + out.str());
    }
    return input.destination;
}

} // namespace tessaro::test
