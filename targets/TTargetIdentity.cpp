/*
 * Defines one constant identity row per sport target, which a target's constructor hands to
 * SetIdentity, as the ring targets do. Type values group the rows: 1 to 7 for the shooting
 * targets, 0x10001 to 0x10003 and 0x101 for archery, and the 0x20000 range for shape targets,
 * where the training eight sets 0x20001 itself. Each row gives its English texts before the
 * Russian ones.
 */
#include "targets/TTargetIdentity.h"

// clang-format off
// The identity of every sport target in one place, in registry order.
//                                 tag            type     GUID                                      blank        cal. dist. tenths DefaultF trace black
const TTargetIdentity idAP10      {"AP10",        1,       "{EE802967-C378-4ed8-B61A-609EC5061BBD}", 170,  170,  4.5, 10,   true,  15,      1.0,  59.5,
    "Air pistol", "Caliber 4.5 mm", "Distance 10 meters",
    "Пневматический пистолет", "Калибр 4.5 мм", "Дистанция 10 метров"};
// In each ring row BlackSize is twice the face's BlackRadius: 2 * 29.75 = 59.5 above, 2 * 15.25 =
// 30.5 here, and 2 * 56.2 = 112.4 and 2 * 100 = 200 below.
const TTargetIdentity idAR10      {"AR10",        2,       "{26044802-5B13-48d6-A5F8-BE777C9BED82}", 80,   80,   4.5, 10,   true,  35,      0.2,  30.5,
    "Air rifle", "Caliber 4.5 mm", "Distance 10 meters",
    "Пневматическая винтовка", "Калибр 4.5 мм", "Дистанция 10 метров"};
const TTargetIdentity idSBR50     {"SBR50",       3,       "{4225AED6-4494-4c42-970C-0733074F462A}", 250,  250,  5.6, 50,   true,  55,      1.0,  112.4,
    "Small-bore rifle", "Caliber 5.6 mm", "Distance 50 meters",
    "Мелкокалиберная винтовка", "Калибр 5.6 мм", "Дистанция 50 метров"};
const TTargetIdentity idSBP50     {"SBP50",       4,       "{BF0CCDC6-E68C-4cdb-8095-1DB0B4B168BF}", 550,  550,  5.6, 50,   true,  55,      1.0,  200,
    "Free Pistol", "Caliber 5.6 mm", "Distance 50 meters",
    "Мелкокалиберный пистолет", "Калибр 5.6 мм", "Дистанция 50 метров"};
// SP25 repeats SBP50's blank, calibre, tenths and black, changing only type, distance and texts,
// and its GUID is null.
const TTargetIdentity idSP25      {"SP25",        5,       nullptr,                                  550,  550,  5.6, 25,   true,  55,      1.0,  200,
    "Precision Pistol", "Caliber 5.6 mm", "Distance 25 meters",
    "Стандартный пистолет", "Калибр 5.6 мм", "Дистанция 25 метров"};
// PM25 has no tenths and a black size of 0, although its type lies among the ring targets.
const TTargetIdentity idPM25      {"PM25",        6,       "{401BEAC6-B6AA-4D42-98C0-6431EA2E0D0F}", 510,  510,  9,   25,   false, 1,       2.0,  0,
    "Target #4", "Caliber 9 mm", "Distance 25 meters",
    "Мишень №4", "Калибр 9 мм", "Дистанция 25 метров"};
// RFP25's 500 mm black is twice faceRFP's 250 mm BlackRadius.
const TTargetIdentity idRFP25     {"RFP25",       7,       "{DB8FCB00-8FE1-11E2-A7F0-D6DBC2B29098}", 550,  550,  5.6, 25,   true,  1,       1.0,  500,
    "Rapid-fire pistol", "Caliber 5.6 mm", "Distance 25 meters",
    "Скорострельный пистолет", "Калибр 5.6 мм", "Дистанция 25 метров"};
