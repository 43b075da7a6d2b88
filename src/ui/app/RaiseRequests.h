// SPDX-License-Identifier: GPL-3.0-or-later
// A second start of the program brings the running window forward: the
// worker listens on a local socket beside its instance lock (in the user's
// own runtime folder), and a start that finds the lock held asks through it
// before it says "already running".
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class QLocalServer;
class QWidget;

namespace korvix::ui {

/// The socket's path: "<folder>/<name>.raise".
[[nodiscard]] QString RaiseSocketPath(const QString& folder, const QString& name);

/// The running worker's end: while it lives, each request brings `window`
/// (which outlives the listener) to the front.
class CRaiseListener final : public QObject {
    Q_OBJECT
public:
    /// Listens at RaiseSocketPath; a socket left by a copy that crashed is
    /// replaced (the caller holds the instance lock, so no copy uses it).
    CRaiseListener(const QString& folder, const QString& name, QWidget& window);
    ~CRaiseListener() override;

    [[nodiscard]] bool IsListening() const;

signals:
    /// A second start asked, and the window was brought forward.
    void Raised();

private:
    QLocalServer* m_server;
    QPointer<QWidget> m_window;
};

/// The second start's end: asks the copy listening at RaiseSocketPath to
/// show its window; true once it answered. Needs the QApplication; waits at
/// most `timeoutMs`.
bool AskRunningWindowForward(const QString& folder, const QString& name, int timeoutMs = 2000);

/// Shows `window` restored, on top and active (the window manager may still
/// only mark it as wanting attention).
void BringForward(QWidget& window);

}  // namespace korvix::ui
