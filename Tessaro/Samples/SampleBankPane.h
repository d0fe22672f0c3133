#pragma once

#include "Tessaro/Common/StudioPanel.h"
#include "Tessaro/Export/ExportWorkflow.h"
#include "Tessaro/Samples/SampleController.h"
#include "Tessaro/Session/ProjectSession.h"
#include "Tessaro/Session/SourceSession.h"

#include <cstdint>

class QLabel;
class QLineEdit;
class QStandardItemModel;
class QTreeView;

namespace tessaro::app {

class BusyIndicator;

// The details line of a zone with KSF facts, translated: "<file> · <rate> Hz · <seconds> s", with
// " · geteilte Audiodaten" when its audio lives in another file. A rate of 0 counts as 1.
QString sampleZoneDetail(const SampleBrowserZone& zone);

// One side of the sample workspace: a card with the side's title and subtitle, the search field
// "Multisample oder Sample suchen …" and the tree of its banks (each bank's multisamples, expandable to
// their zones, then its drum samples), the empty state and the side's problem lines in orange. The play
// column starts an audition of a multisample's playable zones, of one zone or of one drum sample.
class SampleBankPane : public StudioPanel {
    Q_OBJECT

public:
    // The tree's columns: the name, the details line and the play button.
    enum Column { nameColumn, detailColumn, playColumn };

    SampleBankPane(SampleController& samples, bool target, SourceSession& source, ProjectSession& project,
                   ExportWorkflow& exports, QWidget* parent = nullptr);

    QLabel& title() const noexcept { return *title_; }
    QLabel& subtitle() const noexcept { return *subtitle_; }
    QLabel& planWarning() const noexcept { return *warning_; }
    QLineEdit& searchField() const noexcept { return *search_; }
    QTreeView& tree() const noexcept { return *tree_; }
    QStandardItemModel& model() const noexcept { return *model_; }
    QLabel& emptyState() const noexcept { return *empty_; }
    QLabel& issueLines() const noexcept { return *issues_; }
    BusyIndicator& busy() const noexcept { return *busy_; }

    void retranslate();
    // Shows the side again: rebuilds the tree when its banks changed, else filters and expands it.
    void refresh();

private:
    void rebuildTree();
    void filterTree();
    void playRow(const QModelIndex& index);

    SampleController& samples_;
    bool target_;
    SourceSession& source_;
    ProjectSession& project_;
    ExportWorkflow& exports_;
    QLabel* title_ = nullptr;
    BusyIndicator* busy_ = nullptr;
    QLabel* subtitle_ = nullptr;
    QLabel* warning_ = nullptr;
    QLineEdit* search_ = nullptr;
    QTreeView* tree_ = nullptr;
    QStandardItemModel* model_ = nullptr;
    QLabel* empty_ = nullptr;
    QLabel* emptyDetail_ = nullptr;
    QLabel* issues_ = nullptr;
    std::uint64_t builtRevision_ = ~std::uint64_t{0};
    bool rebuilding_ = false;
};

} // namespace tessaro::app
