// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#include "app/application.h"
#include "app/commandline.h"
#include "app/tfmmain.h"

int main(int argc, char** argv)
{
    // A command ends the run here with its exit code, before the window's application exists;
    // nothing returned means the window opens.
    if (const std::optional<int> exitCode = CommandLine::run(argc, argv))
        return *exitCode;
    SelvaneApplication app(argc, argv);
    TfmMain window;
    window.show();
    return app.exec();
}
