// The templates of the figure eight sent to the sensor, and the row binnings that
// follow from their sizes.
#include "app/TForm1.h"
#include "app/TargetTemplates.h"
#include "sensor/TZRUsb.h"
#include "targets/TTraining8Target.h"

namespace {

constexpr double TemplateWorkingDistance = 7000; // mm

} // namespace

// The templates do not depend on the display rotation: the sensor is told they rotate.
void TForm1::SendTargetTemplates() {
    if (!Connected()) return;
    fZrDev->SetWorkingDistance(TemplateWorkingDistance);
    const TTargetTemplates t =
        MakeTargetTemplates([this](double mm) { return fZrDev->MMToPixel(mm); }, fT8->Base(),
                            fT8->Radius(), fT8->Thickness());
    fBinAim = t.T1.AllSize > 63 ? 2 : 1;
    fBinAdj = t.T4.AllSize < 24 ? 2 : 4;
    // An invalid template is not sent: the sensor keeps what it had for that index.
    if (t.T4.bValid) fZrDev->SetTemplate(4, t.T4);
    if (t.T2.bValid) fZrDev->SetTemplate(2, t.T2);
    if (t.T1.bValid) fZrDev->SetTemplate(1, t.T1);
}
