// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/text/Manual.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTextBrowser>
#include <QVBoxLayout>

#include "ui/text/DRConfig.h"

namespace korvix::ui {
namespace {

// The file name looked for in each candidate folder, and also the compiled-in copy's name under
// qrc:/manual/.
constexpr char kManualName[] = "manual.html";

// A QPointer becomes null on its own once the viewer is deleted (it closes with WA_DeleteOnClose),
// so a closed viewer is never reused.
QPointer<CManualViewer>& LastViewer() {
    static QPointer<CManualViewer> viewer;
    return viewer;
}

// Reuses the open viewer, else makes a parentless top-level one that deletes itself on close and
// stores it, so later calls and Current() find it.
void ShowHere(const QUrl& url) {
    CManualViewer* viewer = LastViewer();
    if (!viewer) {
        viewer = new CManualViewer;
        viewer->setAttribute(Qt::WA_DeleteOnClose);
        LastViewer() = viewer;
    }
    viewer->Show(url);
}

}  // namespace

// Candidates are tried in order and the first regular file wins. It is returned canonical, so
// "<program>/../share/doc/korvix/manual.html" comes back without the "..". Gives "" when no
// candidate exists.
QString ManualPath() {
    const QString programFolder = QCoreApplication::applicationDirPath();
    const QString candidates[] = {
        programFolder + u'/' + QLatin1String(kManualName),
#ifdef KORVIX_INSTALL_DOCDIR
        QStringLiteral(KORVIX_INSTALL_DOCDIR "/") + QLatin1String(kManualName),
#endif
        programFolder + QStringLiteral("/../share/doc/korvix/") + QLatin1String(kManualName),
    };
    for (const QString& candidate : candidates)
        if (QFileInfo(candidate).isFile()) return QFileInfo(candidate).canonicalFilePath();
    return {};
}

// With no manual file and section "support" this gives qrc:/manual/manual.html#support.
QUrl ManualUrl(const QString& section) {
    const QString path = ManualPath();
    QUrl url = path.isEmpty() ? QUrl(QStringLiteral("qrc:/manual/") + QLatin1String(kManualName))
                              : QUrl::fromLocalFile(path);
    if (!section.isEmpty()) url.setFragment(section);
    return url;
}

// An unset variable and an empty one both give xdg-open.
QString UrlOpenerProgram() {
    const QString program = QProcessEnvironment::systemEnvironment().value(QStringLiteral("KORVIX_OPEN_COMMAND"));
    return program.isEmpty() ? QStringLiteral("xdg-open") : program;
}

void OpenUrlOrShowHere(const QUrl& url) {
    // A browser cannot read the compiled-in copy.
    if (url.scheme() == u"qrc") {
        ShowHere(url);
        return;
    }
    // Not waited for: xdg-open may run the browser itself until it closes.
    // It ends with a failure at once when no browser is there. The process
    // object is not parented, so that ending the program leaves the browser be.
    auto* opener = new QProcess;
    // A crash or a non-zero exit falls back to the in-program viewer; exit 0 only frees the
    // process object.
    QObject::connect(opener, &QProcess::finished, opener, [opener, url](int exitCode, QProcess::ExitStatus status) {
        if (status != QProcess::NormalExit || exitCode != 0) ShowHere(url);
        opener->deleteLater();
    });
    // A process that fails to start emits no finished, so this branch alone must free the object
    // then; other errors are left to finished.
    QObject::connect(opener, &QProcess::errorOccurred, opener, [opener, url](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart) return;
        ShowHere(url);
        opener->deleteLater();
    });
    // The opener's errors reach the program's own stderr; its output is thrown away.
    opener->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    opener->setStandardOutputFile(QProcess::nullDevice());
    // FullyEncoded percent-escapes spaces and non-ASCII characters, so the address stays one
    // argument.
    opener->start(UrlOpenerProgram(), {url.toString(QUrl::FullyEncoded)});
}

CManualViewer::CManualViewer(QWidget* parent) : QDialog(parent), m_browser(new QTextBrowser(this)) {
    setObjectName(QStringLiteral("manualViewer"));
    setWindowTitle(GetConfig().GetProductName());
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    m_browser->setObjectName(QStringLiteral("manualText"));
    // Internal links load inside this browser; external links are not handed to the desktop.
    m_browser->setOpenLinks(true);
    m_browser->setOpenExternalLinks(false);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_browser, 1);
    layout->addWidget(buttons);
    resize(720, 560);
}

void CManualViewer::Show(const QUrl& url) {
    QUrl page = url;
    page.setFragment({});
    // Only a different page, compared without fragments, is loaded again, so jumping to another
    // section of the shown page keeps it.
    if (m_browser->source().adjusted(QUrl::RemoveFragment) != page) m_browser->setSource(page);
    if (url.hasFragment()) m_browser->scrollToAnchor(url.fragment());
    else m_browser->scrollToAnchor(QString());
    // Brings an existing viewer, possibly hidden or covered, to the front.
    show();
    raise();
    activateWindow();
}

// Null once the last viewer has closed.
CManualViewer* CManualViewer::Current() { return LastViewer(); }

}  // namespace korvix::ui
