#pragma once

// The controllers' headers come first: they bring Qt's headers, without which Qt's moc cannot read the
// standard headers that the core's headers include.
#include "Tessaro/Controllers/ExportWorkflow.h"
#include "Tessaro/Controllers/ProjectSession.h"
#include "Tessaro/Controllers/TaskRunner.h"

#include "Export/KarmaWaveformPolicy.h"

#include <QObject>
#include <QString>
#include <array>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>

namespace tessaro::app {

// The four release texts of a whole-set base, one per kind of object, in the notation of the released
// slots ("U-FF:100-127"). Wave sequences and drum kits name secondary user bank n with the label of
// program user bank n ("U-A" bank 1 … "U-GG" bank 14).
enum class MergeTargetText { programs, combis, waveSequences, drumKits };
inline constexpr std::array kMergeTargetTexts = {MergeTargetText::programs, MergeTargetText::combis,
                                                 MergeTargetText::waveSequences, MergeTargetText::drumKits};

// Writes the complete set of the project at `projectURL` into the new folder `destination`: delivered to
// the instrument folder, read back and checked, with `policy` for new sounds and, when `singleBank`, one
// shared sampling bank. Runs on the pool; throws what the delivery and the writer throw.
using WholeSetWriter = std::function<void(const std::filesystem::path& projectURL,
                                          const std::filesystem::path& destination,
                                          const KarmaWaveformPolicy& policy, bool singleBank)>;

// Saving a working project built on a whole existing set: the release texts of the places new sounds may
// take, and "Set speichern unter …", which writes the whole working set as a new set folder. Both report
// in the export workflow's wholeSetExportMessage and wholeSetExportFailed, which the whole-set sheet
// shows, never in the status line. Interface thread only.
class WholeSetWorkflow : public QObject {
    Q_OBJECT

public:
    WholeSetWorkflow(TaskRunner& tasks, ProjectSession& project, ExportWorkflow& exports,
                     QObject* parent = nullptr);

    // The release texts as typed; typing stores nothing in the project.
    const QString& mergeText(MergeTargetText field) const { return texts_[static_cast<std::size_t>(field)]; }
    void setMergeText(MergeTargetText field, const QString& text);
    // The released programs and combis of the project (wave sequences and drum kits not counted); 0
    // without a project.
    std::size_t releasedCount() const;

    // Fills the four texts from the project, replacing what was typed: the released programs and
    // combis, and the stored wave sequences and drum kits of its export settings. Nothing without a
    // project.
    void restoreMergeTargetFields();
    // "Freigaben übernehmen": clears the failure flag, then reads the four texts (programs and combis only
    // when not both blank) and stores them against the project shown, off the interface thread; the
    // project is read back and shown. "Freigaben gespeichert. Die Zuordnung wird automatisch
    // aktualisiert." or the first error's sentence as the plain result line; the texts stay as typed
    // either way. Nothing without a project file or while work runs.
    void saveMergeTargetFields();

    // "Set speichern unter …": refused while decisions are staged (the reason in issueActionError); nothing
    // while work runs or without a project, its file or a save panel. Otherwise the panel "Vollständiges
    // Zielset speichern" proposes a name (proposedSetName), for a new set the panel "Neues Set speichern"
    // (proposedNewSetName); the project, its file, the KARMA policy and
    // the sampling-bank choice of this moment are what is saved. The writer runs to its end off the
    // interface thread with the window busy; "Vollständiger Bestand gespeichert und zurückgelesen: " and
    // the folder, then the export workflow's setWritten (the clean-up offer), or the failure flag and
    // "Nicht gespeichert: " and why.
    void saveWholeWorkingSet();
    // The stem of `basePCG` (else "Kronos") followed by " - Bearbeitet" in the interface language, each
    // character the set name does not allow (anything but A–Z, a–z, 0–9, blank, "-" and "_") replaced by "_".
    static QString proposedSetName(const std::optional<std::filesystem::path>& basePCG);
    // For a new set (ProjectSession::targetIsNewSet), which has no file of the user's to name it: the name
    // of its first set list that holds slots, else "Neues Set", with the same characters replaced.
    static QString proposedNewSetName(const KronosProject& project);

    // For tests: the writer the save runs; the core's delivery and whole-set writers by default.
    void setWriter(WholeSetWriter writer) { writer_ = std::move(writer); }

Q_SIGNALS:
    // Emitted after a release text changed; the sheet's fields follow.
    void mergeTextsChanged();

private:
    void writeWholeSet(const std::filesystem::path& destination, const std::filesystem::path& projectURL,
                       const KronosProject& project, const KarmaWaveformPolicy& policy, bool singleBank);

    TaskRunner& tasks_;
    ProjectSession& project_;
    ExportWorkflow& exports_;
    WholeSetWriter writer_;
    std::array<QString, kMergeTargetTexts.size()> texts_{};
};

} // namespace tessaro::app
