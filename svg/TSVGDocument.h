#pragma once
#include <QRectF>
#include <memory>
#include <string_view>

class QSvgRenderer;
class TCanvas;

// An SVG document over Qt SVG: loaded from text, cleared, asked for its view
// box and painted anti-aliased into a rectangle of a canvas.
class TSVGDocument {
public:
    TSVGDocument();
    ~TSVGDocument();
    TSVGDocument(const TSVGDocument&) = delete;
    TSVGDocument& operator=(const TSVGDocument&) = delete;

    // False when the text is no SVG document; the document is then empty.
    bool LoadFromText(std::string_view text);
    void Clear();
    bool IsEmpty() const;
    // The document's coordinate box; width <= 0 when it has none (or is empty).
    QRectF ViewBox() const;
    // Paints the whole view box into r (device pixels); an empty document paints nothing.
    void Paint(TCanvas& ACanvas, const QRectF& r) const;

private:
    std::unique_ptr<QSvgRenderer> fRenderer;
};
