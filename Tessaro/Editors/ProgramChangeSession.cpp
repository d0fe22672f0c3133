/*
 * Turns the current choice of program, effect options and project into a preview made in the
 * background, and hands that preview to the apply action. Changes of the choice pass through
 * prepareIfChanged(), which compares key() with the last prepared key; a difference leads to
 * schedule(), a short pause, launch() and finally changed(). The program list runs beside this
 * under its own task key and is narrowed by the query without touching the preview. The free
 * functions compute the effect section, the slot selection and the list from their arguments
 * alone, so they need no session.
 */
#include "Tessaro/Editors/ProgramChangeSession.h"

#include "Document/LibraryPhysicalAddress.h"
#include "Document/ProjectSoundName.h"
#include "Support/Cancellation.h"
#include "Support/Text.h"
#include "Target/TargetUsageAddress.h"
#include "Tessaro/Common/ErrorDescription.h"

#include <QPointer>
#include <algorithm>
#include <utility>

namespace tessaro::app {

namespace {

// The name the catalogue gives an empty insert-effect slot.
constexpr std::string_view kPreviewNoEffect = "No Effect";

// Slot ids count from 0 and the display from 1: slot 6 reads "IFX 7".
QString previewSlotText(int slot) {
    return QStringLiteral("IFX %1").arg(slot + 1);
}

QString previewFlagText(bool flag) {
    return flag ? QStringLiteral("true") : QStringLiteral("false");
}

// The exact name decides, not an effect number, so kPreviewNoEffect has to match the catalogue's
// spelling.
bool isChainLink(const IFXSlotUsage& slot) {
    return slot.name == kPreviewNoEffect;
}

} // namespace

ProgramEffectView programEffectView(const ProgramChangePreview& preview,
                                    const std::optional<std::set<int>>& selectedIFX) {
    ProgramEffectView view;
    if (preview.usage) {
        // A slot counts as free when nobody uses it and it is already empty; an unused slot that
        // still holds an effect counts as freeable below.
        const auto free = std::ranges::count_if(
            preview.usage->slots, [](const IFXSlotUsage& slot) { return !slot.used() && isChainLink(slot); });
        // Relies on available() including the free slots: 3 available with 1 free gives 2
        // freeable. The cast keeps the subtraction signed, like the result of count_if.
        const auto freeable = static_cast<std::ptrdiff_t>(preview.usage->available().size()) - free;
        view.summary = QStringLiteral("%1 Plätze benötigt · %2 frei · %3 aufräumbar")
                           .arg(preview.required)
                           .arg(free)
                           .arg(freeable);
        for (const IFXSlotUsage& slot : preview.usage->slots) {
            ProgramEffectUsageEntry entry;
            // Both texts go into one arg() call, which replaces in a single pass; with chained
            // calls an effect name containing "%2" would be taken for a marker.
            entry.title =
                QStringLiteral("%1 · %2").arg(previewSlotText(slot.id), QString::fromStdString(slot.name));
            for (const std::string& reason : slot.reasons) {
                entry.reasons.push_back(QString::fromStdString(reason));
            }
            entry.used = slot.used();
            view.usage.push_back(std::move(entry));
        }
    }
    QStringList chain;
    for (const IFXSlotUsage& slot : preview.sourceChain) {
        chain.push_back(previewSlotText(slot.id));
        ProgramEffectChainRow row;
        row.slot = slot.id;
        row.link = isChainLink(slot);
        if (!row.link) {
            row.text = QStringLiteral("%1 · %2").arg(previewSlotText(slot.id), QString::fromStdString(slot.name));
        }
        // No selection turns every switch on, while an empty one turns them all off. With {0, 2},
        // slot 0 is on and slot 1 is off.
        row.on = !row.link && (!selectedIFX || selectedIFX->contains(slot.id));
        const auto placement =
            std::ranges::find(preview.placements, slot.id, &ProgramEffectPlacement::sourceSlot);
        if (placement != preview.placements.end()) {
            row.targetText = QStringLiteral("→ %1").arg(previewSlotText(placement->targetSlot));
        }
        view.chain.push_back(std::move(row));
    }
    view.chainText = chain.join(QStringLiteral(" → "));
    if (!preview.cleanup.empty()) {
        QStringList slots;
        for (const int slot : preview.cleanup) {
            slots.push_back(previewSlotText(slot));
        }
        view.cleanup = QStringLiteral("Zum Freigeben auf No Effect setzen: %1. Neu belegte Plätze erhalten "
                                      "anschließend den gewählten Effekt.")
                           .arg(slots.join(QStringLiteral(", ")));
    }
    for (const std::string& text : preview.sharedEffects) {
        view.shared.push_back(QString::fromStdString(text));
    }
    return view;
}

// With a chain of slots 0, 1 and 2, where 1 holds "No Effect", and no selection yet, switching 2
// off goes from {0, 1, 2} to {0, 2} and then to {0}.
std::set<int> switchedIFX(const std::vector<IFXSlotUsage>& chain,
                          const std::optional<std::set<int>>& selectedIFX, int slot, bool on) {
    std::set<int> selection;
    // "None" has to be spelled out as slots first, since a single slot cannot be taken out of it.
    if (selectedIFX) {
        selection = *selectedIFX;
    } else {
        for (const IFXSlotUsage& link : chain) {
            selection.insert(link.id);
        }
    }
    for (const IFXSlotUsage& link : chain) {
        if (isChainLink(link)) {
            selection.erase(link.id);
        }
    }
    if (on) {
        selection.insert(slot);
    } else {
        selection.erase(slot);
    }
    return selection;
}

// The keys carry the context's id, so sessions of different contexts do not cancel each other's
// runs in a shared runner. They and selected_ read context_, not the moved-from parameter, which
// needs context_ declared before them. No work begins until start().
ProgramChangeSession::ProgramChangeSession(ProgramChangeContext context,
                                           std::shared_ptr<const KronosProject> project, TaskRunner& tasks,
                                           RefreshClock& clock, Apply apply,
                                           std::string locale, Prepare prepare, QObject* parent)
    : QObject(parent), context_(std::move(context)), project_(std::move(project)), tasks_(tasks),
      clock_(clock), apply_(std::move(apply)), locale_(std::move(locale)), prepare_(std::move(prepare)),
      runKey_(QStringLiteral("programChangePreview/%1").arg(QString::fromStdString(context_.id.toString()))),
      listKey_(QStringLiteral("programChangeList/%1").arg(QString::fromStdString(context_.id.toString()))),
      selected_(context_.initial) {}

// The pending wait and both result callbacks hold a bare this, so they are given up here, before
// the members are destroyed.
ProgramChangeSession::~ProgramChangeSession() {
    wait_.reset();
    tasks_.cancel(runKey_);
    tasks_.cancel(listKey_);
}

// An empty selection yields an empty last part, distinct from "all", so switching off the last
// slot still counts as a new choice. {0, 2} yields "0,2".
QString ProgramChangeSession::key() const {
    QString selection = QStringLiteral("all");
    if (options_.selectedIFX) {
        QStringList slots;
        for (const int slot : *options_.selectedIFX) {
            slots.push_back(QString::number(slot));
        }
        selection = slots.join(QLatin1Char(','));
    }
    const QString program =
        QStringLiteral("%1:%2:%3")
            .arg(selected_.kind == PCGObjectKind::combi ? QStringLiteral("combi") : QStringLiteral("program"))
            .arg(selected_.bankID)
            .arg(selected_.index);
    return QStringList{QString::fromStdString(revision_.toString()),
                       program,
                       previewFlagText(options_.copyEffects),
                       previewFlagText(options_.copyMFX),
                       previewFlagText(options_.copyTFX),
                       selection}
        .join(QLatin1Char('/'));
}

ProgramChangeList programChangeList(const ProgramChangeContext& context, const KronosProject& project,
                                    const std::string& locale) {
    // Removals matter for the whole-set base alone; programs of another source are all listed.
    const bool base = project.fullSetBaseSourceID == context.sourceID;
    ProgramChangeList list;
    list.rows.reserve(context.programs.size());
    list.searchTexts.reserve(context.programs.size());
    for (const PCGCatalogEntry& entry : context.programs) {
        // Checked per entry, so a cancelled build stops partway through a long list.
        throwIfCancelled();
        // A program removed from the whole-set base is offered only where the library puts another sound
        // in its slot.
        if (base &&
            std::ranges::find(project.removedPrograms, entry.address) != project.removedPrograms.end() &&
            !isLibraryAlias(project, context.sourceID, entry.address)) {
            continue;
        }
        const std::string name = ProjectSoundName::name(context.sourceID, entry.address, &project, entry.name);
        const std::string label = TargetUsageAddress::primary(entry.address).label();
        // Both vectors grow together, after the skip above, because filterPrograms() pairs them by
        // index. "Piano" with "Program U-A 005" is searched as "piano program u-a 005".
        list.searchTexts.push_back(lowercased(name + " " + label, locale));
        list.rows.push_back({entry.address, QString::fromStdString(name), QString::fromStdString(label)});
    }
    return list;
}

void ProgramChangeSession::loadPrograms() {
    programsLoading_ = true;
    tasks_.runQuietly<ProgramChangeList>(
        listKey_,
        [context = context_, project = project_, locale = locale_] {
            return programChangeList(context, *project, locale);
        },
        [this](TaskOutcome<ProgramChangeList> outcome) {
            if (outcome.cancelled) {
                return;
            }
            programsLoading_ = false;
            if (outcome.value) {
                list_ = std::move(*outcome.value);
                // Applies the query as it stands now, including text typed while the list was
                // being built.
                filterPrograms();
            } else {
                error_ = describe(outcome.error);
            }
            Q_EMIT changed();
        });
    Q_EMIT changed();
}

void ProgramChangeSession::filterPrograms() {
    // The query is used as typed: not trimmed, and a blank is a character like any other.
    const std::string query = lowercased(query_.toStdString(), locale_);
    shownPrograms_.clear();
    for (std::size_t row = 0; row < list_.rows.size(); ++row) {
        // An empty query is found at position 0 of any text, so it shows all rows.
        if (list_.searchTexts[row].find(query) != std::string::npos) {
            shownPrograms_.push_back(list_.rows[row]);
        }
    }
}

std::optional<ProgramEffectView> ProgramChangeSession::effectView() const {
    if (!preview_) {
        return std::nullopt;
    }
    // The two belong together: a changed selection changes key(), which drops the old preview.
    return programEffectView(*preview_, options_.selectedIFX);
}

bool ProgramChangeSession::canApply() const {
    return preview_ && preview_->canApply() && !preparing_ && !saving_;
}

void ProgramChangeSession::start() {
    loadPrograms();
    // Forgetting the last key forces a preparation even when the choice is the same as before.
    preparedKey_.clear();
    prepareIfChanged();
}

void ProgramChangeSession::select(const PCGObjectAddress& program) {
    selected_ = program;
    // The slot ids refer to the previous program's chain. They are reset before the key is
    // compared, so one preparation covers both changes.
    options_.selectedIFX.reset();
    prepareIfChanged();
    Q_EMIT changed();
}

void ProgramChangeSession::setQuery(const QString& query) {
    if (query == query_) {
        return;
    }
    query_ = query;
    filterPrograms();
    Q_EMIT changed();
}

void ProgramChangeSession::setCopyEffects(bool copy) {
    setFlag(&ProgramChangeOptions::copyEffects, copy);
}

void ProgramChangeSession::setCopyMFX(bool copy) {
    setFlag(&ProgramChangeOptions::copyMFX, copy);
}

void ProgramChangeSession::setCopyTFX(bool copy) {
    setFlag(&ProgramChangeOptions::copyTFX, copy);
}

void ProgramChangeSession::setFlag(bool ProgramChangeOptions::*flag, bool on) {
    ProgramChangeOptions options = options_;
    options.*flag = on;
    setOptions(std::move(options));
}

void ProgramChangeSession::switchIFX(int slot, bool on) {
    // The chain comes from the preview, so a switch is ignored while a preparation is pending or
    // after it failed.
    if (!preview_) {
        return;
    }
    ProgramChangeOptions options = options_;
    options.selectedIFX = switchedIFX(preview_->sourceChain, options_.selectedIFX, slot, on);
    setOptions(std::move(options));
}

void ProgramChangeSession::keepCombiEffects() {
    setOptions({});
}

void ProgramChangeSession::setOptions(ProgramChangeOptions options) {
    options_ = std::move(options);
    prepareIfChanged();
    Q_EMIT changed();
}

void ProgramChangeSession::setProject(std::shared_ptr<const KronosProject> project) {
    // The pointer comparison spares the deep one for the same object; both projects must be
    // non-null.
    if (project == project_ || *project == *project_) {
        return;
    }
    project_ = std::move(project);
    // The key holds the revision instead of the project's content, so without a new one
    // prepareIfChanged() would see no difference and keep the old preview.
    revision_ = UUID::random();
    // Names follow the project; the list on screen stays until the new one is there.
    loadPrograms();
    prepareIfChanged();
    Q_EMIT changed();
}

void ProgramChangeSession::prepareIfChanged() {
    const QString current = key();
    if (current == preparedKey_) {
        return;
    }
    // Recorded when the preparation is scheduled, not when it succeeds: after a failure the same
    // choice is not tried again until the key changes or start() clears it.
    preparedKey_ = current;
    schedule();
}

void ProgramChangeSession::schedule() {
    // The older choice's run is no longer wanted: its result would show a preview of another choice.
    tasks_.cancel(runKey_);
    preview_.reset();
    error_.reset();
    preparing_ = true;
    // Replacing the wait restarts the pause: choices at 0, 100 and 200 ms lead to one launch at
    // about 350 ms.
    wait_ = clock_.after(kPreparationPause, [this] { launch(); });
    Q_EMIT changed();
}

void ProgramChangeSession::launch() {
    wait_.reset();
    // A quiet run: the window stays usable meanwhile and nothing waits for the preview.
    tasks_.runQuietly<ProgramChangePreview>(
        runKey_,
        [prepare = prepare_, project = project_, source = context_.sourceID, combi = context_.combi,
         timbre = context_.timbre, program = selected_,
         options = options_] { return prepare(*project, source, combi, timbre, program, options); },
        [this](TaskOutcome<ProgramChangePreview> outcome) {
            // A dropped run must not clear preparing_, which by then may belong to the newer
            // choice.
            if (outcome.cancelled) {
                return;
            }
            preparing_ = false;
            if (outcome.value) {
                preview_ = std::move(*outcome.value);
            } else {
                error_ = describe(outcome.error);
            }
            Q_EMIT changed();
        });
}

void ProgramChangeSession::apply() {
    if (!canApply() || !apply_) {
        return;
    }
    saving_ = true;
    error_.reset();
    Q_EMIT changed();
    // The result may arrive after the dialog is gone, hence the guarded pointer instead of this.
    apply_(*preview_, [session = QPointer(this)](std::optional<QString> failure) {
        if (!session) {
            return;
        }
        session->saving_ = false;
        // Success carries no text, so this also clears the error, and the test below reads it to
        // decide whether to finish. changed() goes out first, so the view sees saving ended before
        // finished().
        session->error_ = std::move(failure);
        Q_EMIT session->changed();
        if (!session->error_) {
            Q_EMIT session->finished();
        }
    });
}

} // namespace tessaro::app
