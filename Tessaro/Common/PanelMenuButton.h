#pragma once

#include <QAbstractButton>
#include <QIcon>
#include <functional>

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
    // Makes a click close the owner's popover while `isOpen` says it is open, and open it otherwise.
    void togglesPopover(std::function<bool()> isOpen, std::function<void()> open,
                        std::function<void()> close);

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
