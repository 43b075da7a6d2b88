// SPDX-License-Identifier: GPL-3.0-or-later
// A second start brings the running window forward: the request travels
// over the local socket beside the instance lock, as between two processes
// (the asking side runs on a thread of its own, the window's side answers
// from the event loop).
#include "ui/app/RaiseRequests.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QWidget>
#include <atomic>
#include <memory>

namespace korvix::ui {
namespace {

constexpr char kName[] = "{7E99BEDA-7D57-4eee-A9E5-E17E07BB68BB}";

// Asks from another thread while this one runs the event loop.
bool AskFromAnotherThread(const QString& folder) {
    std::atomic<int> answer{-1};
    std::unique_ptr<QThread> thread(QThread::create([&] { answer = AskRunningWindowForward(folder, QString::fromLatin1(kName), 3000); }));
    thread->start();
    QElapsedTimer clock;
    clock.start();
    while (answer < 0 && clock.elapsed() < 5000) QApplication::processEvents(QEventLoop::AllEvents, 20);
    thread->wait();
    return answer == 1;
}

TEST(RaiseRequestsTest, ASecondStartRestoresAndActivatesTheRunningWindow) {
    QTemporaryDir dir;
    QWidget window;
    window.setWindowTitle(QStringLiteral("running"));
    window.resize(300, 200);
    window.showMinimized();
    QWidget other;  // the window the user works in meanwhile
    other.show();
    other.activateWindow();
    QApplication::processEvents();
    ASSERT_TRUE(window.isMinimized());

    CRaiseListener listener(dir.path(), QString::fromLatin1(kName), window);
    ASSERT_TRUE(listener.IsListening());
    int raised = 0;
    QObject::connect(&listener, &CRaiseListener::Raised, [&] { ++raised; });
    EXPECT_TRUE(AskFromAnotherThread(dir.path()));
    EXPECT_EQ(raised, 1);
    QApplication::processEvents();
    EXPECT_FALSE(window.isMinimized());
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(QApplication::activeWindow(), &window);
}

TEST(RaiseRequestsTest, NoRunningCopyIsNoAnswerAndAStaleSocketIsReplaced) {
    QTemporaryDir dir;
    EXPECT_FALSE(AskRunningWindowForward(dir.path(), QString::fromLatin1(kName), 500));

    // A copy that crashed left its socket file behind: the next copy listens anyway.
    QFile stale(RaiseSocketPath(dir.path(), QString::fromLatin1(kName)));
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.close();
    QWidget window;
    CRaiseListener listener(dir.path(), QString::fromLatin1(kName), window);
    EXPECT_TRUE(listener.IsListening());
    EXPECT_TRUE(AskFromAnotherThread(dir.path()));
    EXPECT_TRUE(window.isVisible());
}

}  // namespace
}  // namespace korvix::ui
