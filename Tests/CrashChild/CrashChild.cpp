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
// The workers below run one operation once and kill themselves with SIGKILL at a test hook, at the
// moment named; they exit with 3 when the operation ended without reaching it:
//   TessaroCrashChild deliver <source.PCG> <target.PCG> <project folder> <destination> compact|sampling
//                      imports the source's set list 0 as the project, prepares its export into the
//                      target's U-A programs and delivers it as a compact set (or in sampling mode),
//                      killed as the delivery archives its first file in the project's reports folder
//   TessaroCrashChild easy <source.PCG> <target.PCG> <project folder>
//                      the same project with its export controls kept, solved by the easy export, killed
//                      at the first file it reads while its work copy exists
//   TessaroCrashChild merge <set.PCG> <source.PCG> <workspace root> <destination>
//                      the set opened as a whole set, set list 0 of the source added into U-A 000–004 and
//                      the set written, killed at the first write while the merge's scratch folder
//                      exists in the system's temporary folder
//   TessaroCrashChild whole <set.PCG> <source.PCG> <workspace root> <destination>
//                      the same merge, killed at the first write while the whole set's hidden folder
//                      ".<UUID>.whole.tmp" exists beside the destination
//   TessaroCrashChild workspace <set.PCG> <workspace root> capture|commit
//                      the set opened as a whole set, killed at the first write while the archive of the set
//                      is being copied into the new project (capture) or while the project document holding
//                      its 128 set lists is being written (commit)
//   TessaroCrashChild download <home>
//                      downloads a package into an installed Tessaro's home as the update layer does,
//                      killed when half of its bytes are written
#include "CompactExport/CompactInstrumentExporter.h"
#include "CompactExport/InstrumentDelivery.h"
#include "Document/KronosProject.h"
#include "Document/PCGDraftSlotReader.h"
#include "Export/ProjectExportCoordinator.h"
#include "PCG/PCGChunkReader.h"
#include "PCG/PCGSetListReader.h"
#include "Project/ProjectStore.h"
#include "Services/AppUpdateInstallation.h"
#include "Services/FileStager.h"
#include "Slots/PCGSlotCopyWriter.h"
#include "Support/Files.h"
#include "Tests/Support/UpdatePackageFixture.h"
#include "Tools/ExportExample/ExportExampleRun.h"
#include "Tools/WholeSetExample/WholeSetExampleRun.h"
#include "WholeSet/WholeSetExporter.h"
#include "WholeSet/WholeSetMergePlan.h"
#include "WholeSet/WholeSetWorkspace.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <string_view>
#include <sys/uio.h>
#include <system_error>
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

// The hook of a self-killing worker: a function run at every chunk of every file the core hashes, and the
// condition under which it kills the process.
std::function<bool(const fs::path&)> killWhen;

void killAtHook(const fs::path& file, std::size_t) {
    if (killWhen && killWhen(file)) {
        ::kill(::getpid(), SIGKILL);
    }
}

// The same hook at every write the core makes: for work that reads nothing new while it is watched.
ssize_t killingWrite(int descriptor, const iovec* pieces, int count) {
    if (killWhen && killWhen({})) {
        ::kill(::getpid(), SIGKILL);
    }
    return ::writev(descriptor, pieces, count);
}

bool holdsEntry(const fs::path& folder, std::string_view prefix, std::string_view suffix) {
    std::error_code error;
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        if (name.starts_with(prefix) && name.ends_with(suffix)) {
            return true;
        }
    }
    return false;
}

example::ExportExampleInput exampleInput(const fs::path& source, const fs::path& target,
                                         const fs::path& project) {
    example::ExportExampleInput input;
    input.sourcePCG = source;
    input.setlists = {0};
    input.targetPCG = target;
    input.releasedPrograms = "U-A:0-127";
    input.projectFolder = project;
    return input;
}

[[noreturn]] void deliverOnce(const example::ExportExampleInput& input, const fs::path& destination,
                              bool sampling) {
    const example::PreparedExample prepared = example::prepareExample(input);
    const std::string reports = (input.projectFolder / "ExportHistory" / "Reports").string() + "/";
    killWhen = [reports](const fs::path& file) { return file.string().starts_with(reports); };
    FileStager::replaceChunkReadObserver(killAtHook);
    InstrumentDelivery::write(prepared.projectURL, destination, [&](const fs::path& folder) {
        if (sampling) {
            CompactInstrumentExporter::writeSamplingMode(prepared.plan, folder);
        } else {
            ProjectExportCoordinator::write(prepared.plan, folder, ProjectExportMode::compactSet,
                                            WholeSetExporter::exportWriters());
        }
    });
    std::exit(3);
}

[[noreturn]] void easyOnce(example::ExportExampleInput input) {
    input.easy = true;
    const fs::path project = input.projectFolder;
    killWhen = [project](const fs::path&) { return holdsEntry(project, ".easy-", ".json"); };
    FileStager::replaceChunkReadObserver(killAtHook);
    example::prepareExample(input);
    std::exit(3);
}

