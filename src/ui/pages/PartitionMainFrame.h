// SPDX-License-Identifier: GPL-3.0-or-later
// The top-level window of the worker process: one page at a time, the top
// of a stack of recovery steps.
#pragma once

#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <memory>

namespace korvix::ui {

class PartitionRecModeController;

class CPartitionMainFrame : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMinimumWidth = 610;
    static constexpr int kMinimumHeight = 480;

    /// `images` are disk images offered on the home page beside the
    /// machine's drives (paths as given with --image).
    explicit CPartitionMainFrame(const QStringList& images, QWidget* parent = nullptr);
    ~CPartitionMainFrame() override;

    [[nodiscard]] PartitionRecModeController& Controller() const { return *m_controller; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    std::unique_ptr<PartitionRecModeController> m_controller;
    QPointer<QWidget> m_lastFocus;
};

}  // namespace korvix::ui
