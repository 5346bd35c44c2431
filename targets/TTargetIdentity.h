#pragma once
#include <cstdint>

// One row of the sport targets' identity table: what a constructor sets
// before its own geometry. Texts come in the default language, then Russian.
struct TTargetIdentity {
    const char* Tag;
    int32_t Type;
    const char* GUID;               // null keeps the parent's (all zero unless a parent set one)
    double BlankWidth, BlankHeight; // mm
    double Caliber;                 // mm
    double Distance;                // m
    bool Fracs;
    double DefaultF;
    double TraceWidth; // mm
    double BlackSize;  // mm
    const char* Name;
    const char* CaliberInfo;
    const char* DistanceInfo;
    const char* NameRu;
    const char* CaliberInfoRu;
    const char* DistanceInfoRu;
};

extern const TTargetIdentity idAP10, idAR10, idSBR50, idSBP50, idSP25, idPM25, idRFP25;
extern const TTargetIdentity idFITA122, idFITA80, idFITA80C, idFITA40;
extern const TTargetIdentity idCHEST, idCHEST_C, idCHEST_S, idBELT, idBODY, idIPSCCLASSIC;
extern const TTargetIdentity idINTERPOL1;
