#include "Tessaro/Views/SlotTileGrid.h"

#include "Tessaro/Views/SoundTile.h"

#include <QGridLayout>

namespace tessaro::app {

namespace {

constexpr int kSpacing = 8;

} // namespace

SlotTileGrid::SlotTileGrid(QWidget* parent) : QWidget(parent) {
    setLayoutDirection(Qt::LeftToRight);
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(kSpacing);
    for (int index = 0; index < kTiles; ++index) {
        auto* tile = new SoundTile(this);
        tiles_[static_cast<std::size_t>(index)] = tile;
        grid->addWidget(tile, index / kColumns, index % kColumns);
        connect(tile, &SoundTile::clicked, this,
                [this, index](Qt::KeyboardModifiers modifiers) { Q_EMIT tileClicked(index, modifiers); });
        connect(tile, &SoundTile::contextMenuRequested, this,
                [this, index](const QPoint& place) { Q_EMIT tileMenuRequested(index, place); });
    }
}

} // namespace tessaro::app
