#pragma once

#include "Support/AtomicFile.h"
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
// Hidden folders of the home that a package is downloaded into.
inline constexpr std::string_view downloadSuffix = ".download";
// The file every process that changes the home locks while it stages, switches or clears: whatever runs,
// "current" only ever moves forward and no process removes a build another one is about to switch to.
inline constexpr std::string_view lockName = ".install.lock";

// The home of the program at `program`, a path with every link resolved (what /proc/self/exe names):
// "<home>/<build>/bin/Tessaro" with the home named homeName, <build> a build number and "<home>/current"
// a link to a build folder. Absent for any other place (a build tree, an older layout that kept the
// program in "<prefix>/bin"): such a program is never replaced.
std::optional<std::filesystem::path> homeOf(const std::filesystem::path& program);

// The build "current" names, when it is a link to the name of a build number.
std::optional<std::int64_t> currentBuild(const std::filesystem::path& home);

// The newest build the installation knows of: the larger of `running` and the build "current" names.
// An update must be above it, so that an older program still running never brings back an older build.
std::int64_t newestInstalled(const std::filesystem::path& home, std::int64_t running);

// Throws AppUpdateError installationReadOnly (naming the home) when this user may not create and remove
// entries in the home: asked before anything is fetched, so that an installation made by another user
// (the superuser) is said to be one before 500 MiB arrive in vain.
void checkChangeable(const std::filesystem::path& home);

// A package on its way: the file "package" inside a hidden folder "<home>/.<UUID>.download" whose lock
// is held while this lives. The folder goes with it; one left by a killed process is cleared by the next
// removeStale(). Throws AppUpdateError installFailed when it cannot be made.
class Download {
public:
    explicit Download(const std::filesystem::path& home);

    // Where the package's bytes go.
    std::filesystem::path file() const;

private:
    TemporaryFolder folder_;
};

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
// the home flushed, all under the home's lock. Nothing changes when "current" already names `build`.
// Throws AppUpdateError, "current" unchanged: notNewer when "current" names a newer build (another
// program switched since this one looked), installFailed when the build's program is not an executable
// file or the link cannot be made or renamed.
void activate(const std::filesystem::path& home, std::int64_t build);

// Removes the folder of a staged `build` that did not become current, under the home's lock. Best effort.
void discard(const std::filesystem::path& home, std::int64_t build) noexcept;

// Clears what earlier updates left in the home, under its lock: staging and download folders no live
// process works in, links a stopped process left before renaming them, and build folders older than the
// larger of the current one and `running` (neither of those). A build newer than both is left alone: it
// is another program's update on its way, and an older program never removes a newer build. Names of any
// other form are never touched; what cannot be removed stays for the next time.
void removeStale(const std::filesystem::path& home, std::optional<std::int64_t> running) noexcept;

} // namespace AppUpdateInstallation

} // namespace tessaro
