/*
 * Loads the SVG target's picture and draws it. Changed reparses the document from GetSVGText.
 * DrawTarget paints the document centred in the given rectangle at the blank's scaled size.
 */
#include "svg/TCustomSVGTarget.h"

#include "svg/TSVGDocument.h"

#include <QRectF>
#include <algorithm>

TCustomSVGTarget::TCustomSVGTarget() : fSVG(std::make_unique<TSVGDocument>()) {}

TCustomSVGTarget::~TCustomSVGTarget() = default;

void TCustomSVGTarget::Changed() {
    fSVG->Clear();
    fSVG->LoadFromText(GetSVGText());
}

int32_t TCustomSVGTarget::GetAreaCode(double, double) const {
    return -1;
}

int32_t TCustomSVGTarget::Get_Result(double, double) const {
    return 0;
}

double TCustomSVGTarget::GetRingSize(double) const {
    return std::max(fBlankWidth, fBlankHeight);
}

void TCustomSVGTarget::DrawTarget(TCanvas& ACanvas, const TRect& ARect, double AScaleX,
                                  double AScaleY, TColor, TColor) const {
    FitScale(ARect, AScaleX, AScaleY, fBlankWidth, fBlankHeight);
    QRectF r(ARect.Left, ARect.Top, ARect.Width(), ARect.Height());
    // Without a view box, the document is stretched over the whole rectangle. With one, it takes
    // the blank's size at the scales after FitScale, centred: a 620 x 950 blank at scale 0.5 gives
    // a 310 x 475 box.
    if (fSVG->ViewBox().width() > 0) {
        const double w = fBlankWidth * AScaleX, h = fBlankHeight * AScaleY;
        r = QRectF(ARect.CenterX() - w / 2, ARect.CenterY() - h / 2, w, h);
    }
    fSVG->Paint(ACanvas, r);
}
