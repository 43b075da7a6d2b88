// SPDX-License-Identifier: GPL-3.0-or-later
// korvix: the command-line face of the recovery engine.
#include <CLI/CLI.hpp>

#include <exception>
#include <iostream>

#include "cli/Command.h"
#include "Revision.h"
#include "cli/LogSetup.h"
#include "diag/Log.h"
#include "storage/images/ImageFormat.h"

// Builds the parser, lets each Add*Command register its subcommand and its run function in
// `commands`, parses, then runs the one subcommand that was parsed. The exit status is the
// command's own, kExitUsage for bad usage, and kExitFailed for any exception that escapes.
int main(int argc, char** argv) {
    using namespace korvix::cli;
    try {
        CLI::App app{"Korvix Partition Recovery: finds lost partitions and recovers files from disks and disk images.\n"
                     "The examined device is only ever read."};
        // The image formats depend on the libraries found at build time.
        const std::string missingFormats = korvix::MissingImageFormats();
        // The version text adds a "built without:" line only when MissingImageFormats() returns a
        // non-empty list.
        app.set_version_flag("--version", std::string("korvix ") + KORVIX_VERSION + "\nrevision: " + KORVIX_REVISION + "\nimage formats: " +
                                              korvix::CompiledImageFormats() +
                                              (missingFormats.empty() ? "" : "\nbuilt without: " + missingFormats));
        // Exactly one subcommand must be given, so a bare "korvix" is a parse error that ends with
        // kExitUsage.
        app.require_subcommand(1);
        GlobalOptions global;
        app.add_flag("-q,--quiet", global.quiet, "Show no progress display");
        CommandList commands;
        AddInfoCommand(app, global, commands);
        AddDisksCommand(app, global, commands);
        AddPartitionsCommand(app, global, commands);
        AddQuickScanCommand(app, global, commands);
        AddFullScanCommand(app, global, commands);
        AddFilesCommand(app, global, commands);
        AddRecoverCommand(app, global, commands);
        // With fallthrough, options a subcommand does not know go to the parent, so "-q" is still
        // accepted after the subcommand name.
        for (auto& command : commands) command.app->fallthrough();

        try {
            // The three CallFor* cases are CLI11 ParseError subclasses, so they must be caught
            // before ParseError or help and version would print as errors.
            app.parse(argc, argv);
        } catch (const CLI::CallForHelp& e) {
            return app.exit(e);
        } catch (const CLI::CallForAllHelp& e) {
            return app.exit(e);
        } catch (const CLI::CallForVersion& e) {
            return app.exit(e);
        } catch (const CLI::ParseError& e) {
            std::cerr << "korvix: " << e.what() << "\nRun 'korvix --help' for usage.\n";
            return kExitUsage;
        }
        // Only a run that will do something opens the log: --help, --version and
        // bad usage leave it alone.
        for (auto& command : commands) {
            // The loop acts only on the subcommand CLI11 marked as parsed; require_subcommand(1)
            // allows no more than one.
            if (!command.app->parsed()) continue;
            SetupCommandLineLog();
            const int status = command.run();
            // The log is flushed after the command returns and before main does, so its entries
            // are written out before the process ends.
            korvix::FlushLog();
            return status;
        }
        // Reached only if no registered subcommand reports itself parsed after a successful parse.
        return kExitUsage;
    } catch (const std::exception& e) {
        std::cerr << "korvix: internal error: " << e.what() << '\n';
        return kExitFailed;
    } catch (...) {
        std::cerr << "korvix: internal error\n";
        return kExitFailed;
    }
}
