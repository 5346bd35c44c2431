#include "app/PrintBlankCommand.h"
#include "app/ProgramIcon.h"
#include "app/TCommandLine.h"
#include "app/TForm1.h"
#include "app/TSessionEnd.h"
#include "sim/TSimRunner.h"
#include "svg/RegisterSVGTargets.h"
#include "targets/TargetRegistry.h"
#include "transport/TDeviceFolder.h"

#include <QApplication>
#include <cstdio>
#include <memory>
#include <unistd.h>

namespace {

// zr8 --simulate: a simulated sensor on threads of its own, offered where the
// window's device notifier looks. The socket carries the process id, so two
// programs started with --simulate each find a sensor of their own as well.
std::unique_ptr<TSimRunner> StartSimulator(const TCommandLine& options) {
    TSimRunner::TOptions o;
    if (!options.Preset.empty()) o.Preset = options.Preset;
    o.Folder = SharedDeviceFolder();
    o.Name = "zr8-simulate-" + std::to_string(getpid());
    auto runner = std::make_unique<TSimRunner>(o);
    std::string error;
    if (!runner->Start(&error)) {
        std::fprintf(stderr, "zr8: the simulated sensor did not start: %s\n", error.c_str());
        return nullptr;
    }
    return runner;
}

} // namespace

// The program: the command line, the application object, the single main window
// and the event loop. --print-blank works without the window and without a display.
int main(int argc, char** argv) {
    TCommandLine options;
    if (!options.Parse(argc, argv)) {
        std::fprintf(stderr, "zr8: %s\nTry 'zr8 --help' for the options.\n", options.Error.c_str());
        return 2;
    }
    if (options.Help) {
        std::fputs(TCommandLine::HelpText().c_str(), stdout);
        return 0;
    }
    if (!options.PrintBlankFile.empty()) {
        // Chosen before the application object exists, which picks its platform.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QApplication app(argc, argv);
        RegisterSVGTargets(TargetRegistry::Instance());
        return PrintBlankCommand(QString::fromLocal8Bit(options.PrintBlankFile.c_str()),
                                 options.Target);
    }
    QApplication app(argc, argv);
    SetProgramIcon();
    RegisterSVGTargets(TargetRegistry::Instance());
    // The simulator outlives the window: the window stops its sensor when it closes.
    std::unique_ptr<TSimRunner> simulator;
    if (options.Simulate && !(simulator = StartSimulator(options))) return 1;
    TForm1 form;
    form.show();
    // A session that ends without closing the window still closes it, as "Выход" does.
    // Owned by the application object, so signals stay absorbed until the very end.
    new TSessionEnd(
        [&form] {
            if (form.isVisible()) form.close();
            QCoreApplication::quit(); // also ends a modal dialog's loop
        },
        &app);
    return app.exec();
}
