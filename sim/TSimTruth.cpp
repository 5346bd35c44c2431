/*
 * Serialises one frame's ground truth as a single-line JSON object with short keys.
 */
#include "sim/TSimTruth.h"

#include <nlohmann/json.hpp>

std::string TSimTruth::ToJson() const {
    // ordered_json keeps insertion order, so every truth line lists its fields in this fixed
    // order.
    nlohmann::ordered_json j;
    j["seq"] = Seq;
    j["index"] = Index;
    j["timer"] = Timer;
    j["t"] = Time;
    j["x"] = AimX;
    j["y"] = AimY;
    j["found"] = Found;
    j["jump"] = Jump;
    j["lowered"] = Lowered;
    j["onFigure"] = OnFigure;
    j["onBlank"] = OnBlank;
    j["shot"] = Shot;
    j["cant"] = Cant;
    j["mx"] = MatrixX;
    j["my"] = MatrixY;
    j["ax"] = AxisX;
    j["ay"] = AxisY;
    j["az"] = AxisZ;
    j["temp"] = Temperature;
    j["shutter"] = Shutter;
    j["gain"] = Gain;
    j["picture"] = Picture;
    j["phase"] = Phase;
    return j.dump();
}
