/*
 * Holds the state of the sound review: the inventory of cases, the settings being edited and the
 * settings last saved. load() reads the inventory through the task runner and applyInventory
 * matches it with the settings; edits then go through changeSettings, and pressPrimary sends them
 * to the host. The lists and the open count are judged by the saved settings, so a case does not
 * vanish while its choice is still being edited. Views follow the changed signal, and
 * closeRequested asks for the review to be closed.
 */
#include "Tessaro/Export/ExportReviewSession.h"

#include "Review/ExportReviewDecisions.h"
#include "Review/ExportTaskProgress.h"
#include "Tessaro/Common/ErrorDescription.h"

#include <QPointer>
#include <algorithm>

namespace tessaro::app {

namespace {

const QString kReadKey = QStringLiteral("exportReviewInventory");

// all_of is true for an empty range, so a case without slots is excluded first; otherwise it would
// count as resolved.
bool allSlotsOmitted(const ToneReviewCase& toneCase, const ExportReviewSettings& settings) {
    return !toneCase.links.empty() &&
           std::all_of(toneCase.links.begin(), toneCase.links.end(), [&settings](const ReviewSlotLink& link) {
               return std::find(settings.omittedSlots.begin(), settings.omittedSlots.end(), link.id) !=
                      settings.omittedSlots.end();
           });
}

bool contains(const std::vector<UUID>& slots, const UUID& slot) {
    return std::find(slots.begin(), slots.end(), slot) != slots.end();
}

} // namespace

// With a case to focus on, the list starts unfiltered, because that case may be resolved and would
// be hidden by the filter. Without a reader passed in, ExportReviewInventory::read is used.
ExportReviewSession::ExportReviewSession(TaskRunner& tasks, ExportReviewStart start, ExportReviewHost host,
                                         InventoryReader read, QObject* parent)
    : QObject(parent), tasks_(tasks), host_(std::move(host)),
      read_(read ? std::move(read) : InventoryReader(&ExportReviewInventory::read)),
      project_(std::move(start.project)), focusID_(std::move(start.focusID)),
      inventory_(std::move(start.inventory)), settings_(std::move(start.settings)), savedSettings_(settings_),
      onlyOpen_(!focusID_), deferred_(start.deferred) {}

ExportReviewSession::~ExportReviewSession() {
    if (reading_) {
        tasks_.cancel(kReadKey);
    }
}

// Does nothing once an inventory is present or while a read is running. After an error or a
// cancelled read neither holds, so it can be called again.
void ExportReviewSession::load() {
    if (inventory_ || reading_) {
        return;
    }
    const UUID token = UUID::random();
    reading_ = token;
    QPointer<ExportReviewSession> self(this);
    // Quiet: the review shows its own progress, and the window's other work need not wait for it.
    tasks_.runQuietly<ExportReviewInventory>(
        kReadKey, [read = read_, project = project_] { return read(project); },
        [self, token](TaskOutcome<ExportReviewInventory> outcome) {
            // The result is dropped if the session is gone or if reading_ no longer carries this
            // read's token.
            if (!self || self->reading_ != token) {
                return;
            }
            self->reading_.reset();
            if (outcome.cancelled) {
                Q_EMIT self->changed();
                return;
            }
            if (outcome.error) {
                self->error_ = describe(outcome.error);
                Q_EMIT self->changed();
                return;
            }
            self->applyInventory(std::move(*outcome.value));
        });
    Q_EMIT changed();
}

// Brings the settings in line with the inventory, so that each tone case has a choice that it
// still allows. For example, a stored disable becomes pending when the case has canDisable false,
// and a stored forceDisable does when it has no offsets.
void ExportReviewSession::applyInventory(ExportReviewInventory inventory) {
    ExportReviewSettings settings = settings_;
    for (const ToneReviewCase& toneCase : inventory.tone) {
        const auto stored = settings.toneChoices.find(toneCase.id);
        if (stored == settings.toneChoices.end()) {
            settings.toneChoices[toneCase.id] = ExportReview::choice(toneCase, project_);
            continue;
        }
        // A choice the case no longer allows would be refused on saving: it is open again.
        if ((stored->second == ToneReviewChoice::disable && !toneCase.canDisable) ||
            (stored->second == ToneReviewChoice::forceDisable && toneCase.offsets.empty())) {
            stored->second = ToneReviewChoice::pending;
        }
    }
    error_.reset();
    confirmation_.reset();
    // Both copies receive the matched settings, so the filled-in and reset choices become the new
    // starting point and not an edit by the user.
    settings_ = settings;
    savedSettings_ = std::move(settings);
    inventory_ = std::move(inventory);
    // The host hears of the inventory before the views do, and also when it came from a custom
    // reader.
    if (host_.loaded) {
        host_.loaded(*inventory_);
    }
    Q_EMIT changed();
}

void ExportReviewSession::setOnlyOpen(bool onlyOpen) {
    if (onlyOpen == onlyOpen_) {
        return;
    }
    onlyOpen_ = onlyOpen;
    Q_EMIT changed();
}

ToneReviewChoice ExportReviewSession::currentChoice(const ToneReviewCase& toneCase) const {
    const auto stored = settings_.toneChoices.find(toneCase.id);
    return stored != settings_.toneChoices.end() ? stored->second : ExportReview::choice(toneCase, project_);
}

std::vector<ToneReviewChoice> ExportReviewSession::offeredChoices(const ToneReviewCase& toneCase) const {
    std::vector<ToneReviewChoice> choices = {ToneReviewChoice::pending, ToneReviewChoice::keep};
    if (toneCase.canDisable) {
        choices.push_back(ToneReviewChoice::disable);
    }
    // The forced variant needs offsets and is offered only where plain disabling is not possible,
    // or where it is already chosen, so that the current choice stays in the list. With offsets
    // and canDisable true, the list is pending, keep and disable, plus forceDisable only if that
    // is current.
    if (!toneCase.offsets.empty() &&
        (!toneCase.canDisable || currentChoice(toneCase) == ToneReviewChoice::forceDisable)) {
        choices.push_back(ToneReviewChoice::forceDisable);
    }
    return choices;
}

void ExportReviewSession::choose(const std::string& toneCaseID, ToneReviewChoice choice) {
    ExportReviewSettings settings = settings_;
    settings.toneChoices[toneCaseID] = choice;
    changeSettings(std::move(settings));
}

// A case counts as resolved when all its slots are left out or when it is disabled either way.
// Keep and pending both leave it open, as does a missing entry. The settings are a parameter, so
// the caller decides which copy is judged.
bool ExportReviewSession::resolved(const ToneReviewCase& toneCase, const ExportReviewSettings& settings) {
    if (allSlotsOmitted(toneCase, settings)) {
        return true;
    }
    const auto stored = settings.toneChoices.find(toneCase.id);
    return stored != settings.toneChoices.end() &&
           (stored->second == ToneReviewChoice::disable || stored->second == ToneReviewChoice::forceDisable);
}

bool ExportReviewSession::isOmitted(const UUID& slotID) const {
    return contains(settings_.omittedSlots, slotID);
}

void ExportReviewSession::setOmitted(const UUID& slotID, bool omitted) {
    ExportReviewSettings settings = settings_;
    // Removing the id before adding it means that omitting a slot twice still leaves a single
    // entry.
    std::erase(settings.omittedSlots, slotID);
    if (omitted) {
        settings.omittedSlots.push_back(slotID);
    }
    changeSettings(std::move(settings));
}

// The one path for user edits. Edits during a save are ignored, so settings_ stays equal to what
// was sent. Any earlier error or confirmation is cleared because it no longer fits the new state,
// and a deferred review stages each edit with the host at once.
void ExportReviewSession::changeSettings(ExportReviewSettings settings) {
    if (saving_) {
        return;
    }
    settings_ = std::move(settings);
    error_.reset();
    confirmation_.reset();
    if (deferred_ && host_.stage) {
        host_.stage(settings_);
    }
    Q_EMIT changed();
}

// Also 0 before the inventory is there, so 0 alone does not mean that everything is done;
// finishSave checks for the inventory as well.
std::int64_t ExportReviewSession::openCount() const {
    return inventory_ ? ExportTaskProgress(*inventory_, savedSettings_).open() : 0;
}

// The pointers lead into inventory_ and become invalid when applyInventory replaces it, so they
// must not be kept. The same holds for listedEXsCases.
std::vector<const ToneReviewCase*> ExportReviewSession::listedToneCases() const {
    std::vector<const ToneReviewCase*> cases;
    if (inventory_) {
        for (const ToneReviewCase& toneCase : inventory_->tone) {
            if (!onlyOpen_ || !resolved(toneCase, savedSettings_)) {
                cases.push_back(&toneCase);
            }
        }
    }
    return cases;
}

// A case with nothing missing that is not left out is never listed. A case that was left out
// appears only in the full list, so the choice can still be undone there.
bool ExportReviewSession::listed(const EXsReviewCase& exsCase) const {
    const bool omitted = contains(savedSettings_.omittedSlots, exsCase.slot.id);
    if (onlyOpen_) {
        return !exsCase.missing.empty() && !omitted;
    }
    return !exsCase.missing.empty() || omitted;
}

std::vector<const EXsReviewCase*> ExportReviewSession::listedEXsCases() const {
    std::vector<const EXsReviewCase*> cases;
    if (inventory_) {
        for (const EXsReviewCase& exsCase : inventory_->exs) {
            if (listed(exsCase)) {
                cases.push_back(&exsCase);
            }
        }
    }
    return cases;
}

QString ExportReviewSession::headerTitle() const {
    return navigationLocked() ? QStringLiteral("Verwerfen und zurück") : QStringLiteral("Zurück");
}

QString ExportReviewSession::primaryTitle() const {
    if (deferred_) {
        return QStringLiteral("Anwenden und erneut prüfen");
    }
    return dirty() ? QStringLiteral("Lösungen anwenden") : QStringLiteral("Zurück zum Speichern");
}

void ExportReviewSession::pressPrimary() {
    if (!canPressPrimary()) {
        return;
    }
    // A deferred review applies every staged export decision, its own unchanged ones included.
    if (!dirty() && !deferred_) {
        Q_EMIT closeRequested();
        return;
    }
    // Set before the host is called, because the host may answer at once, as it does when the
    // project has changed. Setting it afterwards would undo the reset in finishSave and leave the
    // session stuck in saving.
    saving_ = true;
    Q_EMIT changed();
    // The answer can arrive after the session is gone, so it goes through a guarded pointer.
    // `sent` travels with it as the exact settings that were handed over.
    QPointer<ExportReviewSession> self(this);
    const ExportReviewSettings sent = settings_;
    host_.save(sent, [self, sent](std::optional<QString> failure) {
        if (self) {
            self->finishSave(sent, failure);
        }
    });
}

// On failure savedSettings_ stays as it was and the edits are kept, so the user can try again. On
// success the review closes if it is deferred or nothing is open any more; otherwise it stays with
// the confirmation.
void ExportReviewSession::finishSave(const ExportReviewSettings& sent,
                                     const std::optional<QString>& failure) {
    saving_ = false;
    error_ = failure;
    if (failure) {
        Q_EMIT changed();
        return;
    }
    // Must come before openCount() below, which counts by the saved settings.
    savedSettings_ = sent;
    confirmation_ = QStringLiteral(
        "Lösungen gespeichert. Die App berücksichtigt sie automatisch beim Speichern für den Kronos.");
    Q_EMIT changed();
    if (deferred_ || (inventory_ && openCount() == 0)) {
        Q_EMIT closeRequested();
    }
}

// The host records the target before the close is requested, because finishReviewPanel decides by
// it what opens next. While navigation is locked or a save is running, the call has no effect.
void ExportReviewSession::jump(const ExportReviewJump& jump, const std::string& rowID) {
    if (navigationLocked() || saving_) {
        return;
    }
    if (host_.jump) {
        host_.jump(jump, rowID);
    }
    Q_EMIT closeRequested();
}

// Follows the same order as jump(): the host parks the hardware panel first, then the close is
// requested.
void ExportReviewSession::openProfile() {
    if (navigationLocked() || saving_) {
        return;
    }
    if (host_.profile) {
        host_.profile();
    }
    Q_EMIT closeRequested();
}

QString ExportReviewSession::choiceTitle(ToneReviewChoice choice) {
    switch (choice) {
    case ToneReviewChoice::pending:
        return QStringLiteral("Lösung auswählen …");
    case ToneReviewChoice::keep:
        return QStringLiteral("Funktion behalten · Aufgabe bleibt offen");
    case ToneReviewChoice::disable:
        return QStringLiteral("Zuweisung abschalten · Klang erhalten");
    case ToneReviewChoice::forceDisable:
        return QStringLiteral("Deaktivieren · Klangänderung möglich");
    }
    // Reached only by a value outside the enumerators. With no default branch in the switch, the
    // compiler can warn about an enumerator added later.
    return {};
}

QString ExportReviewSession::toneTitle(const ToneReviewCase& toneCase) {
    QString title = QString::fromStdString(toneCase.name);
    // The timbre is stored counting from 0 and shown counting from 1, so 0 reads "Timbre 1".
    if (toneCase.timbre) {
        title += QStringLiteral(" · Timbre %1").arg(*toneCase.timbre + 1);
    }
    return title;
}

QString ExportReviewSession::missingSentence(const EXsReviewCase& exsCase) {
    if (exsCase.missing.empty()) {
        // Left out by hand although nothing is missing (the profile lists the libraries by now, or the
        // project assumes them present): nothing to name.
        return QStringLiteral("Alle benötigten Libraries sind in deinem Kronos-Profil eingetragen.");
    }
    // The numbers are joined into one list, so 3 and 12 become "EXs3, EXs12".
    QStringList names;
    for (const std::int64_t number : exsCase.missing) {
        names << QStringLiteral("EXs%1").arg(number);
    }
    return QStringLiteral("Dieser Klang benötigt %1. Diese Libraries sind in deinem Kronos-Profil noch nicht "
                          "als vorhanden eingetragen.")
        .arg(names.join(QStringLiteral(", ")));
}

} // namespace tessaro::app
