// SPDX-License-Identifier: GPL-3.0-or-later
// The file browser over a volume of 100 000 files (made by
// tools/make-browser-bench-image.sh; bench/browser-bench.sh runs this):
// the time from choosing the folder of 10 000 files until its list is
// drawn, and from a click on the root's check box until every tree item,
// the list and the totals show the new state. Each is done RUNS times;
// the median and the range are printed in milliseconds.
//
//   browser_bench IMAGE [RUNS]
#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QTreeWidgetItemIterator>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "core/VolumeSource.h"
#include "fs/tree/FileSystemNode.h"
#include "settings/ScanSettings.h"
#include "ui/models/FileListModel.h"
#include "ui/pages/DriveList.h"
#include "ui/pages/FileBrowserPage.h"
#include "ui/pages/PartitionMainFrame.h"
#include "ui/pages/RecModeController.h"
#include "ui/widgets/CDiskListCtrl.h"
#include "ui/widgets/CStateTreeCtrl.h"

namespace {

using namespace korvix;
using namespace korvix::ui;

class QuietProgress final : public IDIRBuildCallback {
public:
    int BeginStage(const char16_t*, int) override { return 0; }
    int StepBy(int) override { return 0; }
    int SetPosition(int) override { return 0; }
    int EndStage() override { return 0; }
    int CheckCancel() override { return 0; }
    std::u16string GetText(int) override { return {}; }
};

// Everything queued (the repaints among it) is done, and the page is drawn
// now rather than at the next frame.
void Settle(QWidget& window) {
    QApplication::processEvents();
    window.repaint();
    QApplication::processEvents();
}

void Click(QWidget* widget, QPoint at) {
    const QPointF local(at);
    QMouseEvent press(QEvent::MouseButtonPress, local, widget->mapToGlobal(local), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, local, widget->mapToGlobal(local), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(widget, &release);
}

void Report(const char* what, std::vector<double> ms) {
    std::sort(ms.begin(), ms.end());
    const double median = ms.size() % 2 ? ms[ms.size() / 2] : (ms[ms.size() / 2 - 1] + ms[ms.size() / 2]) / 2;
    std::printf("%-44s median %8.1f ms   min %8.1f   max %8.1f   (%zu runs)\n", what, median, ms.front(), ms.back(),
                ms.size());
}

double Milliseconds(const QElapsedTimer& clock) { return static_cast<double>(clock.nsecsElapsed()) / 1e6; }

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: browser_bench IMAGE [RUNS]\n");
        return 2;
    }
    const std::string image = argv[1];
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 7;

    QuietProgress progress;
    std::string error;
    QElapsedTimer clock;
    clock.start();
    auto opened = core::OpenVolumeTree({image}, {core::VolumeSource::Kind::At, 0}, DefaultScanSettings(), progress, {},
                                       error);
    if (!opened) {
        std::fprintf(stderr, "%s: %s\n", image.c_str(), error.c_str());
        return 1;
    }
    std::printf("tree built by the engine in %.1f ms\n", Milliseconds(clock));

    DriveList drives;
    CPartitionMainFrame frame(QStringList{});
    frame.resize(900, 640);
    frame.show();
    QApplication::processEvents();
    TreeOrigin origin;
    origin.device = QString::fromStdString(image);
    clock.restart();
    auto* page = new CPartitionFileBrowserPage(frame.Controller(), std::move(opened->tree), *opened->source, drives,
                                               origin);
    frame.Controller().Push(page);
    Settle(frame);
    std::printf("browser page opened and drawn in %.1f ms, %llu files\n", Milliseconds(clock),
                static_cast<unsigned long long>(page->FileCount()));

    CStateTreeCtrl& tree = page->TreeView();
    QTreeWidgetItem* volume = tree.topLevelItem(0);
    QTreeWidgetItem* big = nullptr;
    for (int i = 0; volume && i < volume->childCount(); ++i)
        if (volume->child(i)->text(0) == u"big") big = volume->child(i);
    if (!big) {
        std::fprintf(stderr, "%s: no folder \"big\" under the volume\n", image.c_str());
        return 1;
    }

    std::vector<double> open;
    for (int run = 0; run < runs; ++run) {
        tree.setCurrentItem(volume);
        Settle(frame);
        clock.restart();
        tree.setCurrentItem(big);
        Settle(frame);
        open.push_back(Milliseconds(clock));
        if (!page->ListModel() || page->ListModel()->GetRowCount() != 10000) {
            std::fprintf(stderr, "the list shows %d rows, not 10000\n", page->ListModel() ? page->ListModel()->GetRowCount() : -1);
            return 1;
        }
    }

    // The root's box, clicked as a user does, with the big folder listed:
    // alternately checks and unchecks everything.
    std::vector<double> check;
    tree.scrollToItem(volume);
    Settle(frame);
    const QPoint box = tree.StateImageRect(volume).center();
    for (int run = 0; run < 2 * runs; ++run) {
        const int before = CStateTreeCtrl::StateImage(volume);
        clock.restart();
        Click(tree.viewport(), box);
        Settle(frame);
        check.push_back(Milliseconds(clock));
        const int after = CStateTreeCtrl::StateImage(volume);
        bool every = after != before;
        for (QTreeWidgetItemIterator it(&tree); *it; ++it) every = every && CStateTreeCtrl::StateImage(*it) == after;
        if (!every) {
            std::fprintf(stderr, "run %d: not every tree item shows the root's new state\n", run);
            return 1;
        }
    }

    Report("open the folder of 10 000 files", open);
    Report("check or uncheck the root (100 000 files)", check);
    return 0;
}
