#include "Tessaro/Views/SourceSetlistPanel.h"

#include "Tessaro/Views/LocalizedText.h"
#include "Tessaro/Views/PageRangeControl.h"
#include "Tessaro/Views/SoundTile.h"
#include "Tessaro/Views/StudioTheme.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>

namespace tessaro::app {

namespace {

// The word a source tile shows for what its slot plays.
QString kindWord(const PCGSlotSummary& summary) {
    if (!summary.reference) {
        return QStringLiteral("SONG");
    }
    return summary.reference->kind == PCGObjectKind::combi ? QStringLiteral("COMBI") : QStringLiteral("PROG");
}

} // namespace

SourceSetlistPanel::SourceSetlistPanel(SourceSession& source, TaskRunner& tasks, QWidget* parent)
    : StudioPanel(parent), source_(source), tasks_(tasks), title_(new QLabel(this)), name_(new QLabel(this)),
      open_(new QPushButton(this)), setlists_(new QComboBox(this)), pager_(new PageRangeControl(this)) {
    auto* header = new QHBoxLayout();
    header->setSpacing(10);
    title_->setFont(StudioTheme::font(22, QFont::Bold));
    title_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    name_->setFont(StudioTheme::font(15));
    StudioTheme::useSecondaryText(name_);
    name_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    open_->setIcon(StudioTheme::symbol({"document-open", "folder-open"}, QStyle::SP_DialogOpenButton));
    header->addWidget(title_, 0, Qt::AlignBaseline);
    header->addWidget(name_, 1, Qt::AlignBaseline);
    header->addSpacing(4);
    header->addWidget(open_);
    column()->addLayout(header);

    auto* picker = new QHBoxLayout();
    picker->setSpacing(12);
    setlists_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setlists_->setMinimumHeight(30);
    picker->addWidget(setlists_, 1);
    picker->addWidget(pager_);
    column()->addLayout(picker);

    auto* grid = new QGridLayout();
    grid->setSpacing(8);
    for (std::size_t index = 0; index < tiles_.size(); ++index) {
        tiles_[index] = new SoundTile(this);
        grid->addWidget(tiles_[index], static_cast<int>(index) / kColumns,
                        static_cast<int>(index) % kColumns);
    }
    column()->addLayout(grid);

    connect(open_, &QPushButton::clicked, this, &SourceSetlistPanel::openSourceRequested);
    connect(setlists_, &QComboBox::activated, this,
            [this](int index) { source_.setSelectedList(setlists_->itemData(index).toInt()); });
    connect(pager_, &PageRangeControl::pageRequested, &source_, &SourceSession::setSourcePage);
    connect(&source_, &SourceSession::sourceChanged, this, [this] {
        refreshSetlists();
        refreshTiles();
    });
    connect(&source_, &SourceSession::selectionChanged, this, &SourceSetlistPanel::refreshTiles);
    connect(&tasks_, &TaskRunner::loadingChanged, this, &SourceSetlistPanel::refreshEnabled);
    retranslate();
    refreshEnabled();
}

void SourceSetlistPanel::retranslate() {
    title_->setText(localized(std::string_view("Quelle")));
    open_->setText(localized(std::string_view("Quelle öffnen …")));
    setlists_->setAccessibleName(localized(std::string_view("Setlist")));
    pager_->retranslate();
    refreshSetlists();
    refreshTiles();
}

void SourceSetlistPanel::refreshSetlists() {
    // Shown verbatim: a file name; translated: the note that no source is open.
    name_->setText(source_.sourceURL() ? source_.sourceName() : localized(source_.sourceName()));
    const QSignalBlocker quiet(setlists_);
    setlists_->clear();
    const auto setlists = source_.setlists();
    if (setlists.empty()) {
        setlists_->addItem(localized(std::string_view("Keine Quelle geöffnet")), 0);
    }
    for (const auto& [number, name] : setlists) {
        setlists_->addItem(QStringLiteral("%1 \u00B7 %2")
                               .arg(number, 3, 10, QLatin1Char('0'))
                               .arg(QString::fromStdString(name)),
                           number);
    }
    setlists_->setCurrentIndex(std::max(0, setlists_->findData(source_.selectedList())));
}

void SourceSetlistPanel::refreshTiles() {
    const QSignalBlocker quiet(setlists_);
    setlists_->setCurrentIndex(std::max(0, setlists_->findData(source_.selectedList())));
    pager_->setPage(source_.sourcePage());
    const int first = source_.sourcePage() * SourceSession::kSlotsPerPage;
    for (std::size_t index = 0; index < tiles_.size(); ++index) {
        const int number = first + static_cast<int>(index);
        SoundTileContent content{number, {}, {}, 0, false, true};
        if (const PCGSlotSummary* summary = source_.slot(number)) {
            content = {number,
                       QString::fromStdString(summary->name),
                       kindWord(*summary),
                       summary->settings.colorIndex,
                       false,
                       false};
        }
        tiles_[index]->setContent(content);
    }
}

void SourceSetlistPanel::refreshEnabled() {
    open_->setEnabled(!tasks_.loading());
}

} // namespace tessaro::app
