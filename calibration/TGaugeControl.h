#pragma once
#include "math/TColor.h"
#include "math/TRect.h"

#include <QImage>
#include <QWidget>
#include <functional>

class TCanvas;

// A gauge of the calibration panel: opaque, it paints its whole area itself into
// an off-screen image that the widget shows. A full repaint is lazy (at the next
// paint or Image()); small changes (a pointer, a level) draw straight into the
// image and show at once.
class TGaugeControl : public QWidget {
    Q_OBJECT
public:
    explicit TGaugeControl(QWidget* parent = nullptr);

    TColor Color() const { return fColor; }
    void SetColor(TColor v);

    // What the gauge shows, repainted first if it has to be.
    const QImage& Image();
    // Repaints the whole gauge at the next paint.
    void Invalidate();

protected:
    virtual void Paint(TCanvas& canvas) = 0;
    // Draws into the shown image; false (and a full repaint to come) while the
    // image is not current, so nothing is drawn over a stale picture.
    bool DrawDirect(const std::function<void(TCanvas&)>& draw);
    TRect ClientRect() const { return TRect{0, 0, width(), height()}; }

    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    bool Current() const;

    QImage fImage;
    bool fDirty = true;
    TColor fColor = clWhite;
};
