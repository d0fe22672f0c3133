/*
 * Keeps four editable release texts, stores them as the project's releases, and writes the whole
 * set to a destination the user picks. restoreMergeTargetFields turns stored releases into texts
 * and saveMergeTargetFields parses the texts back, through the project's commit.
 * saveWholeWorkingSet captures project, path and options, opens the chooser, and its callback
 * hands them to writeWholeSet, which runs the writer in the background. Both saves report their
 * message and failure state through the shared ExportWorkflow.
 */
#include "Tessaro/Controllers/WholeSetWorkflow.h"

#include "Tessaro/Controllers/DraftProjectLoading.h"

#include "CompactExport/InstrumentDelivery.h"
#include "Document/WholeSetMergeSettings.h"
#include "Services/AppLocalization.h"
#include "Support/Error.h"
#include "Support/Text.h"
#include "Target/SecondaryTargetAllowlist.h"
#include "Target/TargetAllowlist.h"
#include "Target/TargetInitSlots.h"
#include "Target/WholeSetReleases.h"
#include "Tessaro/Controllers/ErrorDescription.h"
#include "WholeSet/WholeSetExporter.h"

#include <QPointer>
#include <algorithm>
#include <string>
#include <vector>

namespace tessaro::app {

namespace {

namespace fs = std::filesystem;

const QString kReleaseSaveKey = QStringLiteral("saveMergeTargetFields");
const QString kWholeSetSaveKey = QStringLiteral("wholeWorkingSetSave");
// Program bank 16 + n carries the label of secondary user bank n.
constexpr std::int64_t kSecondaryLabelOffset = 16;

// One text for two places: the export message and the value the commit's success callback returns.
QString releasesSaved() {
    return QStringLiteral("Freigaben gespeichert. Die Zuordnung wird automatisch aktualisiert.");
}

// Spaces and line breaks alone count as blank, so a field that looks empty is treated as empty.
bool blankRelease(const std::string& typed) {
    return trimmedWhitespaceAndNewlines(typed).empty();
}

// The addresses of `kind` among `addresses` as a release text.
QString releaseText(const std::vector<PCGObjectAddress>& addresses, PCGObjectKind kind) {
    std::vector<PCGObjectAddress> ofKind;
    for (const PCGObjectAddress& address : addresses) {
        if (address.kind == kind) {
            ofKind.push_back(address);
        }
    }
    return QString::fromStdString(TargetInitSlots::format(ofKind));
}

// The stored wave sequences or drum kits in the program notation of their user banks.
QString secondaryReleaseText(const KronosProject& project, PCGSecondaryKind kind) {
    // The formatter takes object addresses, so each secondary address is dressed up as a program:
    // user bank 2, index 5 becomes program bank 18, index 5. The kind is lost in the text, which
    // is why wave sequences and drum kits need separate fields. Without export settings the list
    // stays empty.
    std::vector<PCGObjectAddress> addresses;
    if (project.exportSettings) {
        for (const PCGSecondaryAddress& address : project.exportSettings->secondaryAddresses) {
            if (address.kind == kind) {
                addresses.push_back(
                    {PCGObjectKind::program, kSecondaryLabelOffset + address.bank, address.index});
            }
        }
    }
    return QString::fromStdString(TargetInitSlots::format(addresses));
}

// `stem` with each character a set name does not allow replaced by "_", whole characters at a time.
QString setNameCharacters(const QString& stem) {
    QString name;
    // Walks code points instead of UTF-16 units: a character stored as a surrogate pair is tested
    // as a whole and, if not allowed, gives one "_" and not two.
    for (const char32_t character : stem.toUcs4()) {
        name += InstrumentDelivery::isNameCharacter(character) ? QString::fromUcs4(&character, 1)
                                                               : QStringLiteral("_");
    }
    return name;
}

} // namespace

WholeSetWorkflow::WholeSetWorkflow(TaskRunner& tasks, ProjectSession& project, ExportWorkflow& exports,
                                   QObject* parent)
    : QObject(parent), tasks_(tasks), project_(project), exports_(exports),
      writer_([](const fs::path& projectURL, const fs::path& destination, const KarmaWaveformPolicy& policy,
                 bool singleBank) {
          // The exporter writes into the folder the delivery passes in, not straight to
          // `destination`. The inner callback captures by reference, so it must be called before
          // the delivery's write returns.
          InstrumentDelivery::write(projectURL, destination, [&](const fs::path& folder) {
              if (singleBank) {
                  WholeSetExporter::writeSamplingMode(projectURL, folder, policy);
              } else {
                  WholeSetExporter::write(projectURL, folder, policy);
              }
          });
      }) {}

void WholeSetWorkflow::setMergeText(MergeTargetText field, const QString& text) {
    // The field's enum value is the index into the texts, so the enumerators must keep the order
    // in which restoreMergeTargetFields fills them: programs, combis, wave sequences, drum kits.
    QString& stored = texts_[static_cast<std::size_t>(field)];
    // An unchanged text emits nothing, so a view that writes its text back on the signal does not
    // start a loop.
    if (stored == text) {
        return;
    }
    stored = text;
    Q_EMIT mergeTextsChanged();
}

std::size_t WholeSetWorkflow::releasedCount() const {
    const std::optional<KronosProject>& project = project_.project();
    // Counts what the project has stored, not what is typed in the fields and still unsaved.
    return project ? WholeSetMergeSettings::released(*project).size() : 0;
}

void WholeSetWorkflow::restoreMergeTargetFields() {
    const std::optional<KronosProject>& project = project_.project();
    if (!project) {
        return;
    }
    const std::vector<PCGObjectAddress> released = WholeSetMergeSettings::released(*project);
    // Replaces all four texts together, including typing that was not saved, and emits one signal
    // for them, even when nothing differs.
    texts_ = {releaseText(released, PCGObjectKind::program), releaseText(released, PCGObjectKind::combi),
              secondaryReleaseText(*project, PCGSecondaryKind::waveSequence),
              secondaryReleaseText(*project, PCGSecondaryKind::drumKit)};
    Q_EMIT mergeTextsChanged();
}

void WholeSetWorkflow::saveMergeTargetFields() {
    // Cleared ahead of the early return, so an old failure mark goes away even if no save starts.
    exports_.setWholeSetExportFailed(false);
    if (tasks_.loading() || !project_.projectURL() || !project_.project()) {
        return;
    }
    // The texts are copied out here because the task runs on another thread and must not read the
    // members.
    const std::string programs = mergeText(MergeTargetText::programs).toStdString();
    const std::string combis = mergeText(MergeTargetText::combis).toStdString();
    const std::string waves = mergeText(MergeTargetText::waveSequences).toStdString();
    const std::string drums = mergeText(MergeTargetText::drumKits).toStdString();
    // Parsing is quick, but the save reads the whole base set to check the places: off the interface
    // thread, through the project's commit (read back afterwards; a failed read-back still counts).
    project_.commit<bool>(
        kReleaseSaveKey, TaskRunner::Cancellation::runsToEnd,
        [programs, combis, waves, drums, projectURL = *project_.projectURL(), expected = *project_.project()] {
            // With both fields blank the parser is skipped and an empty list is saved, which is
            // how the object releases are cleared. As soon as one field is filled, both are parsed
            // together, the blank one included.
            std::vector<PCGObjectAddress> released;
            if (!blankRelease(programs) || !blankRelease(combis)) {
                released = TargetAllowlist::parse(programs, combis);
            }
            std::vector<PCGSecondaryAddress> secondary =
                SecondaryTargetAllowlist::resources(waves, PCGSecondaryKind::waveSequence);
            const std::vector<PCGSecondaryAddress> kits =
                SecondaryTargetAllowlist::resources(drums, PCGSecondaryKind::drumKit);
            // Both kinds go into one list, wave sequences first; each address carries its own
            // kind, by which secondaryReleaseText separates them again.
            secondary.insert(secondary.end(), kits.begin(), kits.end());
            WholeSetMergeSettings::save(released, secondary, projectURL, expected);
            // Failures leave the task as exceptions, so the value merely marks that the end was
            // reached.
            return true;
        },
        [this](const TaskOutcome<bool>& outcome) {
            // An outcome without an error is worded as a cancellation, with the text of a
            // Cancelled made for the purpose.
            exports_.setWholeSetExportMessage(outcome.error ? describe(outcome.error)
                                                            : QString::fromUtf8(Cancelled().what()));
        },
        [this](const bool&) {
            exports_.setWholeSetExportMessage(releasesSaved());
            return releasesSaved();
        });
}

QString WholeSetWorkflow::proposedSetName(const std::optional<fs::path>& basePCG) {
    // stem() drops just the last extension: "Live.v2.PCG" gives "Live.v2" and, with German as the
    // language, "Live.v2 - Bearbeitet" before the character rule is applied. Without a base file
    // the name starts with "Kronos".
    const QString stem = basePCG ? QString::fromStdString(basePCG->stem().string()) : QStringLiteral("Kronos");
    // The addition is a word of the interface language; the set-name rule holds the whole name to the
    // characters a set name may hold.
    return setNameCharacters(stem + QStringLiteral(" - ") +
                             QString::fromStdString(AppLocalization::text("Bearbeitet", AppLocalization::currentLanguage())));
}

QString WholeSetWorkflow::proposedNewSetName(const KronosProject& project) {
    // Takes the first set list that has slots; one without slots is passed over even if it is
    // named. With an empty "A" before a filled "B" the proposal is "B".
    const auto named = std::find_if(project.draftSetlists.begin(), project.draftSetlists.end(),
                                    [](const DraftSetlist& setlist) { return !setlist.slots.empty(); });
    return setNameCharacters(named != project.draftSetlists.end()
                                 ? QString::fromStdString(named->name)
                                 : QString::fromStdString(interfaceSetlistName("Neues Set")));
}

void WholeSetWorkflow::saveWholeWorkingSet() {
    // Tested before anything else, so the user is told about open decisions even while other work
    // runs.
    if (exports_.hasPendingDecisions()) {
        exports_.setIssueActionError(
            QStringLiteral("Die Auswahl ist vorgemerkt. Bearbeite zuerst die übrigen Aufgaben und "
                           "klicke anschließend unten auf „Anwenden und erneut prüfen“."));
        return;
    }
    // The chooser may be unset; it is tested below together with the project and its path, and
    // then no panel opens.
    const PackageDestinationChooser& chooser = exports_.destinationChooser();
    if (tasks_.loading() || !project_.project() || !project_.projectURL() || !chooser) {
        return;
    }
    // What the panel opened with is saved, whatever changes while it is open or the writer runs.
    const fs::path projectURL = *project_.projectURL();
    const KronosProject project = *project_.project();
    const KarmaWaveformPolicy policy = exports_.exportKarmaWaveformPolicy();
    const bool singleBank = exports_.singleSamplingBank();
    PackageDestinationPanel panel;
    // Decides title and suggested name alike: a new set is named after its own set lists, an
    // edited one after the base file.
    const bool newSet = project_.targetIsNewSet();
    panel.title =
        newSet ? QStringLiteral("Neues Set speichern") : QStringLiteral("Vollständiges Zielset speichern");
    panel.suggestedName = newSet ? proposedNewSetName(project) : proposedSetName(project_.fullSetBasePCG());
    panel.nameLabel = QStringLiteral("Setname:");
    // The chooser may answer after this object is gone; the guarded pointer is null then and the
    // answer is ignored. An answer without a destination starts nothing either.
    QPointer<WholeSetWorkflow> self(this);
    chooser(panel, [self, projectURL, project, policy, singleBank](std::optional<fs::path> destination) {
        if (self && destination) {
            self->writeWholeSet(*destination, projectURL, project, policy, singleBank);
        }
    });
}

void WholeSetWorkflow::writeWholeSet(const fs::path& destination, const fs::path& projectURL,
                                     const KronosProject& project, const KarmaWaveformPolicy& policy,
                                     bool singleBank) {
    // Message and failure mark of the previous run are cleared before the task starts, so they
    // cannot be taken for its result.
    exports_.setWholeSetExportMessage(std::nullopt);
    exports_.setWholeSetExportFailed(false);
    tasks_.run<bool>(
        kWholeSetSaveKey, TaskRunner::Cancellation::runsToEnd,
        [writer = writer_, destination, projectURL, policy, singleBank] {
            writer(projectURL, destination, policy, singleBank);
            return true;
        },
        [this, destination, projectURL, project](const TaskOutcome<bool>& outcome) {
            // A missing value covers both an error and a cancellation; either one sets the failure
            // mark and ends here, so the destination is not recorded as written.
            if (!outcome.value) {
                exports_.setWholeSetExportFailed(true);
                exports_.setWholeSetExportMessage(
                    QStringLiteral("Nicht gespeichert: %1")
                        .arg(outcome.error ? describe(outcome.error) : QString::fromUtf8(Cancelled().what())));
                return;
            }
            exports_.setWholeSetExportMessage(
                QStringLiteral("Vollständiger Bestand gespeichert und zurückgelesen: %1")
                    .arg(QString::fromStdString(destination.string())));
            // Passes on the project and path captured before the panel opened, not what the
            // session holds by now, so later edits are not counted as part of this set.
            Q_EMIT exports_.setWritten(destination, project, projectURL);
        });
}

} // namespace tessaro::app
