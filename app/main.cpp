#include "app/PrintBlankCommand.h"
#include "app/ProgramIcon.h"
#include "app/TCommandLine.h"
#include "app/TForm1.h"
#include "app/TSessionEnd.h"
#include "sim/TSimRunner.h"
#include "svg/RegisterSVGTargets.h"
#include "targets/TargetRegistry.h"

#include <QApplication>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <unistd.h>

namespace {

// zr8 --simulate: a simulated sensor on threads of its own, its socket in a private
// folder (mode 0700, made fresh) that only this program's notifier watches, so other
// running programs never see it. The folder goes when the simulator does.
class TInProcessSensor {
public:
    bool Start(const TCommandLine& options) {
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        std::string pattern =
            std::string(runtime && *runtime ? runtime : "/tmp") + "/zr8-simulate-XXXXXX";
        if (!mkdtemp(pattern.data())) {
            std::fprintf(stderr, "zr8: no folder for the simulated sensor: %s: %s\n",
                         pattern.c_str(), std::strerror(errno));
            return false;
        }
        fFolder = pattern;
        TSimRunner::TOptions o;
        if (!options.Preset.empty()) o.Preset = options.Preset;
        o.Folder = fFolder;
        o.Name = "zr8-simulate";
        fRunner = std::make_unique<TSimRunner>(o);
        std::string error;
        if (!fRunner->Start(&error)) {
            std::fprintf(stderr, "zr8: the simulated sensor did not start: %s\n", error.c_str());
            return false;
        }
        return true;
    }
    ~TInProcessSensor() {
        fRunner.reset(); // removes its socket
        if (!fFolder.empty()) rmdir(fFolder.c_str());
    }
    const std::string& Folder() const { return fFolder; }

private:
    std::string fFolder;
    std::unique_ptr<TSimRunner> fRunner;
};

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
    // Its socket exists before the window's notifier first looks.
    TInProcessSensor simulator;
    TForm1Options formOptions;
    if (options.Simulate) {
        if (!simulator.Start(options)) return 1;
        formOptions.DeviceFolders.push_back(simulator.Folder());
    }
    TForm1 form(formOptions);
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
