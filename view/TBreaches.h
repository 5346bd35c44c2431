#pragma once
#include <memory>
#include <vector>

// One shot hole in target millimetres; the angle is kept with it for callers.
class TBreach {
public:
    double X() const { return fX; }
    double Y() const { return fY; }
    double Angle() const { return fAngle; }
    void SetX(double v) { fX = v; }
    void SetY(double v) { fY = v; }
    void SetAngle(double v) { fAngle = v; }

private:
    double fX = 0;
    double fY = 0;
    double fAngle = 0;
};

// The breaches of a view in drawing order; the number shown on a breach is its
// index + 1. Owns its items.
class TBreaches {
public:
    TBreach* Add();
    int32_t Count() const { return int32_t(fItems.size()); }
    TBreach* Items(int32_t index) const { return fItems.at(size_t(index)).get(); }
    int32_t IndexOf(const TBreach* b) const;
    void Clear() { fItems.clear(); }

private:
    std::vector<std::unique_ptr<TBreach>> fItems;
};
