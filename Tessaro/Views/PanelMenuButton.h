#pragma once

#include <QAbstractButton>
#include <QIcon>

namespace tessaro::app {

// The compact button that opens a panel's menu or popover: an optional symbol, an optional title (cut at
// its end when the button is narrow) and a downward chevron at its trailing edge. The owner decides
// what a click opens. Lays out left to right in every language.
class PanelMenuButton : public QAbstractButton {
    Q_OBJECT

public:
    static constexpr int kHeight = 30;

    explicit PanelMenuButton(QWidget* parent = nullptr);

    void setSymbol(const QIcon& symbol);
    void setTitle(const QString& title);
    const QString& title() const noexcept { return title_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QIcon symbol_;
    QString title_;
    bool hovered_ = false;
};

} // namespace tessaro::app
