/*
 * Wraps a Qt SVG renderer. A failed load or Clear swaps in a fresh renderer, so being empty simply
 * means the renderer is not valid, and ViewBox and Paint then do nothing.
 */
#include "svg/TSVGDocument.h"

#include "platform/TCanvas.h"

#include <QByteArray>
#include <QSvgRenderer>

TSVGDocument::TSVGDocument() : fRenderer(std::make_unique<QSvgRenderer>()) {}

TSVGDocument::~TSVGDocument() = default;

bool TSVGDocument::LoadFromText(std::string_view text) {
    const bool ok = fRenderer->load(QByteArray(text.data(), qsizetype(text.size())));
    // Resets to a fresh renderer so that a failed load leaves the document empty.
    if (!ok) Clear();
    return ok;
}

void TSVGDocument::Clear() {
    fRenderer = std::make_unique<QSvgRenderer>();
}

bool TSVGDocument::IsEmpty() const {
    return !fRenderer->isValid();
}

QRectF TSVGDocument::ViewBox() const {
    return IsEmpty() ? QRectF() : fRenderer->viewBoxF();
}

void TSVGDocument::Paint(TCanvas& ACanvas, const QRectF& r) const {
    if (!IsEmpty()) ACanvas.DrawSVG(*fRenderer, r);
}
