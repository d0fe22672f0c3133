// What the window keeps resident, measured as a new user meets it: the whole window offscreen on its own
// default project (an empty target of its own), then one full-size source opened (about 47.5 MB), 16 of its
// slots taken over, a second full-size source opened and the first opened again; and, in a process of its
// own, the largest project the instrument's limits allow. Each step runs in a fresh process with the
// allocator's defaults and is read off /proc/self/status: the resident set it adds (VmRSS) and its peak
// (VmHWM, reset before the step), each against the size of the file the step is about. Reports, asserts
// nothing. Aims: an open source within 1.2 times its size resident and 2 times at its peak, a take-over
// adding no more than 0.2 times the source, the maximal project within 3 times its document.
//   SourceMemoryFootprint                   every step, each in a fresh process
//   SourceMemoryFootprint --write <folder>  only writes the files into <folder>, for a profiler's run of
//   SourceMemoryFootprint --sources <folder> the source steps on them (settings and data as the
//                                            environment's XDG folders say)

#include "Project/ProjectRepository.h"
#include "Support/AtomicFile.h"
#include "Tessaro/Controllers/AutomaticAllocation.h"
#include "Tessaro/Controllers/LibraryController.h"
#include "Tessaro/TessaroApp.h"
#include "Tessaro/Views/WorkspaceWindow.h"
#include "Tests/Support/MaximalProjectFixture.h"
#include "Tests/Support/PCGFixture.h"
#include "Tests/Support/TemporaryDirectory.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fmt/format.h>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using tessaro::app::WorkspaceWindow;

// Kilobytes of one line of /proc/self/status ("VmRSS", "VmHWM").
long statusKilobytes(std::string_view field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with(field) && line.size() > field.size() && line[field.size()] == ':') {
            return std::strtol(line.c_str() + field.size() + 1, nullptr, 10);
        }
    }
    return -1;
}

// Starts the peak anew at the present resident set; false where the kernel does not allow it.
bool resetPeak() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.flush();
    return static_cast<bool>(clear);
}

struct Files {
    fs::path first;
    fs::path second;
    fs::path maximal;
};

Files filesIn(const fs::path& home) {
    return {home / "Card" / "Live.PCG", home / "Card" / "Other.PCG", home / "Maximal" / "project.json"};
}

// Written by a child of its own, so that building them leaves nothing in the measuring processes.
void writeFiles(const fs::path& home) {
    const Files files = filesIn(home);
    fs::create_directories(files.first.parent_path());
    fs::create_directories(files.maximal.parent_path());
    tessaro::test::PCGFixture first = tessaro::test::PCGFixture::full();
    tessaro::writeFileReplacing(files.first, first.bytes());
    first.setProgramName(0, 0, "Another Grand");
    tessaro::writeFileReplacing(files.second, first.bytes());
    tessaro::ProjectRepository::create(tessaro::test::maximalProject(), files.maximal);
}

// The window with no task running, no list loading and no allocation planning for two and a half seconds
// on end: every keyed refresh has waited its moment and run, and the window has had its idle moment in
// which it gives freed memory back.
class Settling {
public:
    bool settled(WorkspaceWindow& window) {
        tessaro::app::LibraryController& library = window.library();
        const bool busy = window.tasks().loading() || window.exportWorkflow().automaticAllocationBusy();
        bool lists = false;
        for (const auto side : {tessaro::app::LibrarySide::source, tessaro::app::LibrarySide::target}) {
            lists = lists || library.loading(side) || library.secondaryLoading(side);
        }
        if (busy || lists) {
            quiet_.reset();
            return false;
        }
        if (!quiet_) {
            quiet_.emplace();
            quiet_->start();
        }
        return quiet_->elapsed() >= 2500;
    }

private:
    std::optional<QElapsedTimer> quiet_;
};

