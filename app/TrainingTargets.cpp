/*
 * Builds the two training targets from the stored settings and picks the one the stored type
 * names. The caller owns the returned objects and passes their pointers back to
 * ChosenTrainingTarget.
 */
#include "app/TrainingTargets.h"

#include "app/TSettings.h"
#include "targets/TTraining8Target.h"
#include "targets/TTrainingFrame.h"

std::unique_ptr<TTraining8Target> MakeFigure8(const TSettings& s) {
    auto t8 = std::make_unique<TTraining8Target>();
    t8->SetRotate(false);
    // If the stored triple is refused, 50, 20, 8 is applied instead, the same values TSettings
    // starts with.
    if (!t8->SetGeometry(s.Base, s.Radius, s.Thickness)) t8->SetGeometry(50, 20, 8);
    return t8;
}

std::unique_ptr<TTrainingFrame> MakeSquare(const TSettings& s) {
    auto ts = std::make_unique<TTrainingFrame>();
    ts->SetGeometry(s.SquareThickness, s.SquareBorder); // refused: the new frame's defaults
    return ts;
}

TBaseTarget* ChosenTrainingTarget(const TSettings& s, TTraining8Target* T8, TTrainingFrame* TS) {
    if (s.TargetType == 0) return T8;
    if (s.TargetType == 1) return TS;
    return nullptr;
}
