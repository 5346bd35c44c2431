#pragma once
#include <memory>

struct TSettings;
class TBaseTarget;
class TTraining8Target;
class TTrainingFrame;

// The two training targets as the main window builds them from the stored settings.
// Each stored geometry goes on as a whole: one value at a time could pass through an
// impossible figure and lose a valid geometry. A geometry that breaks the target's
// rule gives that target's defaults, never a mix of stored and default values.
std::unique_ptr<TTraining8Target> MakeFigure8(const TSettings& s);
std::unique_ptr<TTrainingFrame> MakeSquare(const TSettings& s);

// The training target the stored TargetType chooses; null for any other value (the
// view then keeps the target it was created with).
TBaseTarget* ChosenTrainingTarget(const TSettings& s, TTraining8Target* T8, TTrainingFrame* TS);
