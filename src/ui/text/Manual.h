// SPDX-License-Identifier: GPL-3.0-or-later
// The program's manual: an HTML page installed beside the program (and in
// the documentation folder), also compiled in, so that Help always leads
// somewhere. It opens in the desktop's browser; when no browser answers, the
// program shows it itself.
#pragma once

#include <QDialog>
#include <QString>
#include <QUrl>

class QTextBrowser;

namespace korvix::ui {

/// The manual's file: beside the program, else in the installed
/// documentation folder; "" when neither exists (the compiled-in copy serves).
[[nodiscard]] QString ManualPath();

/// The manual at `section` ("support", "languages"...; "" for the top): the
/// file's address, or the compiled-in copy's ("qrc:") without the file.
[[nodiscard]] QUrl ManualUrl(const QString& section = {});

/// The program that opens addresses in the desktop's browser:
/// KORVIX_OPEN_COMMAND when set (tests), else xdg-open.
[[nodiscard]] QString UrlOpenerProgram();

/// Opens `url` with the desktop's browser, and shows it in the program's own
/// viewer when the browser cannot be started, or its opener ends with a
/// failure (no browser, no handler for the address). Returns at once: the
/// opener's answer arrives later.
void OpenUrlOrShowHere(const QUrl& url);

/// The in-program viewer: the page in a QTextBrowser, links followed in it.
class CManualViewer final : public QDialog {
    Q_OBJECT
public:
    explicit CManualViewer(QWidget* parent = nullptr);
    void Show(const QUrl& url);
    [[nodiscard]] QTextBrowser* Browser() const { return m_browser; }

    /// The viewer shown last, if it is still open.
    [[nodiscard]] static CManualViewer* Current();

private:
    QTextBrowser* m_browser;
};

}  // namespace korvix::ui
