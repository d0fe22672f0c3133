/*
 * Turns the program shown in the sound details into links to the multisamples its zones refer to,
 * and opens or plays one of them on request. A change of the detail, the project or the allocation
 * revision leads to refresh(), which recomputes the references and drops results belonging to an
 * earlier state. resolve() takes one zone, looks up its multisample through the task runner and
 * passes the result either to the sample view or to the browser audition. Rows are tied to their
 * pending mark and error text by the key from rowKey(), and one task key covers the lookups of all
 * rows.
 */
#include "Tessaro/Samples/ProgramSampleLinks.h"

#include "Document/ProjectSoundEditor.h"
#include "PCG/PCGProgramMetadata.h"
#include "Samples/SampleBankIdentity.h"
#include "Tessaro/Common/ErrorDescription.h"

#include <algorithm>

namespace tessaro::app {

namespace fs = std::filesystem;

namespace {

const QString kLinkResolveKey = QStringLiteral("programSampleLink");

// Oscillator modes of a program record: one oscillator, two oscillators, and the two drum-kit modes.
constexpr int kSingleOscillator = 0;
constexpr int kDoubleOscillator = 1;
constexpr int kDrumKit = 2;
constexpr int kDoubleDrumKit = 5;
// The zone mode of a zone that plays a multisample directly.
constexpr int kMultisampleZone = 1;
constexpr int kWaveSequenceZone = 2;

} // namespace

// An empty `resolver` falls back to the core's own lookup. The other collaborators are kept by
// reference and must outlive this object.
ProgramSampleLinks::ProgramSampleLinks(TaskRunner& tasks, SoundDetails& details, ProjectSession& project,
                                       ExportWorkflow& exports, SampleController& samples,
                                       MultisampleResolver resolver, QObject* parent)
    : QObject(parent), tasks_(tasks), details_(details), project_(project), exports_(exports), samples_(samples),
      resolver_(resolver ? std::move(resolver) : MultisampleResolver(&ProgramMultisampleResolver::resolve)) {
    connect(&details_, &SoundDetails::detailChanged, this, &ProgramSampleLinks::refresh);
    connect(&project_, &ProjectSession::projectChanged, this, &ProgramSampleLinks::refresh);
    connect(&exports_, &ExportWorkflow::fieldChanged, this, [this](ExportField field) {
        if (field == ExportField::allocationRevision) {
            refresh();
        }
    });
    // Picks up a detail that was already set before the connections above existed.
    refresh();
}

// The completion handler of a running lookup captures `this`, so the lookup is cancelled before
// the members go away.
ProgramSampleLinks::~ProgramSampleLinks() {
    tasks_.cancel(kLinkResolveKey);
}

// Returns either zones or a sentence saying why there are none; an HD-1 program without a record
// yields neither. The project may be null, in which case the record is read without edits.
ProgramReferences ProgramSampleLinks::effectiveProgramReferences(const SoundDetail& detail,
                                                                 const KronosProject* project) {
    if (detail.entry.engine != PCGProgramEngine::hd1) {
        return {{}, QStringLiteral("EXi-Program · keine HD-1-Multisample-Zonen.")};
    }
    // An HD-1 program whose record could not be read is no EXi program: it simply lists nothing.
    if (!detail.originalRecord) {
        return {};
    }
    try {
        Bytes record = *detail.originalRecord;
        // Edits are stored per source, so they can only be applied when the detail names its
        // source. They go onto the copy, and the detail's original record stays as it was.
        if (detail.sourceID && project != nullptr) {
            record = ProjectSoundEditor::apply(project->soundEdits, *detail.sourceID, detail.entry.address,
                                               record, record);
        }
        // Read first: it refuses a record of the wrong size before the mode byte is looked at.
        std::vector<PCGZoneReference> zones = PCGProgramReader::zones(record);
        const int mode = PCGProgramMetadata{record, PCGProgramEngine::hd1}.oscillatorMode();
        if (mode == kDrumKit || mode == kDoubleDrumKit) {
            return {{}, QStringLiteral("Drumkit-Program · die Sampleauswahl erfolgt über das zugeordnete Drumkit.")};
        }
        // Modes 3 and 4, for example, end here: their zones were readable but are not offered as
        // links.
        if (mode != kSingleOscillator && mode != kDoubleOscillator) {
            return {{}, QStringLiteral("Dieser Oszillatormodus ist für direkte Multisample-Links noch nicht ausgewertet.")};
        }
        // Mode 0 zones are dropped, and with a single oscillator so is everything on the second
        // one. In oscillator mode 0, zones given as oscillator/mode 0/1, 0/0 and 1/1 leave only
        // 0/1; in oscillator mode 1, both 0/1 and 1/1 stay.
        std::erase_if(zones, [mode](const PCGZoneReference& zone) {
            return zone.mode == 0 || (mode == kSingleOscillator && zone.oscillator != 0);
        });
        return {std::move(zones), std::nullopt};
    } catch (const Cancelled&) {
        // Cancellation has to pass through; the handler below would otherwise show it to the user
        // as an error text.
        throw;
    } catch (...) {
        return {{}, describe(std::current_exception())};
    }
}

// Sources without a location hint are skipped. The rest keep the project's order, duplicates
// included, and are not checked for existence here.
std::vector<fs::path> ProgramSampleLinks::candidates(const KronosProject* project) {
    std::vector<fs::path> files;
    if (project == nullptr) {
        return files;
    }
    for (const SourceVersion& source : project->sources) {
        if (source.pcgLocationHint) {
            files.emplace_back(*source.pcgLocationHint);
        }
    }
    return files;
}

// No value means the zone can be resolved; otherwise the text tells why not. resolve() uses the
// same answer as its guard.
std::optional<QString> ProgramSampleLinks::availability(const PCGZoneReference& zone) {
    if (zone.mode != kMultisampleZone) {
        return QStringLiteral("WaveSequence-Verweis · keine direkte Sample-Vorschau");
    }
    // Held in an optional so that it can be built inside the try block and still be read after it.
    std::optional<SampleBankIdentity> identity;
    try {
        identity.emplace(zone.bankIdentityHex);
    } catch (const Error&) {
        return QStringLiteral("Bankkennung nicht auswertbar");
    }
    switch (identity->domain().kind) {
    case SampleBankIdentity::Domain::Kind::rom:
        return QStringLiteral("Interner ROM-Klang · Audiodaten nur im Kronos verfügbar");
    case SampleBankIdentity::Domain::Kind::exs:
        return QStringLiteral("EXs%1 · keine lokale Audiodatei in der PCG").arg(identity->domain().exsNumber);
    case SampleBankIdentity::Domain::Kind::samplingRAM:
    case SampleBankIdentity::Domain::Kind::user:
        break;
    }
    return std::nullopt;
}

// Uses the zero-based numbers, unlike linkLabel(): oscillator 0, zone 2 has the key "0/2".
QString ProgramSampleLinks::rowKey(const PCGZoneReference& zone) {
    return QStringLiteral("%1/%2").arg(zone.oscillator).arg(zone.zone);
}

QString ProgramSampleLinks::linkLabel(const PCGZoneReference& zone) {
    // Only a wave-sequence zone names a wave sequence; every other mode reads as a multisample.
    const QString label = zone.mode == kWaveSequenceZone ? QStringLiteral("OSC %1 · Zone %2 · WaveSequence %3")
                                                         : QStringLiteral("OSC %1 · Zone %2 · Multisample %3");
    // Oscillator and zone are counted from one for display, while the index is shown as stored:
    // oscillator 0, zone 2, index 17 reads "OSC 1 · Zone 3 · Multisample 17".
    return label.arg(zone.oscillator + 1).arg(zone.zone + 1).arg(zone.multisampleIndexCandidate);
}

void ProgramSampleLinks::refresh() {
    const std::optional<SoundDetail>& detail = details_.detail();
    const bool program = detail && detail->entry.address.kind == PCGObjectKind::program;
    const QString sound = program ? QString::fromStdString(detail->id()) : QString();
    // A new allocation revision changes the identity but not `sound`. The running lookup and the
    // old issues are then dropped, while an opened multisample and its playback stay.
    const QString identity =
        program ? sound + QLatin1Char('/') + QString::fromStdString(exports_.allocationRevision().toString())
                : QString();
    const std::optional<KronosProject>& project = project_.project();
    ProgramReferences references =
        program ? effectiveProgramReferences(*detail, project ? &*project : nullptr) : ProgramReferences{};
    const bool fresh = identity != identity_;
    // The references are compared as well, because an edit can alter the zones under an unchanged
    // identity. In that case the lists are updated without cancelling the lookup or clearing its
    // marks.
    if (!fresh && references == references_ && program == program_) {
        return;
    }
    if (fresh) {
        tasks_.cancel(kLinkResolveKey);
        pending_.reset();
        issues_.clear();
        // The links leave the screen with their program: what they started to play stops.
        if (program_ && sound != sound_) {
            samples_.stopBrowserAudition();
        }
        if (opened_ && sound != sound_) {
            opened_.reset();
            Q_EMIT openedChanged();
        }
    }
    // Stored only now, since the checks above compare against the previous program.
    identity_ = identity;
    sound_ = sound;
    program_ = program;
    references_ = std::move(references);
    Q_EMIT changed();
}

void ProgramSampleLinks::resolve(const PCGZoneReference& zone, bool preview) {
    const std::optional<SoundDetail>& detail = details_.detail();
    if (!program_ || !detail || availability(zone)) {
        return;
    }
    const QString key = rowKey(zone);
    pending_ = key;
    issues_.erase(key);
    Q_EMIT changed();
    const std::optional<KronosProject>& project = project_.project();
    // The work gets copies of the resolver, zone and paths, so it never reads the session while
    // that changes. The candidate list is built here, before the task starts.
    tasks_.runQuietly<ResolvedProgramMultisample>(
        kLinkResolveKey,
        [resolver = resolver_, zone, source = detail->url, files = candidates(project ? &*project : nullptr)] {
            return resolver(zone, source, files);
        },
        [this, key, preview](TaskOutcome<ResolvedProgramMultisample> outcome) {
            // `pending_` is left alone, as it may already have been reset or belong to a newer
            // request.
            if (outcome.cancelled) {
                return;
            }
            pending_.reset();
            if (outcome.error) {
                issues_[key] = describe(outcome.error);
                Q_EMIT changed();
                return;
            }
            Q_EMIT changed();
            if (preview) {
                auditionMultisample(*outcome.value);
            } else {
                openMultisample(*outcome.value);
            }
        });
}

void ProgramSampleLinks::openMultisample(const ResolvedProgramMultisample& resolved) {
    samples_.stopBrowserAudition();
    samples_.setSampleName(QString::fromStdString(resolved.multisample.name));
    samples_.setExpanded(false, resolved.multisample.fileURL.string(), true);
    opened_ = resolved;
    Q_EMIT openedChanged();
}

// Playback is stopped even when nothing is opened, because a row's preview plays without opening
// its multisample.
void ProgramSampleLinks::closeMultisample() {
    if (opened_) {
        opened_.reset();
        Q_EMIT openedChanged();
    }
    samples_.stopBrowserAudition();
}

void ProgramSampleLinks::auditionMultisample(const ResolvedProgramMultisample& resolved) {
    const std::vector<SampleBrowserZone>& zones = resolved.multisample.zones;
    // An empty zone list also ends here. One playable zone is enough to start, and the full list
    // is then handed on.
    if (std::none_of(zones.begin(), zones.end(), [](const SampleBrowserZone& zone) { return zone.canPreview(); })) {
        samples_.setSamplePlaybackState(QStringLiteral("Keine vorhandene lokale Sampledatei vorhörbar."));
        return;
    }
    samples_.startBrowserAudition(zones, QString::fromStdString(resolved.multisample.name));
}

} // namespace tessaro::app
