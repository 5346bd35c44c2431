#pragma once
// bRequest codes of the sensor's vendor requests and the indexes of the
// working parameters the driver itself reads or sets. Some codes serve two
// unrelated operations with other directions or lengths (129, 193 to 196).
#include <cstdint>

namespace ZrRequest {
constexpr uint8_t SerialNum = 64;
constexpr uint8_t Version = 68;
constexpr uint8_t ProtocolVersion = 69;
constexpr uint8_t Info = 80;
constexpr uint8_t WorkingParameters = 81;
constexpr uint8_t Calibration = 82;
constexpr uint8_t Start = 128;
constexpr uint8_t Stop = 129; // also ResetWorkingParameters with wValue 0xFFFF
constexpr uint8_t ShutterWidth = 130;
constexpr uint8_t DataMode = 132;
constexpr uint8_t Readjust = 133;
constexpr uint8_t MicParams = 135; // also SetMicLevel
constexpr uint8_t AnalogGain = 139;
constexpr uint8_t CenterXY0 = 140;
constexpr uint8_t ResetCounter = 141;
constexpr uint8_t MicParamsOld = 143;
constexpr uint8_t AutoAdjustShutter = 146;
constexpr uint8_t SetTimerValue = 149;
constexpr uint8_t GetTimerValue = 150;
constexpr uint8_t SetFollowZoneRadius = 155;
constexpr uint8_t GetFollowZoneRadius = 156;
constexpr uint8_t MT9VrefADC = 157;
constexpr uint8_t AdjustShutterIfTargetLost = 158;
constexpr uint8_t AdjustShutter = 159;
constexpr uint8_t GetCalibratedDistance = 160;
constexpr uint8_t SetCalibratedDistance = 161;
constexpr uint8_t FlashParamsSize = 162;
constexpr uint8_t ReadFlashParams = 163;
constexpr uint8_t WriteFlashParams = 164;
constexpr uint8_t ProtocolMajor = 165;
constexpr uint8_t GtoSubVersion = 167;
constexpr uint8_t InitCustomTemplate = 177;
constexpr uint8_t LoadCustomTemplate = 178;
constexpr uint8_t FinalizeCustomTemplate = 179;
constexpr uint8_t CLKParameters = 181;
constexpr uint8_t ReadTemplate = 182;
constexpr uint8_t TemplateLength = 183;
constexpr uint8_t MainMode = 184;
constexpr uint8_t AdjustMode = 185;
constexpr uint8_t WorkingParameter = 186;
constexpr uint8_t PiesoParameters = 187;
constexpr uint8_t ModeEx = 188;
constexpr uint8_t SetTarget = 192;
constexpr uint8_t WorkingMode = 193;      // also GetSysInfo (in 8)
constexpr uint8_t TargetsList = 194;      // also GetFlashSysInfo (in <= 128)
constexpr uint8_t TargetsCount = 195;     // also EraseFlashSysInfo (no data)
constexpr uint8_t SensitiveSizePix = 196; // also GetBottomOfStack
constexpr uint8_t SetDebug = 197;
constexpr uint8_t SysRstIv = 198;
constexpr uint8_t AccCalibration = 212;
constexpr uint8_t Ping = 240;

constexpr uint8_t SysInfo = WorkingMode;
constexpr uint8_t FlashSysInfo = TargetsList;
constexpr uint8_t EraseFlashSysInfo = TargetsCount;
constexpr uint8_t BottomOfStack = SensitiveSizePix;
} // namespace ZrRequest

// Indexes of the working-parameter mirror.
namespace ZrParam {
constexpr int RowBin = 3;
constexpr int AutoAdjustAnalogGain = 5;
constexpr int FrameSize = 12; // 13 and 14 follow it
constexpr int ShockDetectionMode = 15;
constexpr int AccShockEdgeLevel = 16;
constexpr int TimerADivider = 20;
constexpr int FPS = 21;
// Set to 1 by the aiming and calibration sequences; the command set names neither.
constexpr int Unnamed22 = 22;
constexpr int Unnamed23 = 23;
constexpr int AnalogGain = 27;
constexpr int VrefADC = 30;
constexpr int ShutterWidth = 33;
constexpr int EnableAEC = 37;
constexpr int SensitiveZoneInPreview = 38;
} // namespace ZrParam