[[noreturn]] void mergeOnce(const fs::path& set, const fs::path& source, const fs::path& workspaces,
                            const fs::path& destination) {
    example::WholeSetExampleInput input{set, {}, workspaces, destination};
    input.additions.push_back(example::additionFrom(source.string() + ":0:0"));
    input.released = example::placesFrom("17:0-4", PCGObjectKind::program);
    const fs::path temporary = fs::temp_directory_path();
    killWhen = [temporary](const fs::path&) {
        return holdsEntry(temporary, WholeSetMergePlan::kScratchPrefix, "");
    };
    replaceWriteFunction(killingWrite);
    std::ostringstream out;
    example::runWholeSetExample(input, out);
    std::exit(3);
}

// Whether a hidden temporary (".…tmp") lies anywhere below `folder`.
bool holdsTemporaryBelow(const fs::path& folder) {
    std::error_code error;
    for (fs::recursive_directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        if (name.starts_with('.') && name.ends_with(".tmp")) {
            return true;
        }
    }
    return false;
}

[[noreturn]] void wholeOnce(const fs::path& set, const fs::path& source, const fs::path& workspaces,
                            const fs::path& destination) {
    example::WholeSetExampleInput input{set, {}, workspaces, destination};
    input.additions.push_back(example::additionFrom(source.string() + ":0:0"));
    input.released = example::placesFrom("17:0-4", PCGObjectKind::program);
    const fs::path parent = destination.parent_path();
    killWhen = [parent](const fs::path&) {
        return holdsEntry(parent, ".", WholeSetExporter::kStagingSuffix);
    };
    replaceWriteFunction(killingWrite);
    std::ostringstream out;
    example::runWholeSetExample(input, out);
    std::exit(3);
}

// The one project folder below the workspace root, once there is one.
fs::path workspaceProject(const fs::path& workspaces) {
    std::error_code error;
    for (fs::directory_iterator entry(workspaces, error), end; !error && entry != end;
         entry.increment(error)) {
        return entry->path();
    }
    return {};
}

[[noreturn]] void workspaceOnce(const fs::path& set, const fs::path& workspaces, std::string_view moment) {
    if (moment == "capture") {
        killWhen = [workspaces](const fs::path&) {
            const fs::path project = workspaceProject(workspaces);
            return !project.empty() && (holdsTemporaryBelow(project / "Sources") ||
                                        holdsTemporaryBelow(project / "SourceObjects"));
        };
    } else {
        // The document is written a first time as the empty project, before anything is archived.
        killWhen = [workspaces](const fs::path&) {
            const fs::path project = workspaceProject(workspaces);
            return !project.empty() && holdsEntry(project, ".project.json.", ".tmp") &&
                   fs::exists(project / "SourceObjects") && !holdsTemporaryBelow(project / "Sources");
        };
    }
    replaceWriteFunction(killingWrite);
    WholeSetWorkspace::open(set, workspaces, WholeSetExporter::exportWriters().exportFolders);
    std::exit(3);
}

[[noreturn]] void downloadOnce(const fs::path& home) {
    const Bytes package = test::updatePackage("2.6", 6, "build 6");
    const AppUpdateInstallation::Download download(home);
    std::ofstream file(download.file(), std::ios::binary);
    file.write(reinterpret_cast<const char*>(package.data()),
               static_cast<std::streamsize>(package.size() / 2));
    file.flush();
    ::kill(::getpid(), SIGKILL);
    std::exit(3);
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
    if (mode == "deliver" && argc == 7) {
        deliverOnce(exampleInput(argv[2], argv[3], argv[4]), argv[5],
                    std::string_view(argv[6]) == "sampling");
    }
    if (mode == "easy" && argc == 5) {
        easyOnce(exampleInput(argv[2], argv[3], argv[4]));
    }
    if (mode == "merge" && argc == 6) {
        mergeOnce(argv[2], argv[3], argv[4], argv[5]);
    }
    if (mode == "whole" && argc == 6) {
        wholeOnce(argv[2], argv[3], argv[4], argv[5]);
    }
    if (mode == "workspace" && argc == 5) {
        workspaceOnce(argv[2], argv[3], argv[4]);
    }
    if (mode == "download" && argc == 3) {
        downloadOnce(argv[2]);
    }
    std::fprintf(stderr,
                 "usage: TessaroCrashChild commit <project.json> | copy <source.PCG> <folder> | export "
                 "<source.PCG> <target.PCG> <work folder> <folder> | update <home> | deliver <source.PCG> "
                 "<target.PCG> <project folder> <destination> compact|sampling | easy <source.PCG> "
                 "<target.PCG> <project folder> | merge <set.PCG> <source.PCG> <workspace root> "
                 "<destination> | whole <set.PCG> <source.PCG> <workspace root> <destination> | workspace "
                 "<set.PCG> <workspace root> capture|commit | download <home>\n");
    return 2;
}
