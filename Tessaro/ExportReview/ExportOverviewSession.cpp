/*
 * Reads the export overview through the task runner and holds the outcome as either a report or a
 * problem, with neither while a read runs. A new browser key, project file or KARMA waveform
 * policy drops the old outcome and starts another read. Each read carries a token, so only the
 * newest one can store its outcome.
 */
#include "Tessaro/ExportReview/ExportOverviewSession.h"

#include "Tessaro/Common/ErrorDescription.h"
#include "Tessaro/Common/SlotLabels.h"

#include <algorithm>

namespace tessaro::app {

namespace {

const QString kOverviewReadKey = QStringLiteral("exportOverview");

} // namespace

ExportOverviewSession::ExportOverviewSession(TaskRunner& tasks, ProjectSession& project, ExportWorkflow& exports,
                                             std::function<QString()> browserKey, Reader read, QObject* parent)
    : QObject(parent), tasks_(tasks), livingTasks_(&tasks), project_(project), exports_(exports),
      browserKey_(std::move(browserKey)),
      read_(read ? std::move(read) : Reader(&ExportOverview::read)) {
    connect(&project_, &ProjectSession::projectChanged, this, &ExportOverviewSession::reloadIfKeyChanged);
    // The signal is passed on even when the key is unchanged, because the panel's note also
    // depends on the pending decisions.
    connect(&exports_, &ExportWorkflow::changed, this, [this] {
        reloadIfKeyChanged();
        Q_EMIT changed();
    });
    key_ = reloadKey();
    reload();
}

ExportOverviewSession::~ExportOverviewSession() {
    if (request_ && livingTasks_) {
        livingTasks_->cancel(kOverviewReadKey);
    }
}

// A missing project file leaves its part empty: browser key "b" and policy "p" then give "b//p".
QString ExportOverviewSession::reloadKey() const {
    const std::optional<std::filesystem::path>& file = project_.projectURL();
    return browserKey_() + QLatin1Char('/') + (file ? QString::fromStdString(file->string()) : QString()) +
           QLatin1Char('/') + QString::fromUtf8(exports_.exportKarmaWaveformPolicy().rawValue());
}

void ExportOverviewSession::reloadIfKeyChanged() {
    QString key = reloadKey();
    if (key == key_) {
        return;
    }
    key_ = std::move(key);
    reload();
}

void ExportOverviewSession::reload() {
    if (request_ && livingTasks_) {
        livingTasks_->cancel(kOverviewReadKey);
        request_.reset();
    }
    // Clearing both puts the panel back to progress. It needs that step to rebuild, since two
    // reports in a row look like the same state to it.
    report_.reset();
    problem_.reset();
    const std::optional<KronosProject>& project = project_.project();
    if (!project) {
        Q_EMIT changed();
        return;
    }
    const UUID token = UUID::random();
    request_ = token;
    const KronosProject copy = *project;
    const KarmaWaveformPolicy policy = exports_.exportKarmaWaveformPolicy();
    // The task works on its own copies of reader, project and policy, so later edits do not reach
    // a running read.
    tasks_.runQuietly<ExportOverview>(
        kOverviewReadKey, [read = read_, copy, policy] { return read(copy, policy); },
        [this, token](TaskOutcome<ExportOverview> outcome) {
            // An outcome from a replaced request finds another token, or none, and is dropped.
            if (request_ != token) {
                return;
            }
            request_.reset();
            if (outcome.cancelled) {
                return;
            }
            if (outcome.value) {
                report_ = std::move(*outcome.value);
            } else {
                problem_ = describe(outcome.error);
            }
            Q_EMIT changed();
        });
    Q_EMIT changed();
}

QString ExportOverviewSession::addressText(const PCGObjectAddress& address) {
    return bankLabel(address.bankID, address.kind) +
           QStringLiteral(" %1").arg(address.index, 3, 10, QLatin1Char('0'));
}

// Empty without a source or project, for an unknown ID, or when the version has no location hint.
QString ExportOverviewSession::sourceFileName(const std::optional<UUID>& sourceID) const {
    const std::optional<KronosProject>& project = project_.project();
    if (!sourceID || !project) {
        return {};
    }
    const auto source = std::find_if(project->sources.begin(), project->sources.end(),
                                     [&sourceID](const SourceVersion& version) { return version.id == *sourceID; });
    if (source == project->sources.end() || !source->pcgLocationHint) {
        return {};
    }
    return QString::fromStdString(std::filesystem::path(*source->pcgLocationHint).filename().string());
}

} // namespace tessaro::app
