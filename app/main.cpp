#include "app/PrintBlankCommand.h"
#include "app/TCommandLine.h"
#include "app/TForm1.h"

#include <QApplication>
#include <cstdio>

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
        return PrintBlankCommand(QString::fromLocal8Bit(options.PrintBlankFile.c_str()));
    }
    QApplication app(argc, argv);
    TForm1 form;
    form.show();
    return app.exec();
}
