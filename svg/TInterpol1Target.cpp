#include "svg/TInterpol1Target.h"

// The document is drawn in millimetres of the 620 x 950 mm blank with the
// aiming point at the origin and y downwards; the view box is the blank in
// points (2.8346 per mm), as the printed original is laid out.
namespace {
constexpr const char* kHead = R"svg(<?xml version="1.0" encoding="UTF-8"?>
<svg xmlns="http://www.w3.org/2000/svg" version="1.2" baseProfile="tiny"
     width="620mm" height="950mm" viewBox="0 0 1757.5 2692.9">
 <g transform="translate(878.75 1346.45) scale(2.83465)">
  <g fill="#2b2b2b" stroke="none">
   <ellipse cx="0" cy="-290" rx="86" ry="110"/>
   <path d="M -52,-200 L -54,-168 C -62,-152 -88,-146 -130,-138
            C -236,-118 -284,-86 -292,-10 L -300,475 L 300,475 L 292,-10
            C 284,-86 236,-118 130,-138 C 88,-146 62,-152 54,-168 L 52,-200 Z"/>
  </g>
)svg";

// Zones 10 (inside) to 6, each 45 mm wider and 60 mm taller on every side.
constexpr const char* kScoreRings = R"svg(  <g fill="none" stroke="#ffffff" stroke-width="3">
   <rect x="-40" y="-60" width="80" height="120" rx="24" ry="24"/>
   <rect x="-85" y="-120" width="170" height="240" rx="51" ry="51"/>
   <rect x="-130" y="-180" width="260" height="360" rx="78" ry="78"/>
   <rect x="-175" y="-240" width="350" height="480" rx="105" ry="105"/>
   <rect x="-220" y="-300" width="440" height="600" rx="132" ry="132"/>
   <path d="M -12,0 L 12,0 M 0,-12 L 0,12" stroke-width="2"/>
  </g>
  <g fill="#ffffff" stroke="none" font-family="Arial" font-size="28" text-anchor="middle">
   <text x="0" y="-80">9</text>
   <text x="0" y="-140">8</text>
   <text x="0" y="-200">7</text>
   <text x="0" y="-260">6</text>
  </g>
)svg";

constexpr const char* kTail = R"svg( </g>
</svg>
)svg";
} // namespace

TInterpol1Target::TInterpol1Target() {
    SetIdentity(idINTERPOL1);
    Changed();
}

std::string TInterpol1Target::GetSVGText() const {
    std::string text = kHead;
    if (fDrawScoreRings) text += kScoreRings;
    text += kTail;
    return text;
}
