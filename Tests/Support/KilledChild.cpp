#include "Tests/Support/KilledChild.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace tessaro::test {

namespace {

// Reads what is available without blocking longer than `timeout`; false at end of output.
bool readSome(int descriptor, std::string& output, int timeoutMilliseconds) {
    pollfd waiting{descriptor, POLLIN, 0};
    if (::poll(&waiting, 1, timeoutMilliseconds) <= 0) {
        return true;
    }
    char buffer[4096];
    const ssize_t count = ::read(descriptor, buffer, sizeof buffer);
    if (count <= 0) {
        return false;
    }
    output.append(buffer, static_cast<std::size_t>(count));
    return true;
}

KilledChildReport parse(const std::string& output) {
    KilledChildReport report;
    std::istringstream lines(output);
    std::string word;
    long number = 0;
    while (lines >> word >> number) {
        if (word == "begin") {
            report.lastBegun = number;
        } else if (word == "end") {
            report.lastEnded = number;
            ++report.endedCount;
        }
    }
    return report;
}

} // namespace

KilledChildReport runAndKill(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                             std::chrono::microseconds delay) {
    int pipeEnds[2];
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    std::vector<std::string> words{program.string()};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    pid_t child = 0;
    const int spawned = ::posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeEnds[1]);
    if (spawned != 0) {
        ::close(pipeEnds[0]);
        throw std::runtime_error("cannot start " + program.string());
    }

    std::string output;
    bool open = true;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (open && output.find("begin") == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        open = readSome(pipeEnds[0], output, 100);
    }
    std::this_thread::sleep_for(delay);
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    // The worker is gone, so its end of the pipe is closed and reading stops at the end of its output.
    while (readSome(pipeEnds[0], output, 1000)) {
    }
    ::close(pipeEnds[0]);
    if (!WIFSIGNALED(status) || WTERMSIG(status) != SIGKILL) {
        throw std::runtime_error("the worker ended on its own; it said: " + output);
    }
    return parse(output);
}

bool isHiddenTemporary(const std::filesystem::path& file) {
    const std::string name = file.filename().string();
    return name.starts_with(".") && name.ends_with(".tmp");
}

} // namespace tessaro::test
