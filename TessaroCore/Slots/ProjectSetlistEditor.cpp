/*
 * Applies one rename, move, copy or clear to the set lists of a stored project. apply changes a
 * copy of the state the user saw and passes it to commitChanged, which prunes it and replaces the
 * stored project, with the expected state handed along for comparison. Actions that change nothing
 * take storedUnchanged instead, which reads without writing. Set lists are addressed by id and
 * looked up through indexOf, so an unknown id ends the action with missingDraftSetlist.
 */
#include "Slots/ProjectSetlistEditor.h"

#include "Document/DraftSetlistName.h"
#include "Document/ProjectError.h"
#include "Project/ProjectRepository.h"
#include "Project/ProjectStore.h"
#include "Slots/ProjectSlotBatchEditor.h"

#include <algorithm>
#include <optional>

namespace tessaro::ProjectSetlistEditor {

namespace {

std::size_t indexOf(const KronosProject& project, const UUID& id) {
    const auto found = std::find_if(project.draftSetlists.begin(), project.draftSetlists.end(),
                                    [&](const DraftSetlist& candidate) { return candidate.id == id; });
    if (found == project.draftSetlists.end()) {
        throw ProjectError::missingDraftSetlist();
    }
    return static_cast<std::size_t>(found - project.draftSetlists.begin());
}

// The ids are collected from the slots themselves, so this must run before a set list's slots are
// replaced or emptied.
void releaseLinks(KronosProject& project, const std::vector<DraftSlot>& slots) {
    std::unordered_set<UUID> ids;
    for (const DraftSlot& slot : slots) {
        ids.insert(slot.id);
    }
    ProjectStore::releaseSampleLinks(project, ids);
}

void change(KronosProject& project, const Rename& rename) {
    DraftSetlist& setlist = project.draftSetlists[indexOf(project, rename.setlist)];
    setlist.name = DraftSetlistName::checked(rename.name);
}

// Here before is a gap in the list as it stands before the move, from 0 to its size, where the
// size means the end. It is tested before anything is taken out, so a bad position leaves the list
// untouched.
void change(KronosProject& project, const Move& move) {
    const std::size_t index = indexOf(project, move.setlist);
    auto& setlists = project.draftSetlists;
    if (move.before < 0 || static_cast<std::uint64_t>(move.before) > setlists.size()) {
        throw ProjectError::invalidDraftPosition();
    }
    const auto before = static_cast<std::size_t>(move.before);
    DraftSetlist moved = std::move(setlists[index]);
    setlists.erase(setlists.begin() + static_cast<std::ptrdiff_t>(index));
    // Removing the set list shifts later ones down by one. In A B C D, moving A before position 3
    // inserts at 2 and gives B C A D; moving D before 1 needs no correction and gives A D B C.
    const std::size_t destination = index < before ? before - 1 : before;
    setlists.insert(setlists.begin() + static_cast<std::ptrdiff_t>(destination), std::move(moved));
}

void change(KronosProject& project, const Copy& copy) {
    if (copy.setlist == copy.replacing) {
        // Copying a set list onto itself changes nothing, but an unknown id must still be
        // reported. Going on would release the links of the very slots about to be copied.
        indexOf(project, copy.setlist);
        return;
    }
    const std::size_t source = indexOf(project, copy.setlist);
    const std::size_t target = indexOf(project, copy.replacing);
    releaseLinks(project, project.draftSetlists[target].slots);
    DraftSetlist replacement = project.draftSetlists[source];
    // The replacement keeps the target's id and place in the list, so references to the target set
    // list still hold.
    replacement.id = project.draftSetlists[target].id;
    replacement.name = DraftSetlistName::checked(replacement.name);
    for (DraftSlot& slot : replacement.slots) {
        // The slot is copied before it gets its new id, because copyRoot needs both the old and
        // the new identity. Fresh ids keep the copies distinct from the source's slots, which
        // remain in the project.
        DraftSlot original = slot;
        slot.id = UUID::random();
        ProjectSlotBatchEditor::copyRoot(original, slot, project,
                                         ProjectSlotBatchEditor::LinkRequirement::active);
    }
    project.draftSetlists[target] = std::move(replacement);
}

void change(KronosProject& project, const Clear& clear) {
    DraftSetlist& setlist = project.draftSetlists[indexOf(project, clear.setlist)];
    releaseLinks(project, setlist.slots);
    // The id and the place in the list survive; the name, slots and settings return to their
    // initial state.
    setlist = DraftSetlist{setlist.id, DraftSetlistName::initName, {}, PCGSetlistSettings::neutral()};
}

// The stored project, read under the project's lock like the check of every commit, when it is still the
// project the user saw; ProjectRepositoryError changedProject otherwise. For an action that changes
// nothing: the caller gets the stored state, never its own possibly stale one, and nothing is written,
// so another editor's pending compare-and-replace of the same file is not broken for no reason.
KronosProject storedUnchanged(const std::filesystem::path& projectURL, const KronosProject& expected) {
    std::optional<KronosProject> stored;
    ProjectRepository::withLock(
        projectURL, [&](const std::filesystem::path&) { stored = ProjectStore::load(projectURL); });
    // Dereferencing relies on withLock having run the callback, which fills the optional, or
    // having thrown.
    if (*stored != expected) {
        throw ProjectRepositoryError::changedProject();
    }
    return std::move(*stored);
}

bool copiesOntoItself(const Action& action) {
    const Copy* copy = std::get_if<Copy>(&action);
    return copy != nullptr && copy->setlist == copy->replacing;
}

} // namespace

KronosProject apply(const Action& action, const std::filesystem::path& projectURL,
                    const KronosProject& expected) {
    if (copiesOntoItself(action)) {
        // The id is looked up in the expected state first, so a missing set list is reported as
        // such before the file is read. This path also avoids the pruning in commitChanged, which
        // could turn an action without effect into a write.
        indexOf(expected, std::get<Copy>(action).setlist);
        return storedUnchanged(projectURL, expected);
    }
    // The change runs on a copy, since it can throw partway, and expected must stay intact for the
    // later comparison.
    KronosProject project = expected;
    change(project, action);
    return commitChanged(std::move(project), projectURL, expected);
}

void change(KronosProject& project, const Action& action) {
    // Each alternative of Action needs its own change overload. Without one, the value would
    // convert back to an Action and this function would call itself without end.
    std::visit([&](const auto& concrete) { change(project, concrete); }, action);
}

KronosProject commitChanged(KronosProject project, const std::filesystem::path& projectURL,
                            const KronosProject& expected) {
    // Pruning comes before the comparison, so what is compared, stored and returned is the same
    // pruned project.
    ProjectStore::pruneOmittedSlots(project);
    if (project == expected) {
        return storedUnchanged(projectURL, expected);
    }
    ProjectRepository::replace(project, projectURL, expected);
    return project;
}

} // namespace tessaro::ProjectSetlistEditor
