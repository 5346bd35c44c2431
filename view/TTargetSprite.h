#pragma once

class TSimpleTarget;

// A marker drawn straight onto the view's screen image and removed again. The
// view draws it anew after every recomposition while it is shown.
class TTargetSprite {
public:
    explicit TTargetSprite(TSimpleTarget* ATarget) : fTarget(ATarget) {}
    virtual ~TTargetSprite() = default;

    // Moves the sprite: hides it, stores the position (target mm), shows it.
    void Show(double X, double Y);
    void Show();
    void Hide();
    bool Shown() const { return fShown; }
    double X() const { return fX; }
    double Y() const { return fY; }

    // Drawing on the view's screen image; called by the view too.
    virtual void Draw() = 0;
    virtual void Erase() = 0;

protected:
    TSimpleTarget* fTarget;
    double fX = 0;
    double fY = 0;
    bool fShown = false;
};

// The aim-point marker: a yellow-pen circle of the calibre's size drawn by
// inverting pixels, so erasing is drawing it once more.
class TTargetBreachSprite : public TTargetSprite {
public:
    using TTargetSprite::TTargetSprite;
    void Draw() override;
    void Erase() override { Draw(); }
};
