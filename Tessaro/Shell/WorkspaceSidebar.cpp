#include "Tessaro/Shell/WorkspaceSidebar.h"

#include "Tessaro/Common/LocalizedText.h"
#include "Tessaro/Common/StudioTheme.h"
#include "Tessaro/Shell/LanguagePicker.h"

#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>

namespace tessaro::app {

namespace {

constexpr int kPadding = 12;
constexpr int kSidebarSpacing = 7;
// The rows closed up most stand this far apart.
constexpr int kTightSpacing = 2;

// How much lower a row is than a full one at `density`: the theme's padding above and below shrinks from
// 13 to 5 (compact) or to 1 (tight).
int rowSaving(WorkspaceSidebar::Density density) {
    switch (density) {
    case WorkspaceSidebar::Density::full:
        return 0;
    case WorkspaceSidebar::Density::compact:
        return 2 * (13 - 5);
    case WorkspaceSidebar::Density::tight:
        return 2 * (13 - 1);
    }
    return 0;
}

int rowSpacing(WorkspaceSidebar::Density density) {
    return density == WorkspaceSidebar::Density::tight ? kTightSpacing : kSidebarSpacing;
}

const char* densityName(WorkspaceSidebar::Density density) {
    switch (density) {
    case WorkspaceSidebar::Density::full:
        return "";
    case WorkspaceSidebar::Density::compact:
        return "compact";
    case WorkspaceSidebar::Density::tight:
        return "tight";
    }
    return "";
}

QIcon sectionSymbol(WorkspaceSection section) {
    switch (section) {
    case WorkspaceSection::setlists:
        return StudioTheme::symbol({"view-list", "view-list-bullet"}, QStyle::SP_FileDialogListView);
    case WorkspaceSection::programs:
        return StudioTheme::symbol({"input-keyboard"}, QStyle::SP_ComputerIcon);
    case WorkspaceSection::combis:
        return StudioTheme::symbol({"view-paged", "view-dual"}, QStyle::SP_FileDialogDetailedView);
    case WorkspaceSection::drumkits:
        return StudioTheme::symbol({"view-grid", "view-app-grid"}, QStyle::SP_FileDialogContentsView);
    case WorkspaceSection::waveSequences:
        return StudioTheme::symbol({"media-playlist-repeat"}, QStyle::SP_BrowserReload);
    case WorkspaceSection::samples:
        return StudioTheme::symbol({"audio-x-generic"}, QStyle::SP_MediaPlay);
    case WorkspaceSection::settings:
        return StudioTheme::symbol({"preferences-system", "emblem-system"}, QStyle::SP_FileDialogInfoView);
    }
    return {};
}

} // namespace

WorkspaceSidebar::WorkspaceSidebar(WorkspaceNavigation& navigation, TaskRunner& tasks,
                                   ProjectSession& project, WorkspaceGuard& guard, AppSettings& settings,
                                   std::set<WorkspaceSection> available, QWidget* parent)
    : QWidget(parent), navigation_(navigation), tasks_(tasks), project_(project),
      available_(std::move(available)), picker_(new LanguagePicker(this)), heading_(new QLabel(this)),
      summary_(new QLabel(this)) {
    setFixedWidth(kWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    column->setSpacing(kSidebarSpacing);

    auto* scroll = new QScrollArea(this);
    scroll_ = scroll;
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Below the window's smallest height the sections, closed up as far as they go, no longer fit above the
    // language and project summary; they scroll then rather than being cut off out of reach.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* list = new QWidget(scroll);
    list_ = list;
    auto* rows = new QVBoxLayout(list);
    listLayout_ = rows;
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(kSidebarSpacing);
    for (const WorkspaceSection section : allWorkspaceSections) {
        if (section == WorkspaceSection::settings) {
            auto* divider = StudioTheme::dividerLine(Qt::Horizontal, list);
            rows->addSpacing(12 - kSidebarSpacing);
            rows->addWidget(divider);
            rows->addSpacing(12 - kSidebarSpacing);
        }
        auto* row = new QPushButton(sectionSymbol(section), QString(), list);
        row->setObjectName(QStringLiteral("sectionRow"));
        row->setCheckable(true);
        row->setIconSize(QSize(16, 16));
        // As wide as the list, never wider: a row asking for more than the sidebar's width would widen the
        // list beyond the scroll area and lose its right edge, highlight and all.
        row->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        row->setFocusPolicy(Qt::TabFocus);
        connect(row, &QPushButton::clicked, this, [this, section] {
            navigation_.selectSection(section);
            refreshRows(); // a refused or parked change leaves the highlight where it was
        });
        rows->addWidget(row);
        rows_.emplace(section, row);
    }
    rows->addStretch(1);
    scroll->setWidget(list);
    column->addWidget(scroll, 1);

    picker_->setSelection(settings.appLanguage());
    column->addWidget(picker_);
    column->addSpacing(10);
    connect(picker_, &LanguagePicker::languageChosen, this, [this, &guard, &settings](const QString& code) {
        guard.requestDetailNavigation([&settings, code] { settings.setAppLanguage(code); });
        picker_->setSelection(settings.appLanguage()); // until the choice is stored, the old one shows
    });
    connect(&settings, &AppSettings::appLanguageChanged, this,
            [this, &settings] { picker_->setSelection(settings.appLanguage()); });

    heading_->setFont(StudioTheme::font(9, QFont::DemiBold));
    StudioTheme::useSecondaryText(heading_);
    summary_->setFont(StudioTheme::font(11));
    summary_->setWordWrap(true);
    StudioTheme::useSecondaryText(summary_);
    column->addWidget(heading_);
    column->addWidget(summary_);

    connect(&navigation_, &WorkspaceNavigation::sectionChanged, this, &WorkspaceSidebar::refreshRows);
    connect(&tasks_, &TaskRunner::loadingChanged, this, &WorkspaceSidebar::refreshRows);
    connect(&project_, &ProjectSession::projectChanged, this, &WorkspaceSidebar::refreshSummary);
    retranslate();
}

namespace {

// The section's name (its stored name) in the interface language. Written out here so that every title
// stands at the call that translates it.
QString sectionTitle(WorkspaceSection section) {
    switch (section) {
    case WorkspaceSection::setlists:
        return localized(std::string_view("Setlists"));
    case WorkspaceSection::programs:
        return localized(std::string_view("Programs"));
    case WorkspaceSection::combis:
        return localized(std::string_view("Combis"));
    case WorkspaceSection::drumkits:
        return localized(std::string_view("Drumkits"));
    case WorkspaceSection::waveSequences:
        return localized(std::string_view("WaveSeq"));
    case WorkspaceSection::samples:
        return localized(std::string_view("Samples"));
    case WorkspaceSection::settings:
        return localized(std::string_view("Einstellungen"));
    }
    return localized(toString(section));
}

} // namespace

QString WorkspaceSidebar::summaryText() const {
    const auto& project = project_.project();
    const auto setlists = project ? project->draftSetlists.size() : 0;
    const auto sources = project ? project->sources.size() : 0;
    return localized(QStringLiteral("Setlists: %1\nGesicherte Quellen: %2").arg(setlists).arg(sources));
}

void WorkspaceSidebar::retranslate() {
    for (const auto& [section, row] : rows_) {
        row->setText(sectionTitle(section));
        row->setAccessibleName(sectionTitle(section));
        // A section without its page yet is shown disabled; the tooltip says why rather than leaving a
        // row that looks clickable and does nothing.
        row->setToolTip(available_.contains(section)
                            ? QString()
                            : localized(std::string_view("Dieser Bereich ist noch nicht verfügbar.")));
    }
    picker_->retranslate();
    heading_->setText(localized(std::string_view("ARBEITSPROJEKT")));
    summary_->setToolTip(localized(std::string_view(
        "Anzahl der im Zielprojekt gesicherten Quellen. Weitere Sets können jederzeit über Quelle öffnen "
        "hinzugefügt werden.")));
    refreshRows();
    refreshSummary();
}

void WorkspaceSidebar::refreshRows() {
    const bool loading = tasks_.loading();
    for (const auto& [section, row] : rows_) {
        const bool current = section == navigation_.section();
        row->setChecked(current);
        row->setFont(StudioTheme::font(14, current ? QFont::DemiBold : QFont::Normal));
        row->setEnabled(!loading && available_.contains(section));
    }
    picker_->setEnabled(!loading);
}

void WorkspaceSidebar::refreshSummary() {
    // Lines 5 pixels apart, as the project's figures are read together.
    summary_->setText(
        QStringLiteral("<div style='line-height: 140%;'>%1</div>")
            .arg(summaryText().toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>"))));
}

void WorkspaceSidebar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    refreshCompact();
}

void WorkspaceSidebar::refreshCompact() {
    const int rows = static_cast<int>(rows_.size());
    const int gaps = listLayout_->count() - 1; // between rows, the divider's spaces and the closing stretch
    // The list's height with full rows, worked out from its height at the density it has now.
    const int fullHeight = list_->sizeHint().height() + rows * rowSaving(density_) +
                           gaps * (kSidebarSpacing - rowSpacing(density_));
    const int room = scroll_->viewport()->height();
    Density density = Density::tight; // lower still, the rows scroll
    for (const Density candidate : {Density::full, Density::compact}) {
        if (fullHeight - rows * rowSaving(candidate) - gaps * (kSidebarSpacing - rowSpacing(candidate)) <= room) {
            density = candidate;
            break;
        }
    }
    if (density == density_) {
        return;
    }
    density_ = density;
    listLayout_->setSpacing(rowSpacing(density));
    for (const auto& [section, row] : rows_) {
        row->setProperty("density", densityName(density));
        row->style()->unpolish(row);
        row->style()->polish(row);
        row->updateGeometry();
    }
}

void WorkspaceSidebar::paintEvent(QPaintEvent*) {
    QPainter(this).fillRect(rect(), StudioTheme::withOpacity(StudioTheme::surface(), 0.35));
}

} // namespace tessaro::app
