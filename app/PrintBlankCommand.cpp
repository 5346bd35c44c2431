#include "app/PrintBlankCommand.h"

#include "app/PrintTargetBlank.h"
#include "app/TSettings.h"
#include "app/TrainingTargets.h"
#include "platform/TPrinter.h"
#include "platform/TRegistry.h"
#include "targets/TTraining8Target.h"
#include "targets/TTrainingFrame.h"
#include "view/TSimpleTarget.h"

#include <cstdio>

int PrintBlankCommand(const QString& fileName) {
    TSettings settings;
    {
        TRegistry reg;
        settings.Load(reg);
    }
    const auto t8 = MakeFigure8(settings);
    const auto ts = MakeSquare(settings);
    TBaseTarget* target = ChosenTrainingTarget(settings, t8.get(), ts.get());
    // Any other stored type leaves the window's view with the target it starts with.
    const TSimpleTarget view;
    if (!target) target = view.Target();
    if (!target) {
        std::fprintf(stderr, "zr8: no target to print\n");
        return 1;
    }
    const auto printer = TPrinter::PdfFile(fileName);
    if (!PrintTargetBlank(*target, *printer)) {
        std::fprintf(stderr, "zr8: the blank was not written to %s: %s\n",
                     fileName.toLocal8Bit().constData(),
                     printer->ErrorText().toLocal8Bit().constData());
        return 1;
    }
    return 0;
}
