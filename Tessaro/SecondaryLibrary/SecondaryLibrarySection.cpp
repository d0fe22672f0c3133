/*
 * Ties the lifetime of one list controller to the visible section and moves state both ways
 * between it and the window. Signals from navigation, library, source, project, export and task
 * runner end in a fresh snapshot passed to the controller, so no signal carries data itself. Edits
 * come back through three hooks, which reach the project session and the usage controller. While
 * neither section shows there is no controller, and feeding or key presses do nothing.
 */
#include "Tessaro/SecondaryLibrary/SecondaryLibrarySection.h"

namespace tessaro::app {

namespace {

// An empty result doubles as the sign that the section has no such lists, which is what makes the
// controller go.
std::optional<PCGSecondaryKind> secondaryKind(WorkspaceSection section) {
    switch (section) {
    case WorkspaceSection::drumkits:
        return PCGSecondaryKind::drumKit;
    case WorkspaceSection::waveSequences:
        return PCGSecondaryKind::waveSequence;
    default:
        return std::nullopt;
    }
}

std::vector<TargetUsageAddress> secondaryUsageAddresses(const std::vector<PCGSecondaryAddress>& addresses) {
    std::vector<TargetUsageAddress> wrapped;
    wrapped.reserve(addresses.size());
    for (const PCGSecondaryAddress& address : addresses) {
        wrapped.push_back(TargetUsageAddress::secondary(address));
    }
    return wrapped;
}

} // namespace

SecondaryLibrarySection::SecondaryLibrarySection(TaskRunner& tasks, WorkspaceNavigation& navigation,
                                                 LibraryController& library, SourceSession& source,
                                                 ProjectSession& project, ExportWorkflow& exports,
                                                 TargetUsageController& usage, QObject* parent)
    : QObject(parent), tasks_(tasks), navigation_(navigation), library_(library), source_(source),
      project_(project), exports_(exports), usage_(usage) {
    connect(&navigation_, &WorkspaceNavigation::sectionChanged, this, &SecondaryLibrarySection::sectionShown);
    connect(&library_, &LibraryController::paneChanged, this, &SecondaryLibrarySection::feed);
    connect(&library_, &LibraryController::comparisonChanged, this, &SecondaryLibrarySection::feed);
    connect(&source_, &SourceSession::sourceChanged, this, &SecondaryLibrarySection::feed);
    connect(&project_, &ProjectSession::projectChanged, this, &SecondaryLibrarySection::feed);
    connect(&exports_, &ExportWorkflow::changed, this, &SecondaryLibrarySection::feed);
    connect(&tasks_, &TaskRunner::loadingChanged, this, &SecondaryLibrarySection::feed);
    // The signal reports only later changes, so the section already showing is handled here.
    // Nobody can be connected to editingChanged yet, so a page has to ask editing() for its first
    // state.
    sectionShown(navigation_.section());
}

SecondaryLibrarySection::~SecondaryLibrarySection() = default;

void SecondaryLibrarySection::sectionShown(WorkspaceSection section) {
    if (!secondaryKind(section)) {
        if (editing_) {
            // The views let go of the lists before the lists go.
            const std::unique_ptr<SecondaryLibraryEditing> dropped = std::move(editing_);
            // The move has already emptied editing_, so directly connected slots see editing() as
            // null while the old object still lives until this block ends.
            Q_EMIT editingChanged();
        }
        return;
    }
    // Going from drum kits to wave sequences keeps the same controller; only the kind in its
    // inputs changes.
    if (editing_) {
        feed();
        return;
    }
    SecondaryLibraryHooks hooks;
    hooks.committed = [this](KronosProject committed, const std::optional<std::filesystem::path>& url) {
        takeCommitted(project_, std::move(committed), url);
    };
    hooks.release = [this](const std::vector<PCGSecondaryAddress>& addresses, bool released) {
        usage_.updateTargetReleases(secondaryUsageAddresses(addresses), released);
    };
    hooks.inspect = [this](const std::vector<PCGSecondaryAddress>& addresses) {
        usage_.inspectTargetUsage(secondaryUsageAddresses(addresses));
    };
    editing_ =
        std::make_unique<SecondaryLibraryEditing>(tasks_, SecondaryLibraryCore::standard(), std::move(hooks));
    // Inputs go in before the signal, so panes built in response find rows to show.
    feed();
    Q_EMIT editingChanged();
}

void SecondaryLibrarySection::feed() {
    const std::optional<PCGSecondaryKind> kind = secondaryKind(navigation_.section());
    if (!editing_ || !kind) {
        return;
    }
    editing_->setInputs(SecondaryLibraryInputs::fromWindow(*kind, library_, source_, project_, exports_));
}

void SecondaryLibrarySection::key(const QString& key) {
    if (editing_) {
        editing_->key(key);
    }
}

void SecondaryLibrarySection::takeCommitted(ProjectSession& project, KronosProject committed,
                                            const std::optional<std::filesystem::path>& projectURL) {
    // Two empty paths compare equal, so for a project without a file the id alone decides. The
    // null test must precede the id comparison.
    if (project.projectURL() != projectURL || !project.project() || project.project()->id != committed.id) {
        return;
    }
    project.adoptReloadedProject(std::move(committed));
}

} // namespace tessaro::app
