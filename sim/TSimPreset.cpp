/*
 * Builds the fixed table of virtual sensor kinds once and looks them up by name. Make fills the
 * identity fields every kind shares, BuildPresets adds the calibration that differs, and
 * SimPresets keeps the list in a function-local static, so the pointers FindSimPreset returns stay
 * valid for the rest of the run.
 */
#include "sim/TSimPreset.h"

namespace {

// Fields not set here keep the TSimPreset defaults. The serial is built from hw, fw and
// serialTail, so presets that share hardware and firmware still differ by their tail byte.
TSimPreset Make(const char* name, const char* purpose, uint16_t hw, uint16_t fw, uint16_t major,
                uint8_t serialTail) {
    TSimPreset p;
    p.Name = name;
    p.Purpose = purpose;
    p.HW = hw;
    p.FW = fw;
    p.ProtocolMajor = major;
    // Plain serial numbers, distinct per preset so settings keys differ.
    const uint8_t serial[8] = {0x5A, 0x52, 0x38, uint8_t(hw), uint8_t(fw), 0x11, 0x22, serialTail};
    for (int i = 0; i < 8; ++i)
        p.Serial[i] = serial[i];
    // ProductId follows the protocol and replaces the struct default: for protocol 19 it is 0x0010
    // + 19, that is 0x0023.
    p.ProductId = uint16_t(0x0010 + major);
    return p;
}

// SimPresets reports the presets in the order they are pushed here, so zr19 must stay first as the
// default.
std::vector<TSimPreset> BuildPresets() {
    std::vector<TSimPreset> list;
    TSimPreset p19 = Make("zr19",
                          "current sensor: protocol 19, FW 33; aims, calibrates, previews; "
                          "templates 1, 2 and 4 (default)",
                          3, 33, 19, 0x01);
    p19.LensDistanceUm = 44870;
    p19.MT9CenterX = 497;
    p19.MT9CenterY = 243;
    p19.GtoSubVersion = 7;
    list.push_back(p19);

    TSimPreset p19old = Make("zr19-fw30",
                             "protocol 19 with FW 30: one template (number 0) for the "
                             "current binning, no parameter reset",
                             3, 30, 19, 0x02);
    p19old.LensDistanceUm = 45120;
    p19old.MT9CenterX = 503;
    p19old.MT9CenterY = 238;
    p19old.GtoSubVersion = 3;
    list.push_back(p19old);

    TSimPreset p18 = Make("zr18",
                          "protocol 18, FW 27: older requests per setting, header with "
                          "ADC reference; aims",
                          3, 27, 18, 0x03);
    // 16.16 fixed point in mm, so 7000 << 16 stands for 7000 mm. Presets that do not set it keep
    // 0xFFFFFFFF, which the struct marks as none.
    p18.CalibratedDistance = 7000u << 16;
    list.push_back(p18);

    TSimPreset p17 = Make("zr17",
                          "protocol 17 (asked with request 165), FW 20: family 11 header; "
                          "aims",
                          2, 20, 17, 0x04);
    p17.CalibratedDistance = 10000u << 16;
    list.push_back(p17);

    list.push_back(Make("zr11",
                        "protocol 11, FW 12: streams points, cannot be put into aiming "
                        "mode (no mode command before FW 15)",
                        2, 12, 11, 0x05));
    list.push_back(
        Make("zr10", "protocol 10, HW 2, FW 9: streams points; no aiming mode", 2, 9, 10, 0x06));
    list.push_back(Make("zr2",
                        "protocol 2, first hardware, FW 10: streams points; no aiming "
                        "mode",
                        1, 10, 2, 0x07));
    list.push_back(Make("zr1",
                        "protocol 1, first hardware, FW 3: eight-byte flash block, "
                        "microphone levels; no aiming mode",
                        1, 3, 1, 0x08));
    return list;
}

} // namespace

const std::vector<TSimPreset>& SimPresets() {
    static const std::vector<TSimPreset> presets = BuildPresets();
    return presets;
}

const TSimPreset* FindSimPreset(const std::string& name) {
    for (const TSimPreset& p : SimPresets())
        if (p.Name == name) return &p;
    return nullptr;
}
