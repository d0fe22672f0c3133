/*
 * Runs worker programs that are meant to die by SIGKILL and tells that death apart from other
 * endings. runAndKill reads the worker's output through a pipe, kills it from outside after a
 * delay and turns the collected text into a report. runUntilKilledAtHook leaves the output alone
 * and only polls for the worker to kill itself. Both reap the child before they return or throw,
 * once it has started.
 */
#include "Tests/Support/KilledChild.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace tessaro::test {

namespace {

// Reads what is available without blocking longer than `timeout`; false at end of output.
bool readSome(int descriptor, std::string& output, int timeoutMilliseconds) {
    pollfd waiting{descriptor, POLLIN, 0};
    // A timeout also returns true: no data yet does not mean the end, so the caller's loop goes
    // on.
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
    // Reads pairs of word and number and stops at the first that does not fit, such as a "begin"
    // cut off before its number. "begin 1 end 1 begin 2" gives lastBegun 2, lastEnded 1 and
    // endedCount 1.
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

// Starts `program` with `arguments` and the given file actions (none: the test's own output); -1 when it
// cannot be started.
pid_t spawnWorker(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                  const posix_spawn_file_actions_t* actions) {
    std::vector<std::string> words{program.string()};
    words.insert(words.end(), arguments.begin(), arguments.end());
    // The pointers refer into `words`, which must not change from here until the spawn; the list
    // has to end with a null pointer.
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    pid_t child = 0;
    return ::posix_spawn(&child, program.c_str(), actions, nullptr, argv.data(), environ) == 0 ? child : -1;
}

} // namespace

KilledChildReport runAndKill(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                             std::chrono::microseconds delay) {
    int pipeEnds[2];
    // Close-on-exec keeps the original pipe ends out of the worker; the copy that dup2 makes on
    // standard output stays open.
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    const pid_t child = spawnWorker(program, arguments, &actions);
    // The test's own write end is closed next. While it stayed open, reading would never reach the
    // end of the output.
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeEnds[1]);
    if (child < 0) {
        ::close(pipeEnds[0]);
        throw std::runtime_error("cannot start " + program.string());
    }

    std::string output;
    bool open = true;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Waits in steps of 100 ms and gives up after 30 seconds or at the end of output; the kill
    // follows either way.
    while (open && output.find("begin") == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        open = readSome(pipeEnds[0], output, 100);
    }
    // The pipe is not read during the delay. A worker that has already ended keeps its process id
    // until waitpid, so the kill cannot hit another process.
    std::this_thread::sleep_for(delay);
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    // The worker is gone, so its end of the pipe is closed and reading stops at the end of its output.
    while (readSome(pipeEnds[0], output, 1000)) {
    }
    ::close(pipeEnds[0]);
    // A worker that finished before the kill shows its own exit status here.
    if (!WIFSIGNALED(status) || WTERMSIG(status) != SIGKILL) {
        throw std::runtime_error("the worker ended on its own; it said: " + output);
    }
    return parse(output);
}

bool runUntilKilledAtHook(const std::filesystem::path& program, const std::vector<std::string>& arguments) {
    const pid_t child = spawnWorker(program, arguments, nullptr);
    if (child < 0) {
        throw std::runtime_error("cannot start " + program.string());
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    int status = 0;
    // With WNOHANG, waitpid returns 0 while the worker is still running.
    while (::waitpid(child, &status, WNOHANG) == 0) {
        // A late worker is killed and reaped before the throw, so no process stays behind.
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            throw std::runtime_error("the worker did not reach its hook in time");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) {
        return true;
    }
    throw std::runtime_error("the worker ended without reaching its hook, status " + std::to_string(status));
}

// Looks at the last path component alone: "folder/.bank.tmp" matches, "folder/bank.tmp" does not.
bool isHiddenTemporary(const std::filesystem::path& file) {
    const std::string name = file.filename().string();
    return name.starts_with(".") && name.ends_with(".tmp");
}

} // namespace tessaro::test
