#pragma once

#include "Document/KronosProject.h"
#include "PCG/PCGProgramReader.h"
#include "SampleBanks/ProgramMultisampleResolver.h"
#include "Tessaro/Export/ExportWorkflow.h"
#include "Tessaro/Samples/SampleController.h"
#include "Tessaro/Session/ProjectSession.h"
#include "Tessaro/Session/TaskRunner.h"
#include "Tessaro/Workspace/SoundDetails.h"

#include <QObject>
#include <QString>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace tessaro::app {

// Finds the local multisample a program zone plays; ProgramMultisampleResolver::resolve unless a test
// gives its own. Runs off the interface thread.
using MultisampleResolver = std::function<ResolvedProgramMultisample(
    const PCGZoneReference& zone, const std::filesystem::path& sourcePCG,
    const std::vector<std::filesystem::path>& candidates)>;

// The zones of a program that play samples, after its stored sound edit, or the German note that stands
// in their place.
struct ProgramReferences {
    std::vector<PCGZoneReference> references; // in the reader's order: first oscillator, then second
    std::optional<QString> issue;

    bool operator==(const ProgramReferences&) const = default;
};

// The sample links of the program on the detail page: which of its zones play a multisample, why a zone
// cannot be heard here, and the resolution of one zone at a time into its local multisample, which is
// then opened in the multisample sheet or auditioned. A zone's resolution runs as quiet background work
// (the window stays usable); its error stays under its row until that row is resolved again. The row
// state starts afresh for every other sound and every new allocation revision (the window renews it with
// each change of the working project). Interface thread only.
class ProgramSampleLinks : public QObject {
    Q_OBJECT

public:
    ProgramSampleLinks(TaskRunner& tasks, SoundDetails& details, ProjectSession& project, ExportWorkflow& exports,
                       SampleController& samples, MultisampleResolver resolver = {}, QObject* parent = nullptr);
    ~ProgramSampleLinks() override;

    // The zones of `detail` to list: none with "EXi-Program · keine HD-1-Multisample-Zonen." for a sound
    // that is no HD-1 program; none and no note for an HD-1 program whose record could not be read. The
    // record gets the project's stored sound edit for a sound of a project source; an edit that cannot be
    // applied, and a record the zone reader refuses, give the error's sentence. Oscillator mode 0 keeps
    // the used zones of the first oscillator, mode 1 those of both; modes 2 and 5 (drum kits) and every
    // other mode give their note.
    static ProgramReferences effectiveProgramReferences(const SoundDetail& detail, const KronosProject* project);
    // The PCG files of the project's sources that know theirs, in the project's order; none without one.
    static std::vector<std::filesystem::path> candidates(const KronosProject* project);
    // Why a zone cannot be resolved here (German), none when it may be: a zone that is no direct
    // multisample, an unreadable bank id, the ROM and EXs libraries.
    static std::optional<QString> availability(const PCGZoneReference& zone);
    // "<oscillator>/<zone>", both from 0 as stored.
    static QString rowKey(const PCGZoneReference& zone);
    // "OSC 2 · Zone 5 · WaveSequence 37": oscillator and zone from 1, the number as stored.
    static QString linkLabel(const PCGZoneReference& zone);

    // The shown program's links; empty references and no issue while no program is shown.
    const ProgramReferences& references() const noexcept { return references_; }
    // Whether the shown sound is a program, whose page shows the links.
    bool showsProgram() const noexcept { return program_; }
    // The row key whose resolution runs, if one does.
    const std::optional<QString>& pending() const noexcept { return pending_; }
    // Per row key, the German sentence of its last failed resolution.
    const std::map<QString, QString>& issues() const noexcept { return issues_; }

    // Resolves `zone` of the shown program, cancelling a resolution still running: the multisample is
    // auditioned when `preview`, else opened. Ignored for a zone with an availability text.
    void resolve(const PCGZoneReference& zone, bool preview);

    // --- the opened multisample ---
    // Set while the multisample sheet is shown.
    const std::optional<ResolvedProgramMultisample>& openedMultisample() const noexcept { return opened_; }
    // Stops the audition, titles the preview with the multisample, expands its KMP in the source tree and
    // opens the sheet.
    void openMultisample(const ResolvedProgramMultisample& resolved);
    // Closes the sheet (however it was closed) and stops the audition.
    void closeMultisample();
    // Plays the multisample's previewable zones one after another, or says "Keine vorhandene lokale
    // Sampledatei vorhörbar." when there is none.
    void auditionMultisample(const ResolvedProgramMultisample& resolved);

Q_SIGNALS:
    // Emitted after the references, the pending row or the row errors changed; the view rebuilds.
    void changed();
    // Emitted after openedMultisample() changed; the page opens or closes the sheet.
    void openedChanged();

private:
    void refresh();

    TaskRunner& tasks_;
    SoundDetails& details_;
    ProjectSession& project_;
    ExportWorkflow& exports_;
    SampleController& samples_;
    MultisampleResolver resolver_;
    QString identity_;
    QString sound_;
    bool program_ = false;
    ProgramReferences references_;
    std::optional<QString> pending_;
    std::map<QString, QString> issues_;
    std::optional<ResolvedProgramMultisample> opened_;
};

} // namespace tessaro::app
