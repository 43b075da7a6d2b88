// SPDX-License-Identifier: GPL-3.0-or-later
// preview_exit_helper IMAGE NAME MODE: previews file NAME at the top of the
// FAT volume IMAGE and, once the preview window is up, prints
// "SHOWN <temporary folder>" and then ends by MODE: "quit" waits for
// SIGTERM (the program's own handler quits the event loops), "exit" calls
// exit(0) from inside the preview window once a line arrives on stdin.
#include <QApplication>
#include <QDialog>
#include <QSocketNotifier>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/VolumeSource.h"
#include "fs/tree/FileProperties.h"
#include "settings/ScanSettings.h"
#include "support/StubProgress.h"
#include "ui/app/TerminationSignals.h"
#include "ui/preview/DRFilePreviewDlg.h"
#include "ui/preview/FilePreview.h"
#include "ui/preview/TempPathName.h"

namespace {

class OnPreviewShown final : public QObject {
public:
    explicit OnPreviewShown(std::string mode) : m_mode(std::move(mode)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Show || !qobject_cast<korvix::ui::DRFilePreviewDlg*>(watched)) return false;
        std::printf("SHOWN %s\n", korvix::ui::CTempPathNameSignle::Instance().Folder().c_str());
        std::fflush(stdout);
        if (m_mode == "exit") {
            // Once the test has looked and writes a line.
            auto* input = new QSocketNotifier(0, QSocketNotifier::Read, this);
            connect(input, &QSocketNotifier::activated, [] { std::exit(0); });
        }
        return false;
    }

private:
    std::string m_mode;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) return 2;
    QApplication app(argc, argv);
    korvix::ui::QuitOnTerminationSignals();
    std::string error;
    korvix::test::StubProgress progress;
    auto opened = korvix::core::OpenVolumeTree({argv[1]}, {}, korvix::DefaultScanSettings(), progress, {}, error);
    if (!opened) return 3;
    const std::u16string name = QString::fromLocal8Bit(argv[2]).toStdU16String();
    korvix::CFileNode* node = opened->tree->GetFirstChild();
    while (node && node->GetProperties()->GetName() != name) node = node->GetNextSibling();
    if (!node) return 4;
    OnPreviewShown watcher(argv[3]);
    app.installEventFilter(&watcher);
    // From inside the program's event loop, as a double click would.
    QTimer::singleShot(0, [&] { QCoreApplication::exit(korvix::ui::PreviewFile(nullptr, *opened->source, node) ? 0 : 5); });
    return QApplication::exec();
}
