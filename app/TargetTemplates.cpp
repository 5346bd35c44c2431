/*
 * Fills three sensor templates with the same figure-eight points at full, half and quarter scale.
 * Each template starts with the centre point. Each call to pair then adds a point and its mirror
 * through the centre to all three templates. Finally each template is marked rotating and
 * validated.
 */
#include "app/TargetTemplates.h"

#include "math/Round.h"

namespace {

// The low 8 bits of v as a signed byte.
int8_t Low8(int32_t v) {
    // 200 becomes -56, and -200 becomes 56.
    return int8_t(uint8_t(uint32_t(v) & 0xFF));
}

// The items (r(X), r(Y)) and (-r(X), -r(Y)).
void AddPair(TOrvanZrTemplate& t, double X, double Y, uint8_t flag) {
    const int32_t x = Round(X), y = Round(Y);
    t.AddPoint(Low8(x), Low8(y), flag);
    t.AddPoint(Low8(-x), Low8(-y), flag);
}

} // namespace

TTargetTemplates MakeTargetTemplates(const std::function<double(double)>& px, double Base,
                                     double Radius, double Thickness) {
    TTargetTemplates t;
    for (TOrvanZrTemplate* T : {&t.T1, &t.T2, &t.T4}) {
        T->Init();
        T->AddPoint(0, 0, 1);
    }
    auto pair = [&t](double X, double Y, uint8_t flag) {
        AddPair(t.T1, X, Y, flag);
        AddPair(t.T2, X / 2, Y / 2, flag);
        AddPair(t.T4, X / 4, Y / 4, flag);
    };
    const double B = Base, R = Radius, W = Thickness;
    // Offsets are in millimetres from the centre and go through px before any halving; AddPair
    // supplies the mirrored point, so one call covers both lobes.
    pair(px(B / 2), 0, 0);
    pair(0, px(R + W), 0);
    pair(px(B / 2), px(R), 1);
    pair(px(B / 2), -px(R), 1);
    pair(px(B / 2), px(R + 2 * W), 0);
    pair(px(B / 2), -px(R + 2 * W), 0);
    pair(px(B / 2 + R), 0, 1);
    pair(px(B / 2 + R), px(R + W), 0);
    pair(px(B / 2 + R), -px(R + W), 0);
    pair(px(B / 2 + 2 * R), 0, 0);
    for (TOrvanZrTemplate* T : {&t.T4, &t.T2, &t.T1}) {
        T->bRotating = 1;
        T->Validate();
    }
    return t;
}
