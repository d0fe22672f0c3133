#pragma once

#include "Tessaro/Common/RefreshClock.h"

#include <QObject>
#include <QString>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class QTableView;

namespace tessaro::app {

// Keeps a library table's scroll position across reloads. While the user scrolls it remembers the first
// visible row, how far that row's top lies above the visible top and the horizontal position; when the
// rows were rebuilt under the same scope it scrolls back there, in three steps (0, 0.08 and 0.2 s) so that
// rows still being laid out are caught. A new scope (another list, filter or search) forgets the position.
// It also scrolls a revealed row into view, once per reveal token, in four steps (0, 0.1, 0.3 and 0.65 s).
// The user's scroll wheel abandons a restore or reveal under way. Pending steps are abandoned by raising
// a generation counter, which each step checks. Interface thread only.
class LibraryScrollMemory : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kRestoreSteps[] = {
        std::chrono::milliseconds(0), std::chrono::milliseconds(80), std::chrono::milliseconds(200)};
    static constexpr std::chrono::milliseconds kRevealSteps[] = {
        std::chrono::milliseconds(0), std::chrono::milliseconds(100), std::chrono::milliseconds(300),
        std::chrono::milliseconds(650)};

    struct Anchor {
        int row = 0;
        int offset = 0; // pixels of the row above the visible top
        int x = 0;      // the horizontal scroll position

        bool operator==(const Anchor&) const = default;
    };

    // Serves `table` (which must outlive it) and schedules its steps on `clock`.
    LibraryScrollMemory(QTableView& table, RefreshClock& clock, QObject* parent = nullptr);

    // What the pane shows now: `scope` names the list and its filters, `revision` its loaded contents,
    // `frozen` a reload under way; `revealRow` and `revealToken` a row to reveal.
    void update(const QString& scope, const QString& revision, bool frozen, std::optional<int> revealRow,
                const std::optional<QString>& revealToken);

    const std::optional<Anchor>& anchor() const noexcept { return anchor_; }
    bool restoring() const noexcept { return restoring_; }
    bool revealing() const noexcept { return revealing_; }
    std::int64_t generation() const noexcept { return generation_; }

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Records the position unless frozen or a restore or reveal runs.
    void remember();
    void abandon();
    void startRestore();
    void startReveal(int row, const QString& token);
    void restoreStep(std::int64_t generation, Anchor anchor, bool last);
    void revealStep(std::int64_t generation, int row, bool last);

    QTableView& table_;
    // Kept from the start: the viewport's last events arrive while the table is already half destroyed,
    // when asking the table for its viewport is no longer allowed.
    QObject* viewport_;
    RefreshClock& clock_;
    QString scope_;
    QString revision_;
    bool frozen_ = false;
    bool restoring_ = false;
    bool revealing_ = false;
    std::optional<Anchor> anchor_;
    std::int64_t generation_ = 0;
    std::optional<QString> revealedToken_;
    // The waits of the latest restore or reveal; dropped only outside their own steps.
    std::vector<std::unique_ptr<RefreshClock::Wait>> pending_;
};

} // namespace tessaro::app
