/*
 * A cut-square belt silhouette, with its identity from the table row.
 */
#include "targets/TBeltTarget.h"

TBeltTarget::TBeltTarget() : TCutSquareTarget({250, 500, 320, 115}) {
    SetIdentity(idBELT);
}
