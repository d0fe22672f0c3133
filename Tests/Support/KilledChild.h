#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tessaro::test {

// What a worker that says "begin <n>" and "end <n>" on its standard output had said when it was killed.
struct KilledChildReport {
    std::optional<long> lastBegun; // the number of the last "begin" line
    std::optional<long> lastEnded; // the number of the last "end" line
    int endedCount = 0;
};

// Starts `program` with `arguments`, waits for its first "begin" line, lets it run `delay` more and kills
// it with SIGKILL; returns what it said. Throws std::runtime_error when it cannot be started or exits on
// its own (its standard error is then part of the message).
KilledChildReport runAndKill(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                             std::chrono::microseconds delay);

// Starts `program` with `arguments` and waits, at most two minutes, for it to end: true when it killed
// itself with SIGKILL at its test hook. Throws std::runtime_error when it cannot be started, ends in any
// other way (the message carries its exit status) or does not end in time (it is then killed).
bool runUntilKilledAtHook(const std::filesystem::path& program, const std::vector<std::string>& arguments);

// Hidden temporary siblings that a killed writer may leave: names beginning with "." and ending ".tmp".
bool isHiddenTemporary(const std::filesystem::path& file);

} // namespace tessaro::test
