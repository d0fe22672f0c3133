/*
 * Builds a scrolling page once in the constructor and from then on only refreshes it from the
 * controllers it refers to. User actions go straight to those controllers. Their change signals
 * come back to two refresh methods, one for the preview bar and one for the tools, while a change
 * of the comparison rewrites the page's texts and runs both. Pane sizes are set by hand rather
 * than by the layout: showing, resizing and a pane's own layout request all lead to the same
 * calculation. Showing and hiding also tell the sample controller whether its source side is on
 * screen.
 */
#include "Tessaro/Samples/SampleWorkspace.h"

#include "Tessaro/Common/BusyIndicator.h"
#include "Tessaro/Common/LocalizedText.h"
#include "Tessaro/Common/StudioPanel.h"
#include "Tessaro/Common/StudioTheme.h"
#include "Tessaro/Library/ComparisonControls.h"
#include "Tessaro/Samples/SampleBankPane.h"
#include "Tessaro/Session/SourceMenu.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

namespace tessaro::app {

namespace {

// Two of these and the 16 pixels between the panes make up kPanePadding, 64, from which the pane
// width is worked out. Changing either one means changing that constant too, or the panes no
// longer fill the row.
constexpr int kPagePadding = 24;
constexpr int kWorkspaceVolumeSteps = 100;

// Sets no validator: the text reaches the sample controller as typed.
QLineEdit* numberField(int width, QWidget* parent) {
    auto* field = new QLineEdit(parent);
    field->setFixedWidth(width);
    return field;
}

} // namespace

// The controllers are held by reference and have to outlive the page. `project` and `exports` are
// only handed on to the panes and not kept here. The closing retranslate() touches nearly every
// widget, so it has to stay behind their creation.
SampleWorkspace::SampleWorkspace(SampleController& samples, LibraryController& library, SourceSession& source,
                                 ProjectSession& project, ProjectChecks& checks, ExportWorkflow& exports,
                                 TaskRunner& tasks, QWidget* parent)
    : QScrollArea(parent), samples_(samples), library_(library), source_(source), checks_(checks),
      tasks_(tasks) {
    setObjectName(QStringLiteral("sampleWorkspace"));
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    // A bar that came and went with the page's height would change the viewport's width, and with
    // it the width of the panes.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* page = new QWidget(this);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(kPagePadding, kPagePadding, kPagePadding, kPagePadding);
    column->setSpacing(16);

    comparison_ = new ComparisonControls(library, source, tasks, page);
    column->addWidget(comparison_);

    panes_ = new QWidget(page);
    auto* paneRow = new QHBoxLayout(panes_);
    paneRow->setContentsMargins(0, 0, 0, 0);
    paneRow->setSpacing(16);
    // The panes have fixed sizes, so a leftover pixel stays at the right: a viewport of 1065 gives
    // (1065 - 64) / 2 = 500 for each pane and one pixel over.
    paneRow->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The flag tells the panes apart: false is the source side, true the target side, as in
    // pane().
    sourcePane_ = new SampleBankPane(samples, false, source, project, exports, panes_);
    targetPane_ = new SampleBankPane(samples, true, source, project, exports, panes_);
    paneRow->addWidget(sourcePane_);
    paneRow->addWidget(targetPane_);
    // The page watches its panes because their fixed sizes come from layOutPanes(); without the
    // filter, a pane whose content grew would keep its old height.
    sourcePane_->installEventFilter(this);
    targetPane_->installEventFilter(this);
    column->addWidget(panes_);

    auto* card = new StudioPanel(page);
    card->column()->setSpacing(10);
    auto* bar = new QHBoxLayout();
    bar->setSpacing(16);
    // The busy indicator and the symbol share one place in the bar; refreshPreview() shows exactly
    // one of them.
    preparing_ = new BusyIndicator(card);
    waveform_ = new QLabel(card);
    waveform_->setPixmap(StudioTheme::symbol({"audio-x-generic"}, QStyle::SP_MediaVolume).pixmap(18, 18));
    bar->addWidget(preparing_);
    bar->addWidget(waveform_);
    auto* titles = new QVBoxLayout();
    titles->setSpacing(3);
    previewTitle_ = new QLabel(card);
    previewTitle_->setFont(StudioTheme::font(14, QFont::DemiBold));
    previewState_ = new QLabel(card);
    previewState_->setFont(StudioTheme::font(12));
    // Why a sample cannot be heard takes a sentence or two: it wraps beside the buttons instead of pushing
    // them out of the window.
    previewState_->setWordWrap(true);
    StudioTheme::useSecondaryText(previewState_);
    titles->addWidget(previewTitle_);
    titles->addWidget(previewState_);
    // The stretch gives the spare width to the texts, so the wrapping state line has room and the
    // buttons stay at the right edge.
    bar->addLayout(titles, 1);
    start_ = new QPushButton(card);
    stop_ = new QPushButton(card);
    volume_ = new QSlider(Qt::Horizontal, card);
    volume_->setRange(0, kWorkspaceVolumeSteps);
    volume_->setFixedWidth(kVolumeWidth);
    openFile_ = new QPushButton(card);
    bar->addWidget(start_);
    bar->addWidget(stop_);
    bar->addWidget(volume_);
    bar->addWidget(openFile_);
    card->column()->addLayout(bar);

    stereoToggle_ = new QToolButton(card);
    stereoToggle_->setCheckable(true);
    stereoToggle_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    stereoToggle_->setArrowType(Qt::RightArrow);
    stereoToggle_->setAutoRaise(true);
    stereoToggle_->setFont(StudioTheme::font(12));
    card->column()->addWidget(stereoToggle_);
    stereoTools_ = new QWidget(card);
    auto* tools = new QVBoxLayout(stereoTools_);
    tools->setContentsMargins(0, 0, 0, 0);
    auto* fields = new QHBoxLayout();
    left_ = numberField(130, stereoTools_);
    right_ = numberField(130, stereoTools_);
    zone_ = numberField(70, stereoTools_);
    stereo_ = new QPushButton(stereoTools_);
    audit_ = new QPushButton(stereoTools_);
    // The element type is spelled out because line edits and buttons have no common pointer type
    // that could be deduced from the list.
    for (QWidget* widget : std::initializer_list<QWidget*>{left_, right_, zone_, stereo_, audit_}) {
        widget->setFont(StudioTheme::font(12));
        fields->addWidget(widget);
    }
    fields->addStretch(1);
    tools->addLayout(fields);
    report_ = new QLabel(stereoTools_);
    report_->setFont(StudioTheme::font(12));
    StudioTheme::useSecondaryText(report_);
    tools->addWidget(report_);
    // Matches the unchecked toggle and its right arrow. The toggled signal comes only with a
    // change, so the starting state has to agree by hand.
    stereoTools_->setVisible(false);
    card->column()->addWidget(stereoTools_);
    column->addWidget(card);

    help_ = new QLabel(page);
    help_->setFont(StudioTheme::font(12));
    help_->setWordWrap(true);
    StudioTheme::useSecondaryText(help_);
    column->addWidget(help_);
    column->addStretch(1);
    // The scroll area takes ownership of the page. QScrollArea wants the page's layout in place
    // before this call.
    setWidget(page);

    connect(start_, &QPushButton::clicked, this, [this] { samples_.playPreparedSample(); });
    connect(stop_, &QPushButton::clicked, this, [this] { samples_.stopBrowserAudition(); });
    // Slider steps become a fraction: 35 of 100 is passed on as 0.35. refreshPreview() does the
    // reverse.
    connect(volume_, &QSlider::valueChanged, this,
            [this](int value) { samples_.setPreviewVolume(static_cast<double>(value) / kWorkspaceVolumeSteps); });
    // Without a chooser the button does nothing. The chooser may answer later, but its callback
    // holds a bare pointer to this page and must not run once the page is gone.
    connect(openFile_, &QPushButton::clicked, this, [this] {
        if (chooser_) {
            chooser_(localized(std::string_view("KSF öffnen …")),
                     [this](const std::filesystem::path& file) { samples_.openSampleFile(file); });
        }
    });
    connect(stereoToggle_, &QToolButton::toggled, this, [this](bool open) {
        stereoToggle_->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
        stereoTools_->setVisible(open);
    });
    // textEdited reports typing only, not setText(), so filling a field from code does not write
    // back to the controller.
    connect(left_, &QLineEdit::textEdited, this,
            [this](const QString& text) { samples_.setStereoLeftNumber(text); });
    connect(right_, &QLineEdit::textEdited, this,
            [this](const QString& text) { samples_.setStereoRightNumber(text); });
    connect(zone_, &QLineEdit::textEdited, this,
            [this](const QString& text) { samples_.setStereoZoneNumber(text); });
    // The running audition is stopped before the stereo preview is opened, so the two requests
    // reach the controller in that order.
    connect(stereo_, &QPushButton::clicked, this, [this] {
        samples_.stopBrowserAudition();
        samples_.openStereoPreview();
    });
    connect(audit_, &QPushButton::clicked, &checks_, &ProjectChecks::auditOpenedSampleFiles);
    connect(&samples_, &SampleController::previewChanged, this, &SampleWorkspace::refreshPreview);
    connect(&tasks_, &TaskRunner::loadingChanged, this, &SampleWorkspace::refreshTools);
    connect(&source_, &SourceSession::sourceChanged, this, &SampleWorkspace::refreshTools);
    connect(&checks_, &ProjectChecks::resultsChanged, this, &SampleWorkspace::refreshTools);
    // The help line depends on the comparison mode, hence the full retranslate() instead of a mere
    // refresh.
    connect(&library_, &LibraryController::comparisonChanged, this, &SampleWorkspace::retranslate);
    // Read once, here; later changes of the zone number in the controller are not followed.
    zone_->setText(samples_.stereoZoneNumber());
    retranslate();
}

// Can be called again at any time: it sets texts and refreshes state but creates nothing. The two
// refreshes at the end are needed because the title, the state line and the report are translated
// there.
void SampleWorkspace::retranslate() {
    comparison_->title().setText(localized(std::string_view("Multisamples & Samples")));
    start_->setText(localized(std::string_view("Start")));
    stop_->setText(localized(std::string_view("Stop")));
    volume_->setAccessibleName(localized(std::string_view("Vorschau-Lautstärke")));
    openFile_->setText(localized(std::string_view("KSF öffnen …")));
    // "&" would mark a shortcut letter on a button.
    stereoToggle_->setText(
        localized(std::string_view("Stereo & Dateiprüfung")).replace(QLatin1Char('&'), QStringLiteral("&&")));
    left_->setPlaceholderText(localized(std::string_view("MNO1 links")));
    right_->setPlaceholderText(localized(std::string_view("MNO1 rechts")));
    zone_->setPlaceholderText(localized(std::string_view("Zone")));
    stereo_->setText(localized(std::string_view("Stereo vorbereiten")));
    audit_->setText(localized(std::string_view("Quellbank prüfen")));
    help_->setText(
        library_.comparisonMode() == 0
            ? localized(std::string_view(
                  "Links: Quellbank. Rechts: ausschließlich für den Kompaktexport benötigte Multisamples "
                  "und Drumsamples; Nummern entsprechen der geplanten Zielbank. ▶ am Multisample spielt "
                  "seine vorhandenen Sampledateien nacheinander ab."))
            : localized(std::string_view(
                  "Bestände aus den zugehörigen KSC-Dateien. ▶ am Sample spielt die lokale Audiodatei "
                  "ab; ▶ am Multisample spielt die Samples nacheinander ab.")));
    comparison_->retranslate();
    sourcePane_->retranslate();
    targetPane_->retranslate();
    refreshPreview();
    refreshTools();
}

void SampleWorkspace::refreshPreview() {
    previewTitle_->setText(samples_.sampleName().isEmpty() ? localized(std::string_view("Sample-Vorschau"))
                                                           : samples_.sampleName());
    previewState_->setText(localized(samples_.samplePlaybackState()));
    preparing_->setVisible(samples_.samplePreparing());
    waveform_->setVisible(!samples_.samplePreparing());
    start_->setEnabled(samples_.canPlayPreparedSample());
    // Adding 0.5 rounds to the nearest step. A volume of 0.29 times 100 comes out just below 29 in
    // floating point, and the cast alone would give 28.
    const int volume = static_cast<int>(samples_.previewVolume() * kWorkspaceVolumeSteps + 0.5);
    if (volume_->value() != volume) {
        // Without the blocker, setValue() would emit valueChanged and send the rounded step back:
        // a volume of 0.333 would turn into 0.33 just by being displayed.
        const QSignalBlocker quiet(volume_);
        volume_->setValue(volume);
    }
}

void SampleWorkspace::refreshTools() {
    // While a task is loading, all three buttons are off. Otherwise each needs its own part of the
    // source: the root folder, the version or the file itself.
    const bool idle = !tasks_.loading();
    openFile_->setEnabled(idle && source_.sourceRoot().has_value());
    stereo_->setEnabled(idle && source_.sourceVersion().has_value());
    audit_->setEnabled(idle && source_.sourceURL().has_value());
    const std::optional<KSCSampleFileReport>& report = checks_.sampleFileReport();
    // With no report the line is hidden and its old text left in place; the next report overwrites
    // it. With 12 of 14 KMP files present and 3 paths missing it begins "12/14" and ends with the
    // 3, before translation.
    report_->setVisible(report.has_value());
    if (report) {
        report_->setText(localized(QStringLiteral("%1/%2 KMP vorhanden · %3 fehlende Sampledateien")
                                       .arg(report->presentKMPCount)
                                       .arg(report->listedKMPCount)
                                       .arg(report->missingSamplePaths.size())));
    }
}

void SampleWorkspace::layOutPanes() {
    // A viewport of 1100 by 900 gives panes 518 wide and a row of 900 - 270 = 630. At a height of
    // 600 the remainder would be 330, so the minimum of 400 applies and the page scrolls.
    const int width = paneWidth(viewport()->width());
    // The row the page leaves, but never less than a pane needs at that width in the font in use: a font
    // taller than the design's would push the tree out of its pane.
    int height = paneRowHeight(viewport()->height());
    // The greater need of the two counts for both, so the panes stay equally high.
    for (const SampleBankPane* pane : {sourcePane_, targetPane_}) {
        height = std::max(height, pane->layout()->totalMinimumHeightForWidth(width));
    }
    sourcePane_->setFixedSize(width, height);
    targetPane_->setFixedSize(width, height);
    panes_->setFixedHeight(height);
}

bool SampleWorkspace::eventFilter(QObject* watched, QEvent* event) {
    // A pane whose texts change asks for a new layout: it may need another height.
    if (event->type() == QEvent::LayoutRequest && (watched == sourcePane_ || watched == targetPane_)) {
        layOutPanes();
    }
    // The event is only observed; handing it to the base class lets the pane still process it.
    return QScrollArea::eventFilter(watched, event);
}

// For a scroll area this event reports the viewport's new size, which is what layOutPanes() reads.
void SampleWorkspace::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    layOutPanes();
}

void SampleWorkspace::showEvent(QShowEvent* event) {
    QScrollArea::showEvent(event);
    layOutPanes();
    // Also runs when a minimised window comes back. As hideEvent() skips that case, the controller
    // can be told true twice with no false in between.
    samples_.setSourceSideShown(true);
}

void SampleWorkspace::hideEvent(QHideEvent* event) {
    QScrollArea::hideEvent(event);
    // A minimised window hides its page by itself; only leaving the section silences it.
    if (event->spontaneous()) {
        return;
    }
    samples_.stopBrowserAudition();
    samples_.setSourceSideShown(false);
}

} // namespace tessaro::app
