/*
 * Builds the title row and the comparison row and turns clicks in them into calls on the library
 * controller. The widgets hold no comparison state of their own: a click changes the controller,
 * whose comparisonChanged signal leads back into refresh, and that reads mode, file and source
 * entries anew. A change of the task runner's loading state takes the same way, because the open
 * button is disabled while a task loads. Fixed texts are set in retranslate, which ends in refresh
 * so that the translated picker entries follow the language too.
 */
#include "Tessaro/Library/ComparisonControls.h"

#include "Tessaro/Common/LocalizedText.h"
#include "Tessaro/Common/StudioTheme.h"
#include "Tessaro/Session/SourceMenu.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

namespace tessaro::app {

namespace {

constexpr int kComparisonSegmentWidth = 115;

} // namespace

ComparisonControls::ComparisonControls(LibraryController& library, SourceSession& source, TaskRunner& tasks,
                                       QWidget* parent)
    : QWidget(parent), library_(library), tasks_(tasks) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    auto* header = new QHBoxLayout();
    header_ = header;
    title_ = new QLabel(this);
    title_->setFont(StudioTheme::font(22, QFont::Bold));
    sourceMenu_ = new SourceMenu(source, tasks, this);
    header->addWidget(title_);
    header->addStretch(1);
    header->addWidget(sourceMenu_);
    column->addLayout(header);
    auto* comparison = new QHBoxLayout();
    comparison->setSpacing(12);
    column->addLayout(comparison);
    auto* segments = new QButtonGroup(this);
    projectSegment_ = new QPushButton(this);
    fileSegment_ = new QPushButton(this);
    // A button group is exclusive by default: checking one segment unchecks the other, and a click
    // on the checked one leaves it checked. That fits setComparisonMode, which sends no signal for
    // an unchanged mode.
    for (QPushButton* segment : {projectSegment_, fileSegment_}) {
        segment->setCheckable(true);
        segments->addButton(segment);
        comparison->addWidget(segment);
    }
    comparisonFile_ = new QLabel(this);
    comparisonFile_->setFont(StudioTheme::font(12));
    projectSourceButton_ = new QPushButton(this);
    sourcePicker_ = new QComboBox(this);
    sourcePicker_->setMaximumWidth(220);
    openButton_ = new QPushButton(this);
    refreshButton_ = new QPushButton(this);
    refreshButton_->setIcon(StudioTheme::symbol({"view-refresh"}, QStyle::SP_BrowserReload));
    comparison->addWidget(comparisonFile_);
    comparison->addWidget(projectSourceButton_);
    comparison->addWidget(sourcePicker_);
    comparison->addStretch(1);
    comparison->addWidget(openButton_);
    comparison->addWidget(refreshButton_);

    // clicked comes from the user alone; the setChecked calls in refresh do not raise it, so
    // following the controller does not write back into it.
    connect(projectSegment_, &QPushButton::clicked, this, [this] { library_.setComparisonMode(0); });
    connect(fileSegment_, &QPushButton::clicked, this, [this] { library_.setComparisonMode(1); });
    connect(projectSourceButton_, &QPushButton::clicked, this, [this] { library_.useProjectSource(); });
    // activated is likewise silent when refresh clears and refills the picker. The first entry
    // carries an invalid QVariant and arrives as nullopt, which takes back an earlier choice.
    connect(sourcePicker_, &QComboBox::activated, this, [this](int entry) {
        const QVariant value = sourcePicker_->itemData(entry);
        library_.chooseComparisonSource(value.isValid() ? UUID::fromString(value.toString().toStdString())
                                                        : std::nullopt);
    });
    connect(openButton_, &QPushButton::clicked, this, [this] { library_.chooseComparisonPCG(); });
    connect(refreshButton_, &QPushButton::clicked, this, [this] { library_.refreshComparison(); });
    connect(&library_, &LibraryController::comparisonChanged, this, &ComparisonControls::refresh);
    connect(&tasks_, &TaskRunner::loadingChanged, this, &ComparisonControls::refresh);
    retranslate();
}

void ComparisonControls::addHeaderAccessory(QWidget* widget) {
    widget->setParent(this);
    // The index is looked up at each call, so a second accessory lands between the first one and
    // the source menu.
    header_->insertWidget(header_->indexOf(sourceMenu_), widget);
}

void ComparisonControls::retranslate() {
    sourceMenu_->retranslate();
    projectSegment_->setText(localized(std::string_view("Mein Projekt")));
    fileSegment_->setText(localized(std::string_view("Ziel-PCG")));
    // Both segments as wide as the longer word needs, never narrower than the usual width.
    const int width =
        std::max({kComparisonSegmentWidth, projectSegment_->sizeHint().width(), fileSegment_->sizeHint().width()});
    projectSegment_->setFixedWidth(width);
    fileSegment_->setFixedWidth(width);
    projectSourceButton_->setText(localized(std::string_view("Projektquelle wählen")));
    openButton_->setText(localized(std::string_view("Ziel-PCG öffnen …")));
    refreshButton_->setToolTip(localized(std::string_view("Beide Bestände aktualisieren")));
    refresh();
}

void ComparisonControls::refresh() {
    // A call arriving while the picker is being refilled returns at once; otherwise the inner call
    // would clear the list under the outer loop.
    if (refreshing_) {
        return;
    }
    refreshing_ = true;
    const int mode = library_.comparisonMode();
    // Unchecking the checked button of an exclusive group has no effect, so from mode 0 to 1 it is
    // the second call that moves the check mark.
    projectSegment_->setChecked(mode == 0);
    fileSegment_->setChecked(mode == 1);
    // Mode 1 with an opened file shows its name and the way back to the project's sources, mode 1
    // without one shows the picker, and mode 0 shows neither.
    const bool fileChosen = mode == 1 && library_.comparisonPCGURL().has_value();
    comparisonFile_->setVisible(fileChosen);
    projectSourceButton_->setVisible(fileChosen);
    sourcePicker_->setVisible(mode == 1 && !fileChosen);
    if (fileChosen) {
        comparisonFile_->setText(QString::fromStdString(library_.comparisonPCGURL()->filename().string()));
    }
    sourcePicker_->clear();
    const std::optional<UUID> selected = library_.comparisonSourceSelection();
    for (const ComparisonSourceEntry& entry : library_.comparisonSourceEntries()) {
        // Verbatim entries are file names and stay untranslated; the others are German texts that
        // go through localized.
        sourcePicker_->addItem(entry.verbatim ? entry.text : localized(entry.text),
                               entry.value ? QVariant(QString::fromStdString(entry.value->toString()))
                                           : QVariant());
        // Two empty optionals are equal, so the leading entry is chosen when no source is
        // selected. An id without an entry leaves the picker on its first item.
        if (entry.value == selected) {
            sourcePicker_->setCurrentIndex(sourcePicker_->count() - 1);
        }
    }
    openButton_->setEnabled(!tasks_.loading());
    refreshing_ = false;
}

} // namespace tessaro::app
