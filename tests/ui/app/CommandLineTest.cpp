// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/app/CommandLine.h"

#include <gtest/gtest.h>

namespace korvix::ui {
namespace {

TEST(CommandLineTest, RoleByFirstArgumentThenImages) {
    struct Case {
        QStringList arguments;
        ProgramRole role;
        QStringList images;
    };
    const QString image = QStringLiteral("--image");
    // "-run demo.img" is Invalid because a file must follow "--image", and an empty file name
    // after "--image" counts as missing, so an image list never holds an empty entry.
    const Case cases[] = {
        {{}, ProgramRole::Supervisor, {}},
        {{image, QStringLiteral("a.img"), image, QStringLiteral("b c.img")}, ProgramRole::Supervisor,
         {QStringLiteral("a.img"), QStringLiteral("b c.img")}},
        {{QStringLiteral("-run")}, ProgramRole::Worker, {}},
        {{QStringLiteral("-run"), image, QStringLiteral("/x/demo.img")}, ProgramRole::Worker,
         {QStringLiteral("/x/demo.img")}},
        {{QStringLiteral("-report")}, ProgramRole::Reporter, {}},
        // Refused: another role name, another case, a missing file, extra words.
        {{QStringLiteral("-Run")}, ProgramRole::Invalid, {}},
        {{QStringLiteral("-bogus")}, ProgramRole::Invalid, {}},
        {{image}, ProgramRole::Invalid, {}},
        {{QStringLiteral("-run"), image}, ProgramRole::Invalid, {}},
        {{QStringLiteral("-run"), image, QString()}, ProgramRole::Invalid, {}},
        {{QStringLiteral("-run"), QStringLiteral("demo.img")}, ProgramRole::Invalid, {}},
        {{QStringLiteral("-report"), image, QStringLiteral("a.img")}, ProgramRole::Invalid, {}},
    };
    for (const Case& c : cases) {
        const CommandLine line = ParseCommandLine(c.arguments);
        // The arguments joined by spaces name the failing case in the message.
        EXPECT_EQ(line.role, c.role) << c.arguments.join(u' ').toStdString();
        EXPECT_EQ(line.images, c.images) << c.arguments.join(u' ').toStdString();
    }
}

// Round trip: the supervisor's images become the worker's arguments and parse back unchanged.
TEST(CommandLineTest, WorkerGetsTheSupervisorsImages) {
    const QStringList images = {QStringLiteral("a.img"), QStringLiteral("-run")};
    const QStringList arguments = WorkerArguments(images);
    // "--image" goes before every file, so an image named "-run" is read as a file and not as a
    // second role.
    EXPECT_EQ(arguments, (QStringList{QStringLiteral("-run"), QStringLiteral("--image"), QStringLiteral("a.img"),
                                      QStringLiteral("--image"), QStringLiteral("-run")}));
    const CommandLine line = ParseCommandLine(arguments);
    EXPECT_EQ(line.role, ProgramRole::Worker);
    EXPECT_EQ(line.images, images);
}

}  // namespace
}  // namespace korvix::ui
