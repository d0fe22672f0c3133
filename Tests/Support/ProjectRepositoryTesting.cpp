/*
 * Swaps the repository's lock folder on construction and puts back the value that swap returned on
 * destruction, so nested overrides must end in reverse order of creation.
 */
#include "Tests/Support/ProjectRepositoryTesting.h"

#include "Project/ProjectRepository.h"

namespace tessaro::test {

LockFolderOverride::LockFolderOverride() : LockFolderOverride(std::filesystem::path()) {}

// The initialisers depend on the member order: directory_ must exist before folder_ can fall back
// to its "locks" path.
LockFolderOverride::LockFolderOverride(std::filesystem::path folder)
    : folder_(folder.empty() ? directory_ / "locks" : std::move(folder)),
      previous_(ProjectRepository::replaceLockFolder(folder_)) {}

LockFolderOverride::~LockFolderOverride() {
    ProjectRepository::replaceLockFolder(previous_);
}

} // namespace tessaro::test
