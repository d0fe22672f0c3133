#pragma once

#include "Support/Bytes.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

namespace tessaro {

// Where an installed Tessaro lives and how an update takes its place. Tessaro keeps a folder of its own,
// "<prefix>/lib/tessaro" (its home): one folder per installed build ("<home>/<build>/bin/Tessaro" and
// what lies beside it) and the link "<home>/current" naming the build that starts. The installer points
// "<prefix>/bin/Tessaro" at "current/bin/Tessaro" once. An update writes, moves and removes only inside
// the home, and switches versions by one rename of a new link over "current": whenever the process is
// stopped, "current" names either the old build or the new one, and both are complete.
namespace AppUpdateInstallation {

// The name the home must have, and the name of its link to the build that starts.
inline constexpr std::string_view homeName = "tessaro";
inline constexpr std::string_view currentName = "current";
// Hidden folders of the home that an update is unpacked into before it is renamed to its build's name.
inline constexpr std::string_view stagingSuffix = ".update";

// The home of the program at `program`, a path with every link resolved (what /proc/self/exe names):
// "<home>/<build>/bin/Tessaro" with the home named homeName, <build> a build number and "<home>/current"
// a link to a build folder. Absent for any other place (a build tree, an older layout that kept the
// program in "<prefix>/bin"): such a program is never replaced.
std::optional<std::filesystem::path> homeOf(const std::filesystem::path& program);

// The build "current" names, when it is a link to the name of a build number.
std::optional<std::int64_t> currentBuild(const std::filesystem::path& home);

// "<home>/<build>".
std::filesystem::path buildFolder(const std::filesystem::path& home, std::int64_t build);

// The program that starts: "<home>/current/bin/Tessaro".
std::filesystem::path startedProgram(const std::filesystem::path& home);

// Unpacks a verified and checked package of build `build` into a hidden locked folder of the home and,
// once every file is written and flushed and its program is an executable file, renames it to
// "<home>/<build>" (replacing an earlier folder of that build that is not current). Nothing is done when
// "current" already names that build. Throws AppUpdateError: packageInvalid for a refused entry,
// programMissing when its program is not an executable file, installFailed for the disk. A failure leaves
// nothing behind; "current" is never touched.
void stage(ByteView archive, const std::filesystem::path& home, std::int64_t build);

// Makes the staged `build` the one that starts: a new link to it renamed over "current" in one step, then
// the home flushed. Throws AppUpdateError installFailed, "current" unchanged, when the build's program is
// not an executable file or the link cannot be made or renamed.
void activate(const std::filesystem::path& home, std::int64_t build);

// Clears what earlier updates left in the home: staging folders no live process works in, links a
// stopped process left before renaming them, and build folders other than the current one and
// `running`. Names of any other form are never touched; what cannot be removed stays for the next time.
void removeStale(const std::filesystem::path& home, std::optional<std::int64_t> running) noexcept;

} // namespace AppUpdateInstallation

} // namespace tessaro
