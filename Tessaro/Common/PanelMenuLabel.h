#pragma once

#include <QAbstractButton>
#include <QIcon>
#include <QString>
#include <optional>

namespace tessaro::app {

// The compact framed label of a panel's menu: a symbol, an optional title and a downward chevron in one
// row, exactly `width` pixels wide and 24 high, on a faint light fill with a faint light border. A
// title too long for the width is shrunk down to three quarters of its size and then cut at its end.
// The owner decides what a click opens. The title is a German source text, translated when shown.
class PanelMenuLabel : public QAbstractButton {
    Q_OBJECT

public:
    static constexpr int kHeight = 24;
    // The label of the set-list panels' menus: the checklist symbol alone, 44 pixels wide.
    static constexpr int kChecklistWidth = 44;

    PanelMenuLabel(std::optional<QString> title, QIcon symbol, int width, QWidget* parent = nullptr);

    const std::optional<QString>& title() const noexcept { return title_; }
    // The title's pixel size as drawn now (it shrinks to fit, to no less than 75 %).
    qreal titlePixelSize() const;
    // Shows the title again in the interface language.
    void retranslate();

    // The symbol of the set-list panels' menus.
    static QIcon checklistSymbol();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QFont titleFont() const;

    std::optional<QString> title_;
    QIcon symbol_;
};

} // namespace tessaro::app
