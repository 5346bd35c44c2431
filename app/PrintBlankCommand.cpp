/*
 * Picks the target for the print-blank command and prints it with a PDF printer, returning an exit
 * status. Settings come from the default store, and both training targets are built from them
 * before the tag is looked at. An empty tag takes the chosen training target or the view's
 * starting target. SQUARE takes the stored square frame, and a registry tag takes that prototype.
 * Anything else is an error that lists the known tags, which KnownTags builds.
 */
#include "app/PrintBlankCommand.h"

#include "app/PrintTargetBlank.h"
#include "app/TSettings.h"
#include "app/TrainingTargets.h"
#include "platform/TPrinter.h"
#include "platform/TRegistry.h"
#include "targets/TTraining8Target.h"
#include "targets/TTrainingFrame.h"
#include "targets/TargetRegistry.h"
#include "view/TSimpleTarget.h"

#include <cstdio>
#include <string_view>

namespace {

// Compares the two names through QString, ignoring case, so "square" matches SquareFrameName.
bool SameName(std::string_view a, std::string_view b) {
    return QString::fromUtf8(a.data(), qsizetype(a.size()))
               .compare(QString::fromUtf8(b.data(), qsizetype(b.size())), Qt::CaseInsensitive) == 0;
}

// Joins each registry tag with ", " and appends SquareFrameName last, because the square frame has
// no registry entry. With an empty registry the result is ", SQUARE".
std::string KnownTags() {
    std::string tags;
    const TargetRegistry& r = TargetRegistry::Instance();
    for (size_t i = 0; i < r.Count(); ++i)
        tags += (tags.empty() ? "" : ", ") + r.Item(i)->Tag();
    return tags + ", " + SquareFrameName;
}

} // namespace

int PrintBlankCommand(const QString& fileName, const std::string& targetTag) {
    TSettings settings;
    {
        // The registry object exists only in this block and is destroyed before any printing
        // starts.
        TRegistry reg;
        settings.Load(reg);
    }
    // t8 and ts live to the end of the function, so the raw target pointer taken from them stays
    // valid through printing.
    const auto t8 = MakeFigure8(settings);
    const auto ts = MakeSquare(settings);
    TBaseTarget* target = nullptr;
    // The view is only needed for the target it starts with.
    std::unique_ptr<TSimpleTarget> view;
    if (targetTag.empty()) {
        target = ChosenTrainingTarget(settings, t8.get(), ts.get());
        // Any other stored type leaves the window's view with the target it starts with.
        view = std::make_unique<TSimpleTarget>();
        // The view is held in the same scope for the same reason: its starting target is used when
        // no training target was chosen.
        if (!target) target = view->Target();
    } else if (SameName(targetTag, SquareFrameName)) {
        target = ts.get();
    } else if (TBaseTarget* prototype = FindTargetByTag(targetTag)) {
        // The prototype's class defaults are not the figure eight the program aims with.
        target = dynamic_cast<TTraining8Target*>(prototype) ? t8.get() : prototype;
    } else {
        std::fprintf(stderr, "zr8: unknown target '%s'; known targets: %s\n", targetTag.c_str(),
                     KnownTags().c_str());
        return 2;
    }
    // The target is still null here when the view's own Target() returned null.
    if (!target) {
        std::fprintf(stderr, "zr8: no target to print\n");
        return 1;
    }
    const auto printer = TPrinter::PdfFile(fileName);
    // When printing fails, the printer's ErrorText explains it next to the file name.
    if (!PrintTargetBlank(*target, *printer)) {
        std::fprintf(stderr, "zr8: the blank was not written to %s: %s\n",
                     fileName.toLocal8Bit().constData(),
                     printer->ErrorText().toLocal8Bit().constData());
        return 1;
    }
    return 0;
}