// The archery rows share a 10 mm calibre, no tenths and a DefaultF of 0.
const TTargetIdentity idFITA122   {"FITA122",     0x10001, "{ECFA6B12-3ED0-11E9-BCDE-F45C89CDAE49}", 1240, 1240, 10,  70,   false, 0,       2.5,  976,
    "FITA 122 cm", "Recurve bow", "Distance 70 meters",
    "FITA 122 см", "Олимпийский лук", "Дистанция 70 метров"};
const TTargetIdentity idFITA80    {"FITA80",      0x10002, "{AF63F780-3EE6-11E9-BCDE-F45C89CDAE49}", 820,  820,  10,  60,   false, 0,       2.0,  640,
    "FITA 80 cm", "Recurve bow", "Distance 60 meters",
    "FITA 80 см", "Олимпийский лук", "Дистанция 60 метров"};
// FITA80C keeps FITA80's blank, calibre and trace width but stands at 50 m with an 800 mm black,
// under type 0x101 and with a null GUID.
const TTargetIdentity idFITA80C   {"FITA80C",     0x101,   nullptr,                                  820,  820,  10,  50,   false, 0,       2.0,  800,
    "FITA 80C", "Compound archery", "Distance 50 meters",
    "FITA 80C", "Блочный лук", "Дистанция 50 метров"};
const TTargetIdentity idFITA40    {"FITA40",      0x10003, "{41768B72-3EE4-11E9-BCDE-F45C89CDAE49}", 410,  410,  10,  18,   false, 0,       1.5,  320,
    "FITA 40 cm", "Recurve bow", "Distance 18 meters",
    "FITA 40 см", "Олимпийский лук", "Дистанция 18 метров"};
// Every shape row from here on is square or taller than wide, which matches
// TSilhouetteTarget::GetRingSize returning the blank height.
const TTargetIdentity idCHEST     {"CHEST",       0x20002, nullptr,                                  510,  510,  9,   25,   false, 1,       1.0,  0,
    "Chest target #6", "Caliber 9 mm", "Distance 25 meters",
    "Грудная мишень №6", "Калибр 9 мм", "Дистанция 25 метров"};
const TTargetIdentity idCHEST_C   {"CHEST_C",     0x20003, nullptr,                                  510,  510,  9,   25,   false, 1,       1.0,  0,
    "Chest target #6c", "Caliber 9 mm", "Distance 25 meters",
    "Грудная мишень №6в", "Калибр 9 мм", "Дистанция 25 метров"};
const TTargetIdentity idCHEST_S   {"CHEST_S",     0x20004, nullptr,                                  510,  510,  9,   25,   false, 1,       1.0,  0,
    "Chest target #4s", "Caliber 9 mm", "Distance 25 meters",
    "Грудная мишень №4с", "Калибр 9 мм", "Дистанция 25 метров"};
const TTargetIdentity idBELT      {"BELT",        0x20005, nullptr,                                  510,  1010, 9,   25,   false, 1,       2.0,  0,
    "Belt target #7", "Caliber 9 mm", "Distance 25 meters",
    "Поясная мишень №7", "Калибр 9 мм", "Дистанция 25 метров"};
const TTargetIdentity idBODY      {"BODY",        0x20006, nullptr,                                  510,  1510, 9,   25,   false, 1,       2.0,  0,
    "Body target #8", "Caliber 9 mm", "Distance 25 meters",
    "Ростовая мишень №8", "Калибр 9 мм", "Дистанция 25 метров"};
const TTargetIdentity idIPSCCLASSIC{"IPSCCLASSIC", 0x20007, nullptr,                                 460,  590,  9,   25,   false, 1,       1.0,  0,
    "IPSC Classic target", "Caliber 9 mm", "Distance 25 meters",
    "Мишень классическая МКПС", "Калибр 9 мм", "Дистанция 25 метров"};
const TTargetIdentity idINTERPOL1 {"INTERPOL1",   0x20000, "{93B48E40-42FC-11EC-A2E3-ACDE48001122}", 620,  950,  0,   25,   false, 0,       1.0,  0,
    "Target #1 (Interpol)", "???", "Distance 25 meters",
    "Мишень №1 (Interpol)", "???", "Дистанция 25 метров"};
// clang-format on
