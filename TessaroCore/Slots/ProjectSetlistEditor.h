#pragma once

#include "Document/KronosProject.h"
#include "Support/UUID.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <variant>

namespace tessaro {

// One action on a whole draft set list of the working project, committed only while the stored project
// still equals the project the user saw. Every action also forgets omitted slots of the export review
// that no set list (nor the library's) holds any more. A set list is found by the first entry with its
// id; a missing one is ProjectError missingDraftSetlist. Holds no state; safe from any thread.
namespace ProjectSetlistEditor {

// Gives the set list a new name: trimmed, and checked as every set-list name (DraftSetlistName::checked
// and its ProjectError cases).
struct Rename {
    UUID setlist;
    std::string name;
};

// Moves the set list so that it stands before the one that was at index `before` (0 … the number of set
// lists, counted before the move; ProjectError invalidDraftPosition outside). `before` equal to the set
// list's index or the next one keeps the order.
struct Move {
    UUID setlist;
    std::int64_t before = 0;
};

// Replaces set list `replacing` in its place, keeping its id, by a copy of `setlist`: its name (checked
// as by Rename, so a hand-edited name the instrument cannot store is not spread), settings and slots,
// each slot under a new id with a sample link of its own where the original's is active. The replaced
// slots' links are released. A set list copied onto itself changes nothing.
struct Copy {
    UUID setlist;
    UUID replacing;
};

// Empties the set list in its place: same id, name "Init Set List", no slots, neutral settings; the
// slots' links are released.
struct Clear {
    UUID setlist;
};

using Action = std::variant<Rename, Move, Copy, Clear>;

// Applies the action to a copy of `expected` and commits it to `projectURL` through
// ProjectRepository::replace (ProjectRepositoryError changedProject when the stored project differs from
// `expected`); returns the committed project. An action that changes nothing (a copy onto itself, a move
// to the same place, a name set again) writes nothing and returns the stored project, read under the
// project's lock, when it still equals `expected` (changedProject otherwise).
// Validation and write errors of the commit pass through; nothing is written on any failure.
KronosProject apply(const Action& action, const std::filesystem::path& projectURL,
                    const KronosProject& expected);

// The two halves of apply, for an action that changes more before its one commit. `change` applies
// `action` to `project` in place and commits nothing; a copy onto itself changes nothing.
void change(KronosProject& project, const Action& action);
// Forgets the omitted review slots that no set list holds any more, then commits `project` against
// `expected` as apply does (an unchanged project writes nothing) and returns the committed project.
KronosProject commitChanged(KronosProject project, const std::filesystem::path& projectURL,
                            const KronosProject& expected);

} // namespace ProjectSetlistEditor

} // namespace tessaro
