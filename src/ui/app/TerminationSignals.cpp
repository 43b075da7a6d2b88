// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/app/TerminationSignals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <cerrno>

namespace korvix::ui {
namespace {

// A pipe from the signal handler to the event loop: the handler writes to end 1, the notifier
// reads end 0. -1 means not set up.
int g_pipe[2] = {-1, -1};

// Only write() here: the event loop does the rest when the byte arrives.
void OnTerminationSignal(int) {
    // write() may change errno, so errno is restored for the code the signal interrupted.
    const int savedErrno = errno;
    const char byte = 1;
    (void)!::write(g_pipe[1], &byte, 1);
    errno = savedErrno;
}

}  // namespace

void QuitOnTerminationSignals() {
    // A second call returns at once because g_pipe[0] is set. A failed pipe2() installs no
    // handler.
    if (g_pipe[0] >= 0 || ::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    auto* notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, QCoreApplication::instance(), [] {
        char buffer[16];
        // Reads until the non-blocking pipe is empty, so several signals lead to one quit.
        while (::read(g_pipe[0], buffer, sizeof buffer) > 0) {
        }
        QCoreApplication::quit();
    });
    struct sigaction action {};
    action.sa_handler = &OnTerminationSignal;
    // System calls cut short by these signals resume instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    // Installed after the notifier, so every signal finds the pipe and its reader ready.
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(signal, &action, nullptr);
}

}  // namespace korvix::ui
