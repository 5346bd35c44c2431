/*
 * Holds the name, calibre and distance texts of one target for one language id, which is fixed at
 * construction. The setters take their string by value and move it in, and the getters return
 * references that live as long as the object.
 */
#pragma once
#include <cstdint>
#include <string>

// The texts of one target in one language; language 0 is the default record.
class TTargetTextInfo {
public:
    explicit TTargetTextInfo(uint16_t lid) : fLangID(lid) {}

    uint16_t LangID() const { return fLangID; }
    const std::string& Name() const { return fName; }
    const std::string& CaliberInfo() const { return fCaliberInfo; }
    const std::string& DistanceInfo() const { return fDistanceInfo; }
    void SetName(std::string v) { fName = std::move(v); }
    void SetCaliberInfo(std::string v) { fCaliberInfo = std::move(v); }
    void SetDistanceInfo(std::string v) { fDistanceInfo = std::move(v); }

private:
    uint16_t fLangID;
    std::string fDistanceInfo;
    std::string fCaliberInfo;
    std::string fName;
};
