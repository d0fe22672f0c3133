#pragma once

// Qt's headers first: Qt's moc cannot read the core's first standard headers without them.
// clang-format off
#include <QObject>
// clang-format on

#include "Document/ExportReviewSettings.h"
#include "Document/KronosProject.h"
#include "Review/ExportReviewInventory.h"
#include "Tessaro/Export/ExportReviewJump.h"
#include "Tessaro/Session/TaskRunner.h"

#include <QString>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tessaro::app {

// What the sound review starts from: the working project as its host saw it, the host's inventory of that
// project when it has one, the settings to start from (every tone case of the inventory given already
// holds a choice) and the row to bring into view.
struct ExportReviewStart {
    KronosProject project;
    std::optional<ExportReviewInventory> inventory;
    ExportReviewSettings settings;
    std::optional<std::string> focusID;
    // Opened from the export sheet: every change is staged with the host at once, and the primary button
    // applies everything staged for the export.
    bool deferred = false;
};

// What the review asks of its host.
struct ExportReviewHost {
    // Saves the settings; `done` receives no text on success, else the failure's German description.
    std::function<void(const ExportReviewSettings& settings,
                       std::function<void(std::optional<QString>)> done)>
        save;
    // Shows a sound or a slot once the review has closed; `rowID` is the row the jump starts from.
    std::function<void(const ExportReviewJump& jump, const std::string& rowID)> jump;
    // Opens the instrument's EXs profile once the review has closed.
    std::function<void()> profile;
    // Stages the settings as they are now (deferred reviews only).
    std::function<void(const ExportReviewSettings& settings)> stage;
    // Takes an inventory the review read itself, for the project it was given.
    std::function<void(const ExportReviewInventory& inventory)> loaded;
};

// The state of the sound review: the tone and EXs cases of the project, the decisions being edited beside
// the ones last saved, the filter for open work, and the save. The view only presents it. Choices are
// saved at once through the host; leaving with unsaved choices drops them. Interface thread only.
class ExportReviewSession : public QObject {
    Q_OBJECT

public:
    using InventoryReader = std::function<ExportReviewInventory(const KronosProject& project)>;

    // The filter shows only open cases unless a row is to be focused. `read` reads the inventory when the
    // start holds none; ExportReviewInventory::read by default.
    ExportReviewSession(TaskRunner& tasks, ExportReviewStart start, ExportReviewHost host,
                        InventoryReader read = {}, QObject* parent = nullptr);
    // Gives up a read still running: its result is never applied.
    ~ExportReviewSession() override;

    // Reads the inventory off the interface thread unless one is at hand. The result is applied only to
    // the newest read; choices the cases do not allow fall back to pending, cases without a choice get
    // the one in force, and both count as saved. A failed read leaves its description in error().
    void load();

    const KronosProject& project() const noexcept { return project_; }
    const std::optional<std::string>& focusID() const noexcept { return focusID_; }
    const std::optional<ExportReviewInventory>& inventory() const noexcept { return inventory_; }
    const ExportReviewSettings& settings() const noexcept { return settings_; }
    const ExportReviewSettings& savedSettings() const noexcept { return savedSettings_; }
    const std::optional<QString>& error() const noexcept { return error_; }
    const std::optional<QString>& confirmation() const noexcept { return confirmation_; }
    bool saving() const noexcept { return saving_; }
    bool loading() const noexcept { return reading_.has_value(); }
    bool onlyOpen() const noexcept { return onlyOpen_; }
    void setOnlyOpen(bool onlyOpen);

    // The settings differ from the saved ones.
    bool dirty() const { return settings_ != savedSettings_; }
    // Unsaved choices keep the review from leaving for another place.
    bool navigationLocked() const { return !deferred_ && dirty(); }
    bool deferred() const noexcept { return deferred_; }
    // Neither Escape nor the window may close the review now.
    bool closeBlocked() const { return saving_ || navigationLocked(); }

    // The choice shown for `toneCase`: the edited one, else the one in force in the project.
    ToneReviewChoice currentChoice(const ToneReviewCase& toneCase) const;
    // The choices the picker offers for `toneCase`, in order.
    std::vector<ToneReviewChoice> offeredChoices(const ToneReviewCase& toneCase) const;
    void choose(const std::string& toneCaseID, ToneReviewChoice choice);
    // All its slots (at least one) are left out, or it is switched off under `settings`.
    static bool resolved(const ToneReviewCase& toneCase, const ExportReviewSettings& settings);
    bool isOmitted(const UUID& slotID) const;
    // Leaves the slot out (once, at the end of the list) or takes it back.
    void setOmitted(const UUID& slotID, bool omitted);

    // Open tone decisions and missing libraries under the saved settings; 0 without inventory.
    std::int64_t openCount() const;
    // The cases the list shows, in inventory order; the filter follows the saved settings.
    std::vector<const ToneReviewCase*> listedToneCases() const;
    std::vector<const EXsReviewCase*> listedEXsCases() const;

    // German captions of the header button and the primary button.
    QString headerTitle() const;
    QString primaryTitle() const;
    bool canPressPrimary() const { return inventory_.has_value() && !saving_; }
    // Without unsaved choices closes the review; otherwise saves through the host. A successful save
    // closes the review when no open work remains, else confirms it; a failure leaves the choices edited.
    void pressPrimary();
    // Asks the host for the jump or the profile and closes; nothing while navigation is locked.
    void jump(const ExportReviewJump& jump, const std::string& rowID);
    void openProfile();

    // German texts of the rows.
    static QString choiceTitle(ToneReviewChoice choice);
    static QString toneTitle(const ToneReviewCase& toneCase);
    static QString missingSentence(const EXsReviewCase& exsCase);

Q_SIGNALS:
    // Emitted after any state of the review changed; the view shows it again.
    void changed();
    // Emitted when the review is done; the view closes its sheet.
    void closeRequested();

private:
    void changeSettings(ExportReviewSettings settings);
    void applyInventory(ExportReviewInventory inventory);
    void finishSave(const ExportReviewSettings& sent, const std::optional<QString>& failure);
    bool listed(const EXsReviewCase& exsCase) const;

    TaskRunner& tasks_;
    ExportReviewHost host_;
    InventoryReader read_;
    KronosProject project_;
    std::optional<std::string> focusID_;
    std::optional<ExportReviewInventory> inventory_;
    ExportReviewSettings settings_;
    ExportReviewSettings savedSettings_;
    std::optional<QString> error_;
    std::optional<QString> confirmation_;
    bool onlyOpen_ = true;
    bool deferred_ = false;
    bool saving_ = false;
    // The token of the read whose result is awaited.
    std::optional<UUID> reading_;
};

} // namespace tessaro::app