// The resident set, its peak, and the part of it that is the process's own memory rather than pages of
// its program and libraries, which running code for the first time brings in.
struct Reading {
    long resident = 0;
    long peak = 0;
    long anonymous = 0;
};

Reading read() {
    return {statusKilobytes("VmRSS"), statusKilobytes("VmHWM"), statusKilobytes("RssAnon")};
}

WorkspaceWindow* shownWindow() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* window = qobject_cast<WorkspaceWindow*>(widget)) {
            return window;
        }
    }
    return nullptr;
}

// Runs the window as the program does, on the working project `project` (its default one when none), and
// calls `settled` each time it has settled with a project shown, until `settled` returns false; then the
// window closes.
void runWindow(const std::optional<fs::path>& project, const std::function<bool(WorkspaceWindow&)>& settled) {
    std::string program = "SourceMemoryFootprint";
    std::string option = "--project";
    std::string path = project ? project->string() : std::string();
    std::vector<char*> arguments = {program.data()};
    if (project) {
        arguments.push_back(option.data());
        arguments.push_back(path.data());
    }
    arguments.push_back(nullptr);
    int count = static_cast<int>(arguments.size()) - 1;
    QApplication application(count, arguments.data()); // start() runs the window on it
    Settling settling;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        WorkspaceWindow* window = shownWindow();
        if (window == nullptr || !window->project().project() || !settling.settled(*window)) {
            return;
        }
        settling = Settling();
        if (!settled(*window)) {
            window->close();
            QCoreApplication::exit(0);
        }
    });
    poll.start(50);
    tessaro::app::start(count, arguments.data());
}

// The steps on the new user's default project, each started once the window has settled after the one
// before.
int measureSources(const fs::path& home) {
    const Files files = filesIn(home);
    const double size = static_cast<double>(fs::file_size(files.first)) / 1024.0;
    std::vector<std::pair<std::string, Reading>> readings;
    bool peaks = true;
    int step = 0;
    runWindow(std::nullopt, [&](WorkspaceWindow& window) {
        readings.emplace_back(std::to_string(step), read());
        peaks = resetPeak() && peaks;
        switch (step++) {
        case 0:
            window.source().open(files.first, std::nullopt);
            return true;
        case 1: {
            std::set<int> slots;
            for (int slot = 0; slot < 16; ++slot) {
                slots.insert(slot);
            }
            window.source().selectSourceSlots(slots);
            window.setlists().addSelectedSlot();
            return true;
        }
        case 2:
            window.source().open(files.second, std::nullopt);
            return true;
        case 3:
            window.source().open(files.first, std::nullopt);
            return true;
        default:
            fmt::print("status line at the end: {}\n", window.tasks().status().toStdString());
            return false;
        }
    });

    if (readings.size() < 5) {
        fmt::print("the window did not reach every step\n");
        return 1;
    }
    fmt::print("source file: {:.1f} MiB; each figure against its size\n", size / 1024.0);
    const auto line = [&](std::string_view what, std::size_t step, long since) {
        const Reading& now = readings[step].second;
        const double added = static_cast<double>(now.resident - since) / size;
        const double peak = static_cast<double>(now.peak - readings[step - 1].second.resident) / size;
        const double anonymous =
            static_cast<double>(now.anonymous - readings[step - 1].second.anonymous) / size;
        fmt::print("{:<36} resident +{:6.1f} MiB = {:5.2f} x (own memory {:5.2f} x)   peak +{:6.1f} MiB = "
                   "{:5.2f} x{}\n",
                   what, static_cast<double>(now.resident - since) / 1024.0, added, anonymous,
                   static_cast<double>(now.peak - readings[step - 1].second.resident) / 1024.0, peak,
                   peaks ? "" : " (peak not reset: counts from the process start)");
    };
    fmt::print("window on its default project: {:.1f} MiB resident\n", readings[0].second.resident / 1024.0);
    line("one full-size source opened", 1, readings[0].second.resident);
    line("16 of its slots taken over", 2, readings[1].second.resident);
    line("a second full-size source opened", 3, readings[2].second.resident);
    line("the first source opened again", 4, readings[3].second.resident);
    fmt::print("{:<36} resident +{:6.1f} MiB = {:5.2f} x\n", "all four steps together",
               static_cast<double>(readings[4].second.resident - readings[0].second.resident) / 1024.0,
               static_cast<double>(readings[4].second.resident - readings[0].second.resident) / size);
    return 0;
}

