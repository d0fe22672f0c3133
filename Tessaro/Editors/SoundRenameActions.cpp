/*
 * Renames a sound in three steps: the guard lets the request through, a prompt collects the name,
 * and a background task stores it with ProjectSoundName::rename. The project can change between
 * these steps, so its presence is tested again before storing, and the finished result is compared
 * with the snapshot the task started from. setRenaming has to run first, because without prompts
 * the request ends silently.
 */
#include "Document/ProjectSoundName.h"
#include "SoundEditing/ProjectSoundNameSources.h"
#include "Tessaro/Common/ErrorDescription.h"
#include "Tessaro/Editors/SoundEditorController.h"
#include "Tessaro/Library/LibraryController.h"

#include <algorithm>

namespace tessaro::app {

namespace {

const QString kRenameKey = QStringLiteral("renameSound");

} // namespace

void SoundEditorController::setRenaming(SoundEditorPrompts& prompts, LibraryController& library) {
    prompts_ = &prompts;
    library_ = &library;
}

void SoundEditorController::renameSound(std::optional<UUID> source, const PCGObjectAddress& address,
                                        const QString& currentName) {
    // The lambda owns copies of its arguments, so it stays valid if the guard runs it after this
    // call has returned.
    guard_.requestDetailNavigation(
        [this, source, address, currentName] { askSoundName(source, address, currentName); });
}

void SoundEditorController::askSoundName(std::optional<UUID> source, const PCGObjectAddress& address,
                                         const QString& currentName) {
    const std::optional<KronosProject>& project = project_.project();
    // The order matters: the project and the source id are tested for presence before the search
    // reads them. An id that is not among the project's sources ends here too.
    if (tasks_.loading() || prompts_ == nullptr || !project || !project_.projectURL() || !source ||
        std::ranges::find(project->sources, *source, &SourceVersion::id) == project->sources.end()) {
        return;
    }
    const QString shown =
        QString::fromStdString(ProjectSoundName::name(source, address, &*project, currentName.toStdString()));
    const QString title = address.kind == PCGObjectKind::combi ? QStringLiteral("Combi umbenennen")
                                                               : QStringLiteral("Program umbenennen");
    // The reference parameters may be gone when the answer comes, so the source and address are
    // captured by value. None stores nothing, but an empty text is still a name and goes on to the
    // rename.
    prompts_->askSoundName(title, shown, [this, source = *source, address](std::optional<QString> name) {
        if (name) {
            storeSoundName(source, address, *name);
        }
    });
}

void SoundEditorController::storeSoundName(const UUID& source, const PCGObjectAddress& address,
                                           const QString& name) {
    const std::optional<KronosProject>& project = project_.project();
    // Time has passed since the question was asked: work may have started or the project may have
    // been closed meanwhile.
    if (tasks_.loading() || !project || !project_.projectURL()) {
        return;
    }
    // A full copy, because project_ hands out a reference to a value that can change while the
    // task runs. The copy is both the rename's input and the completion's measure of what has
    // changed.
    const KronosProject expected = *project;
    const std::filesystem::path url = *project_.projectURL();
    // Runs to its end: the user could not tell a half-stored name from a refused one.
    tasks_.run<KronosProject>(
        kRenameKey, TaskRunner::Cancellation::runsToEnd,
        [source, address, name = name.toStdString(), url, expected] {
            return ProjectSoundName::rename(source, address, name, url, expected);
        },
        [this, expected, url](TaskOutcome<KronosProject> outcome) {
            // No value and no error means the task was cancelled, which gets its own status text.
            if (!outcome.value) {
                tasks_.setStatus(outcome.error ? describe(outcome.error) : QString::fromUtf8(Cancelled().what()));
                return;
            }
            // The committed name is the window's to show while it keeps the same project in the same file;
            // it replaces whatever value the window holds of it, which the rename already read.
            const std::optional<KronosProject>& shown = project_.project();
            // A result for another project or file is not shown, although the rename itself has
            // already run. A result equal to the snapshot means the name did not change, so it
            // leaves no status message either.
            if (!shown || shown->id != expected.id || project_.projectURL() != url || *outcome.value == expected) {
                return;
            }
            // Must come before the adoption below, which moves the project out of `outcome.value`.
            if (library_ != nullptr) {
                library_->relabelTargetRows(*outcome.value, expected);
            }
            // The editor reloads once, keeping the advanced group's page and search.
            saving_ = true;
            project_.adoptReloadedProject(std::move(*outcome.value));
            saving_ = false;
            loadSoundEditor(false);
            tasks_.setStatus(QStringLiteral("Klangname gespeichert. Rückgängig mit Strg+Z."));
        });
}

} // namespace tessaro::app
