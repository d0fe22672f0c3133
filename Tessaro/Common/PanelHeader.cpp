#include "Tessaro/Common/PanelHeader.h"

#include "Tessaro/Common/PanelMenuButton.h"
#include "Tessaro/Common/StudioTheme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>

namespace tessaro::app::PanelHeader {

namespace {

constexpr int kTitlePixels = 22;
constexpr int kSubtitlePixels = 15;

// A label that cuts its text in the middle to the width it is given instead of asking for more.
class MiddleElidedLabel : public QLabel {
public:
    using QLabel::QLabel;

    QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(contentsRect(), Qt::AlignLeft | Qt::AlignVCenter,
                         fontMetrics().elidedText(text(), Qt::ElideMiddle, contentsRect().width()));
    }
};

} // namespace

QLabel* title(QWidget* panel) {
    auto* label = new QLabel(panel);
    label->setFont(StudioTheme::font(kTitlePixels, QFont::Bold));
    label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    // As high as the menu button beside it, so both panels' rows line up with or without one.
    label->setMinimumHeight(PanelMenuButton::kHeight);
    return label;
}

QLabel* subtitle(QWidget* panel) {
    auto* label = new MiddleElidedLabel(panel);
    label->setFont(StudioTheme::font(kSubtitlePixels));
    StudioTheme::useSecondaryText(label);
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    return label;
}

QHBoxLayout* row(QLabel* title, QLabel* subtitle, QWidget* trailing) {
    auto* header = new QHBoxLayout();
    header->setSpacing(10);
    header->addWidget(title, 0, Qt::AlignBaseline);
    header->addWidget(subtitle, 1, Qt::AlignBaseline);
    header->addSpacing(4);
    if (trailing != nullptr) {
        header->addWidget(trailing, 0, Qt::AlignVCenter);
    }
    return header;
}

QHBoxLayout* searchRow(QLineEdit* search, QWidget* trailing) {
    auto* row = new QHBoxLayout();
    row->setSpacing(8);
    search->setClearButtonEnabled(true);
    search->setMinimumHeight(PanelMenuButton::kHeight);
    row->addWidget(search, 1);
    row->addWidget(trailing);
    return row;
}

} // namespace tessaro::app::PanelHeader
