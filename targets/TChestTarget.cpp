/*
 * Three chest targets share the cut-square silhouette kShape. The plain one scores its whole
 * shape. The c variant scores only a fixed rectangle, which it paints white over the silhouette.
 * The s variant draws ink outlines of both shapes on the paper colour instead.
 */
#include "targets/TChestTarget.h"

#include "math/Round.h"
#include "platform/TCanvas.h"

TChestTarget::TChestTarget() : TCutSquareTarget(kShape) {
    SetIdentity(idCHEST);
}

TChestCTarget::TChestCTarget() {
    SetIdentity(idCHEST_C);
}

int32_t TChestCTarget::GetAreaCode(double x, double y) const {
    // Borders count as hits; the rectangle is 210 mm wide and runs from -152 to 145 mm in height.
    return x >= kLeft && x <= kRight && y >= kBottom && y <= kTop ? 1 : 0;
}

void TChestCTarget::DrawTarget(TCanvas& ACanvas, const TRect& ARect, double AScaleX, double AScaleY,
                               TColor, TColor BkColor) const {
    DrawSilhouette(ACanvas, ARect, AScaleX, AScaleY, BkColor, fShape.Outline());
    ACanvas.Brush.Style = bsSolid;
    ACanvas.Brush.Color = clWhite;
    ACanvas.FillRect(ToPixelBox(ARect, AScaleX, AScaleY, kLeft, kBottom, kRight, kTop));
}

TChestSTarget::TChestSTarget() {
    SetIdentity(idCHEST_S);
}

void TChestSTarget::DrawTarget(TCanvas& ACanvas, const TRect& ARect, double AScaleX, double AScaleY,
                               TColor FgColor, TColor BkColor) const {
    FitScale(ARect, AScaleX, AScaleY, fBlankWidth, fBlankHeight);
    PaintBackground(ACanvas, ARect, BkColor);
    // The silhouette outline is 3 mm wide and the rectangle 2 mm.
    ACanvas.Pen = TPen{FgColor, Round(AScaleX * 3), psSolid, pmCopy};
    ACanvas.Brush.Style = bsClear;
    ACanvas.Polygon(ToPixels(fShape.Outline(), ARect, AScaleX, AScaleY));
    ACanvas.Pen.Width = Round(AScaleX * 2);
    ACanvas.Rectangle(ToPixelBox(ARect, AScaleX, AScaleY, kLeft, kBottom, kRight, kTop));
}
