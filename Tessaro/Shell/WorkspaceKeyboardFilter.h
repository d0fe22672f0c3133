#pragma once

#include "Tessaro/Shell/WorkspaceKeyboard.h"

#include <QObject>
#include <functional>

class QKeyEvent;
class QWidget;

namespace tessaro::app {

// Watches the key presses of one window before its widgets see them and hands the workspace's own keys
// (WorkspaceKeyboard::route) to `action`, consuming them, also when the window does nothing with a key.
// Presses in the window's dialogs and in text fields pass on.
class WorkspaceKeyboardFilter : public QObject {
public:
    // `handledKeys` is asked at each press, so it follows the section shown.
    WorkspaceKeyboardFilter(QWidget& window, std::function<std::set<QString>()> handledKeys,
                            std::function<void(const QString&)> action);
    ~WorkspaceKeyboardFilter() override;

    // The key name of `event` pressed in `receiver`, or none to let it pass.
    std::optional<QString> keyFor(const QObject* receiver, const QKeyEvent& event) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget& window_;
    std::function<std::set<QString>()> handledKeys_;
    std::function<void(const QString&)> action_;
};

} // namespace tessaro::app
