// The external-library confirmations of the export workflow: which EXs libraries and SGX-2 piano types
// the chosen target must hold, confirmed by the user for that target.
#include "Document/SlotBatchError.h"
#include "Project/ProjectRepository.h"
#include "Project/ProjectStore.h"
#include "Review/ExportPreparationIssue.h"
#include "Samples/SampleBankIdentity.h"
#include "Support/Error.h"
#include "Support/Text.h"
#include "Tessaro/Common/ErrorDescription.h"
#include "Tessaro/Export/ExportWorkflow.h"

#include <QStringList>
#include <nlohmann/json.hpp>
#include <set>

namespace tessaro::app {

namespace {

const QString kConfirmationKey = QStringLiteral("externalLibraryConfirmation");
// The longest part of the target's file name an instrument name carries.
constexpr std::size_t kInstrumentFileCharacters = 60;

// The project holds at most one profile, and it counts only for the target whose fingerprint it
// carries. A true result also means that `externalLibraryProfile` holds a value, which the callers
// rely on when they dereference it.
bool profileBelongsTo(const KronosProject& project, const SourceVersion& target) {
    return project.externalLibraryProfile &&
           project.externalLibraryProfile->targetFingerprint == target.metadataFingerprint;
}

// Loads the project at `projectURL`, which must still be the one the window showed when the switch was
// turned, gives it `profile` and commits it against that same project.
void commitProfile(const std::filesystem::path& projectURL, const KronosProject& shown,
                   const std::function<ExternalLibraryProfile(const KronosProject&)>& profile) {
    KronosProject loaded = ProjectStore::load(projectURL);
    // The projects are compared as wholes, so a change that has nothing to do with libraries stops
    // the commit too. The throw comes before `profile` runs and before anything is written.
    if (loaded != shown) {
        throw SlotBatchError::staleProject();
    }
    // `profile` still sees the old confirmations in `loaded`; its result is complete before the
    // assignment replaces them.
    loaded.externalLibraryProfile = profile(loaded);
    ProjectRepository::replace(loaded, projectURL, shown);
}

// An outcome without an error is taken as a cancellation, so the status line has a reason in both
// cases.
QString failureReason(const TaskOutcome<std::vector<std::int64_t>>& outcome) {
    return outcome.error ? describe(outcome.error) : QString::fromUtf8(Cancelled().what());
}

} // namespace

// The set drops repeats and sorts: requirements naming libraries 7, 3 and 7 give 3, 7. An empty
// result can mean that there is no plan or that the plan needs no library; a caller that must tell
// them apart has to look at the plan itself.
std::vector<std::int64_t> ExportWorkflow::requiredEXsNumbers(const ProjectExportPlan* plan) {
    if (plan == nullptr) {
        return {};
    }
    std::set<std::int64_t> numbers;
    for (const ExportRequirement& requirement : plan->assessment.requirements) {
        if (requirement.family != ExportRequirementFamily::externalBank) {
            continue;
        }
        // The bank id is the first non-empty part: "/A/12" gives "A" just as "A/12" does. An
        // address of slashes alone leaves no parts, and `front()` must not be called then.
        const QStringList parts = QString::fromStdString(requirement.address).split(u'/', Qt::SkipEmptyParts);
        if (parts.isEmpty()) {
            continue;
        }
        try {
            const SampleBankIdentity bank(parts.front().toStdString());
            if (bank.domain().kind == SampleBankIdentity::Domain::Kind::exs) {
                numbers.insert(bank.domain().exsNumber);
            }
        } catch (const Error&) {
            // An address without a readable bank id names no library to confirm.
        }
    }
    return {numbers.begin(), numbers.end()};
}

// Unites up to three lists: types the plan requires, types remembered for the target and types
// already confirmed for it. A null pointer leaves its list out. With 3 from the plan, 3 and 5
// remembered and 9 confirmed, the result is 3, 5, 9.
std::vector<std::int64_t> ExportWorkflow::requiredPianoTypes(const ProjectExportPlan* plan,
                                                             const std::vector<std::int64_t>* remembered,
                                                             const KronosProject* project,
                                                             const SourceVersion* target) {
    std::set<std::int64_t> types;
    if (plan != nullptr) {
        for (const ExportRequirement& requirement : plan->assessment.requirements) {
            if (const std::optional<std::int64_t> type = ExportPreparationIssue{requirement, {}, {}, {}}.pianoType()) {
                types.insert(*type);
            }
        }
    }
    if (remembered != nullptr) {
        types.insert(remembered->begin(), remembered->end());
    }
    // Confirmed types stay listed after the plan no longer needs them, so that they can be withdrawn.
    if (project != nullptr && target != nullptr && profileBelongsTo(*project, *target) &&
        project->externalLibraryProfile->confirmedPianoTypes) {
        const std::vector<std::int64_t>& confirmed = *project->externalLibraryProfile->confirmedPianoTypes;
        types.insert(confirmed.begin(), confirmed.end());
    }
    return {types.begin(), types.end()};
}

std::vector<std::int64_t> ExportWorkflow::requiredEXsNumbers() const {
    return requiredEXsNumbers(exportPlan_.get());
}

std::vector<std::int64_t> ExportWorkflow::requiredPianoTypes() const {
    const std::optional<SourceVersion> target = selectedTargetSource();
    // Remembered types are filed under the fingerprint of their target, so those of another base
    // are not listed here.
    const auto remembered = pianoRequirements_.find(target ? target->metadataFingerprint : std::string());
    const std::optional<KronosProject>& project = project_.project();
    return requiredPianoTypes(exportPlan_.get(), remembered == pianoRequirements_.end() ? nullptr : &remembered->second,
                              project ? &*project : nullptr, target ? &*target : nullptr);
}

// Stores the whole list of installed libraries, not a single flag: `number` is added to or taken
// from a starting list, and the result goes into a new profile. While the window loads, or without
// a project and its path, the call returns without a message.
void ExportWorkflow::setEXsConfirmation(std::int64_t number, bool enabled, const SourceVersion& target) {
    const std::optional<KronosProject>& current = project_.project();
    if (tasks_.loading() || !project_.projectURL() || !current) {
        return;
    }
    // Read here and captured by value, like the copies of project and path below: the work lambda
    // holds no `this` and so does not reach into the workflow from the other thread.
    const std::optional<InstalledKronosLibraries> instrument = hardwareProfile();
    std::string name = "Kronos · Zielgerät";
    if (target.pcgLocationHint) {
        const std::string file = std::filesystem::path(*target.pcgLocationHint).filename().string();
        name = "Kronos · " + leadingCharacters(file, kInstrumentFileCharacters);
    }
    const KronosProject shown = *current;
    const std::filesystem::path projectURL = *project_.projectURL();
    // The commit runs off the interface thread: a held project lock must not freeze the window.
    project_.commit<std::vector<std::int64_t>>(
        kConfirmationKey, TaskRunner::Cancellation::runsToEnd,
        [projectURL, shown, instrument, target, number, enabled, name] {
            // Filled inside the builder and returned afterwards, because `commitProfile` itself
            // hands nothing back for the success step.
            std::vector<std::int64_t> installed;
            commitProfile(projectURL, shown, [&](const KronosProject& loaded) {
                std::set<std::int64_t> numbers;
                // A known instrument profile takes precedence, and the project's own list is then
                // not merged in. That list serves only if it was made for the same target;
                // otherwise the start is empty. From 1 and 4, switching 7 on gives 1, 4, 7.
                if (instrument) {
                    numbers.insert(instrument->numbers.begin(), instrument->numbers.end());
                } else if (profileBelongsTo(loaded, target)) {
                    numbers.insert(loaded.externalLibraryProfile->installedEXs.begin(),
                                   loaded.externalLibraryProfile->installedEXs.end());
                }
                if (enabled) {
                    numbers.insert(number);
                } else {
                    numbers.erase(number);
                }
                installed.assign(numbers.begin(), numbers.end());
                // Piano confirmations have to be carried over explicitly, since the new profile
                // replaces the old one. They are dropped when the old profile was made for another
                // target.
                return ExternalLibraryProfile(
                    target.metadataFingerprint, name, installed,
                    profileBelongsTo(loaded, target) ? loaded.externalLibraryProfile->confirmedPianoTypes
                                                     : std::nullopt);
            });
            return installed;
        },
        [this](const TaskOutcome<std::vector<std::int64_t>>& outcome) {
            setStatus(QStringLiteral("EXs-Bestätigung nicht gespeichert: %1").arg(failureReason(outcome)));
        },
        [this, instrument](const std::vector<std::int64_t>& installed) {
            // The stored list also goes into the application settings, with the instrument's known
            // name or the default one instead of the file-based `name`.
            const InstalledKronosLibraries remembered(
                installed, instrument ? instrument->instrumentName
                                      : std::string(ExternalLibraryProfile::defaultInstrumentName));
            settings_.setData(AppSettings::installedEXsKey,
                              QByteArray::fromStdString(nlohmann::json(remembered).dump()));
            return QStringLiteral("EXs-Verfügbarkeit gespeichert.");
        });
}

// Takes the same route as the EXs switch but starts from the project's profile alone and leaves
// the application settings untouched.
void ExportWorkflow::setPianoConfirmation(std::int64_t type, bool enabled, const SourceVersion& target) {
    const std::optional<KronosProject>& current = project_.project();
    if (tasks_.loading() || !project_.projectURL() || !current) {
        return;
    }
    const KronosProject shown = *current;
    const std::filesystem::path projectURL = *project_.projectURL();
    project_.commit<std::vector<std::int64_t>>(
        kConfirmationKey, TaskRunner::Cancellation::runsToEnd,
        [projectURL, shown, target, type, enabled] {
            commitProfile(projectURL, shown, [&](const KronosProject& loaded) {
                std::string name = "Kronos · Zielgerät";
                std::vector<std::int64_t> exs;
                std::set<std::int64_t> types;
                // With a profile of another target the defaults above stand, and none of its
                // confirmations reach the new profile.
                if (profileBelongsTo(loaded, target)) {
                    const ExternalLibraryProfile& profile = *loaded.externalLibraryProfile;
                    name = profile.instrumentName;
                    exs = profile.installedEXs;
                    if (profile.confirmedPianoTypes) {
                        types.insert(profile.confirmedPianoTypes->begin(), profile.confirmedPianoTypes->end());
                    }
                }
                if (enabled) {
                    types.insert(type);
                } else {
                    types.erase(type);
                }
                // The list is set even when empty: switching off the last type leaves a profile
                // with zero piano types, not one without the list.
                return ExternalLibraryProfile(target.metadataFingerprint, name, exs,
                                              std::vector<std::int64_t>(types.begin(), types.end()));
            });
            return std::vector<std::int64_t>{};
        },
        [this](const TaskOutcome<std::vector<std::int64_t>>& outcome) {
            setStatus(QStringLiteral("Pianotyp-Bestätigung nicht gespeichert: %1").arg(failureReason(outcome)));
        },
        [](const std::vector<std::int64_t>&) { return QStringLiteral("Piano-Verfügbarkeit gespeichert."); });
}

} // namespace tessaro::app
