// A worker that the crash-consistency tests start and kill with SIGKILL at random moments. It repeats
// one writing operation forever and says on standard output when each one begins and ends:
//   TessaroCrashChild commit <project.json>      renames the first set list "Gen <n + 1>", one commit each
//   TessaroCrashChild copy <source.PCG> <folder> writes slot 1/0 of the source to 2/4 as "Copy-<k>.PCG"
//   TessaroCrashChild export <source.PCG> <target.PCG> <work folder> <folder>
//                      imports the source's set list 0 as a new project in the work folder, prepares its
//                      export into the target's U-A programs once and writes it as review packages
//                      "Export-<process id>-<k>" into the folder
//   TessaroCrashChild update <home>              installs builds one after another into an installed
//                      Tessaro's home, each printing "build <n>", as an update does: clears what earlier
//                      ones left, stages the next build and makes it current
#include "Tools/ExportExample/ExportExampleRun.h"
#include "Document/KronosProject.h"
#include "Document/PCGDraftSlotReader.h"
#include "Export/ProjectExportCoordinator.h"
#include "PCG/PCGChunkReader.h"
#include "PCG/PCGSetListReader.h"
#include "Project/ProjectStore.h"
#include "Services/AppUpdateInstallation.h"
#include "Slots/PCGSlotCopyWriter.h"
#include "Tests/Support/UpdatePackageFixture.h"
#include "WholeSet/WholeSetExporter.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace tessaro;

void say(const char* what, long number) {
    std::printf("%s %ld\n", what, number);
    std::fflush(stdout);
}

[[noreturn]] void commitForever(const fs::path& project) {
    while (true) {
        const KronosProject current = ProjectStore::load(project);
        const DraftSetlist& first = current.draftSetlists.front();
        const long next = std::stol(first.name.substr(4)) + 1;
        say("begin", next);
        ProjectStore::renameDraftSetlist(first.id, "Gen " + std::to_string(next), project);
        say("end", next);
    }
}

DraftSlot slotOf(const std::vector<PCGSlotSummary>& slots, const fs::path& source, int setlist, int slot) {
    static const UUID sourceID = *UUID::fromString("6F1D7A52-0C3B-4E8A-9B21-5D4C3A2B1F00");
    return PCGSetListReader::draftSlot(slots.at(static_cast<std::size_t>(setlist * 128 + slot)), sourceID,
                                       source);
}

[[noreturn]] void copyForever(const fs::path& source, const fs::path& folder) {
    const std::vector<PCGSlotSummary> slots = PCGSetListReader::read(source);
    const DraftSlot from = slotOf(slots, source, 1, 0);
    const DraftSlot to = slotOf(slots, source, 2, 4);
    for (long copy = 0;; ++copy) {
        say("begin", copy);
        PCGSlotCopyWriter::write(source, folder / ("Copy-" + std::to_string(copy) + ".PCG"), from, to);
        say("end", copy);
    }
}

[[noreturn]] void exportForever(const fs::path& source, const fs::path& target, const fs::path& work,
                                const fs::path& folder) {
    const std::string process = std::to_string(::getpid());
    example::ExportExampleInput input;
    input.sourcePCG = source;
    input.setlists = {0};
    input.targetPCG = target;
    input.releasedPrograms = "U-A:0-127";
    input.projectFolder = work / ("Project-" + process);
    const example::PreparedExample prepared = example::prepareExample(input);
    for (long number = 0;; ++number) {
        say("begin", number);
        ProjectExportCoordinator::write(prepared.plan,
                                        folder / ("Export-" + process + "-" + std::to_string(number)),
                                        ProjectExportMode::reviewPackage, WholeSetExporter::exportWriters());
        say("end", number);
    }
}

[[noreturn]] void updateForever(const fs::path& home) {
    for (long build = AppUpdateInstallation::currentBuild(home).value_or(0) + 1;; ++build) {
        const std::string number = std::to_string(build);
        const Bytes package = test::updatePackage("2." + number, build, "build " + number);
        say("begin", build);
        AppUpdateInstallation::removeStale(home, std::nullopt);
        AppUpdateInstallation::stage(package, home, build);
        AppUpdateInstallation::activate(home, build);
        say("end", build);
    }
}

} // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "commit" && argc == 3) {
        commitForever(argv[2]);
    }
    if (mode == "copy" && argc == 4) {
        copyForever(argv[2], argv[3]);
    }
    if (mode == "export" && argc == 6) {
        exportForever(argv[2], argv[3], argv[4], argv[5]);
    }
    if (mode == "update" && argc == 3) {
        updateForever(argv[2]);
    }
    std::fprintf(stderr,
                 "usage: TessaroCrashChild commit <project.json> | copy <source.PCG> <folder> | export "
                 "<source.PCG> <target.PCG> <work folder> <folder> | update <home>\n");
    return 2;
}