// The window settled on `project` (its default project when none): its readings, printed for the caller.
int measureProject(const std::optional<fs::path>& project) {
    Reading reading;
    runWindow(project, [&](WorkspaceWindow&) {
        reading = read();
        return false;
    });
    std::printf("%ld %ld %ld\n", reading.resident, reading.peak, reading.anonymous);
    return 0;
}

// Runs this program again with `arguments` in a fresh process and returns what it printed.
std::string rerun(const std::vector<std::string>& arguments) {
    // The shell that runs the command is another process: this program is named by its own path.
    std::string command = "'" + fs::read_symlink("/proc/self/exe").string() + "'";
    for (const std::string& argument : arguments) {
        command += " '" + argument + "'";
    }
    std::string output;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
            output += buffer;
        }
        ::pclose(pipe);
    }
    return output;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string_view(argv[1]) == "--write") {
        writeFiles(argv[2]);
        return 0;
    }
    if (argc == 3 && std::string_view(argv[1]) == "--sources") {
        return measureSources(argv[2]);
    }
    if (argc >= 2 && std::string_view(argv[1]) == "--project") {
        return measureProject(argc == 3 ? std::optional<fs::path>(argv[2]) : std::nullopt);
    }

    tessaro::test::TemporaryDirectory home;
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const pid_t writer = ::fork();
    if (writer == 0) {
        writeFiles(home.path());
        std::_Exit(0);
    }
    int status = 0;
    if (writer < 0 || ::waitpid(writer, &status, 0) != writer || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0) {
        fmt::print(stderr, "writing the files failed\n");
        return 1;
    }
    // Each run its own settings and data, so that every window meets the new user's default project.
    const auto runIn = [&](const std::string& name, const std::vector<std::string>& arguments) {
        const fs::path own = home.path() / name;
        ::setenv("XDG_CONFIG_HOME", (own / "config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (own / "data").c_str(), 1);
        return rerun(arguments);
    };
    fmt::print("{}", runIn("sources", {"--sources", home.path().string()}));

    const Files files = filesIn(home.path());
    Reading empty;
    Reading maximal;
    std::sscanf(runIn("empty", {"--project"}).c_str(), "%ld %ld %ld", &empty.resident, &empty.peak,
                &empty.anonymous);
    std::sscanf(runIn("maximal", {"--project", files.maximal.string()}).c_str(), "%ld %ld %ld",
                &maximal.resident, &maximal.peak, &maximal.anonymous);
    const double document = static_cast<double>(fs::file_size(files.maximal)) / 1024.0;
    if (empty.resident <= 0 || maximal.resident <= 0) {
        fmt::print("the project windows did not settle\n");
        return 1;
    }
    fmt::print(
        "maximal project: {:.1f} MiB document, against the default project's window and the document's size\n"
        "{:<36} resident +{:6.1f} MiB = {:5.2f} x (own memory {:5.2f} x)   peak +{:6.1f} MiB = {:5.2f} x\n",
        document / 1024.0, "maximal project loaded",
        static_cast<double>(maximal.resident - empty.resident) / 1024.0,
        static_cast<double>(maximal.resident - empty.resident) / document,
        static_cast<double>(maximal.anonymous - empty.anonymous) / document,
        static_cast<double>(maximal.peak - empty.resident) / 1024.0,
        static_cast<double>(maximal.peak - empty.resident) / document);
    return 0;
}
