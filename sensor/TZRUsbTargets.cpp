// Targets list, templates and diagnostics of the sensor.
#include "sensor/TZRUsb.h"

#include "sensor/TLeReader.h"
#include "sensor/ZrRequests.h"

#include <algorithm>

namespace R = ZrRequest;

namespace {

// Index into fWorkingParameters that holds the current row binning; only the single template of
// older firmware uses it.
constexpr int ParamRowBin = 3;
// 51 items of 20 bytes fit the 1024-byte answer.
constexpr uint16_t TargetsPerRequest = 51;
constexpr uint32_t TargetsReplyMax = 1024;
// Points per LoadCustomTemplate transfer; a 64-point template goes out as chunks of 21, 21, 21 and
// 1.
constexpr int PointsPerTransfer = 21;
constexpr uint32_t FlashSysInfoMax = 128;
constexpr uint8_t SysInfoLongRecord = 130;  // 8 bytes
constexpr uint8_t SysInfoShortRecord = 131; // 6 bytes

// Little-endian 16-bit value of b[0] and b[1]; b must hold at least two bytes.
uint16_t WordOf(const uint8_t* b) {
    return uint16_t(b[0] | (b[1] << 8));
}

} // namespace

int16_t TZRUsb::GetTargetsCount(uint16_t& count) {
    uint8_t b[2];
    // count is left unchanged when the request fails.
    int16_t res = VendorRequestRead(b, sizeof b, R::TargetsCount, 0, 0);
    if (res == 0) count = WordOf(b);
    return res;
}

int16_t TZRUsb::GetTargetsList() {
    fTargets.Clear();
    uint8_t b[TargetsReplyMax];
    // Pages through the list. next is the first item wanted and is sent as the request's index,
    // with TargetsPerRequest as the value. Each reply's items are stored at next+i, and a reply
    // holding less than one 20-byte item ends the walk with success. For example, replies of 1020,
    // 1020 and 0 bytes fill items 0..101. A failure midway returns its code and keeps the items
    // already stored.
    for (uint32_t next = 0;;) {
        uint32_t got = 0;
        int16_t res =
            VendorRequestRead(b, sizeof b, R::TargetsList, TargetsPerRequest, uint16_t(next), got);
        if (res != 0) return res;
        // got is clamped to the buffer, so a device reporting more bytes cannot push k past 51.
        // The division drops a trailing partial item.
        const uint32_t k = std::min(got, TargetsReplyMax) / TZrTargetsListItem::Size;
        for (uint32_t i = 0; i < k; ++i)
            fTargets.SetTarget(int(next + i),
                               TZrTargetsListItem::FromBytes(b + i * TZrTargetsListItem::Size));
        if (k == 0) return 0;
        next += k;
        // A device that never ends its list must not make the walk wrap around.
        if (next > 0xFFFF) return 0;
    }
}

int16_t TZRUsb::SetTarget(const TGUID& id, uint32_t Distance, uint8_t Mode) {
    // Wire form: the 16-byte GUID, then Distance little-endian in bytes 16..19, then Mode at 20.
    uint8_t b[21];
    id.ToWire(b);
    for (int i = 0; i < 4; ++i)
        b[16 + i] = uint8_t(Distance >> (8 * i));
    b[20] = Mode;
    return VendorRequestWrite(b, sizeof b, R::SetTarget, 0, 0);
}

int16_t TZRUsb::GetCurrentTargetSensitiveSizePix(uint16_t& size) {
    uint8_t b[2];
    int16_t res = VendorRequestRead(b, sizeof b, R::SensitiveSizePix, 0, 0);
    if (res != 0) return res;
    // Caches the value in fCurrentSensitiveSizePix, only on success.
    size = fCurrentSensitiveSizePix = WordOf(b);
    return 0;
}

int16_t TZRUsb::InitCustomTemplate(uint8_t Index, uint8_t Rotate) {
    // With firmware version 7 no request is sent and ResultNotAvailable is returned. Otherwise
    // Rotate travels as the value and Index as the index.
    if (fVersionFW == 7) return ResultNotAvailable;
    return VendorRequest(R::InitCustomTemplate, Rotate, Index);
}

int16_t TZRUsb::LoadCustomTemplate(uint8_t Index, const TOrvanZrTemplate& t) {
    // bPoints is clamped to TemplateMaxPoints, and an empty template fails before anything is
    // sent.
    const int n = std::min<int>(t.bPoints, TemplateMaxPoints);
    if (n == 0) return ResultFailed;
    uint8_t b[PointsPerTransfer * TOrvanZrTemplate::PointSize];
    for (int first = 0; first < n; first += PointsPerTransfer) {
        const int k = std::min(PointsPerTransfer, n - first);
        t.PointBytes(first, k, b);
        // The value field carries this chunk's point count k. A failing chunk returns at once,
        // leaving the earlier chunks already sent.
        int16_t res = VendorRequestWrite(b, uint32_t(k * TOrvanZrTemplate::PointSize),
                                         R::LoadCustomTemplate, uint16_t(k), Index);
        if (res != 0) return res;
    }
    return 0;
}

int16_t TZRUsb::FinalizeCustomTemplate(uint8_t Index) {
    return VendorRequest(R::FinalizeCustomTemplate, 0, Index);
}

// Steps run in order Init, Load, Finalize, and the first failing step returns its code and skips
// the rest.
int16_t TZRUsb::SetTemplate(uint8_t Index, const TOrvanZrTemplate& t) {
    int16_t res = InitCustomTemplate(Index, t.bRotating);
    if (res != 0) return res;
    // An invalid template only tells the sensor to start template Index.
    if (t.bValid == 0) return 0;
    res = LoadCustomTemplate(Index, t);
    if (res != 0) return res;
    return FinalizeCustomTemplate(Index);
}

int16_t TZRUsb::ReadCurrentTemplate(uint8_t Index, TOrvanZrTemplate& t) {
    uint8_t lengthBytes[2];
    int16_t res = VendorRequestRead(lengthBytes, sizeof lengthBytes, R::TemplateLength, 0, Index);
    if (res != 0) return res;
    // Whatever length the sensor reports, only 64 points fit the record.
    constexpr uint32_t itemsSize = TemplateMaxPoints * TOrvanZrTemplate::PointSize;
    // The reported length is in bytes and is capped at 64 points' worth. A length that is not a
    // multiple of PointSize loses its tail through the division at bPoints.
    const uint32_t n = std::min<uint32_t>(WordOf(lengthBytes), itemsSize);
    uint8_t b[itemsSize];
    // This read uses index 0; only the length request is addressed to template Index.
    res = VendorRequestRead(b, n, R::ReadTemplate, 0, 0);
    if (res != 0) return res;
    // Fields of t that are not set here keep their previous values.
    t.bRotating = 0;
    t.bPoints = uint8_t(n / TOrvanZrTemplate::PointSize);
    for (int i = 0; i < t.bPoints; ++i) {
        const uint8_t* p = b + i * TOrvanZrTemplate::PointSize;
        // Each point is two signed bytes followed by one unsigned byte.
        t.Items[size_t(i)] = {int8_t(p[0]), int8_t(p[1]), p[2]};
    }
    return 0;
}

template <class TBuild> int16_t TZRUsb::SendBuiltTemplates(double Distance, TBuild Build) {
    int16_t res = 0;
    // Firmware 30 and older get one template; newer firmware gets one per binning factor 1, 2 and
    // 4. Both paths fill templates through the same Build callback, which receives the row binning
    // to build for.
    if (fVersionFW <= 30) {
        // One template, number 0, for the current row binning.
        TOrvanZrTemplate t;
        Build(t, uint8_t(fWorkingParameters[ParamRowBin]));
        res = SetTemplate(0, t);
    } else {
        // One per binning factor, numbered after it. An invalid one is still
        // announced to the sensor.
        for (uint8_t rowBin : {1, 2, 4}) {
            TOrvanZrTemplate t;
            Build(t, rowBin);
            res = SetTemplate(rowBin, t);
            // The first failing binning stops the loop, so later templates are not sent.
            if (res != 0) break;
        }
    }
    // Runs only when every template went through. Distance is passed multiplied by 1000; for
    // example, 25.0 becomes 25000.
    if (res == 0) SetWorkingDistance(Distance * 1000);
    return res;
}

int16_t TZRUsb::SetRoundTargetTemplate(double BlackSize, double Distance, double BlackFactor,
                                       double WhiteFactor) {
    return SendBuiltTemplates(Distance, [&](TOrvanZrTemplate& t, uint8_t rowBin) {
        // Captures by reference; this is safe for lifetime because SendBuiltTemplates calls the
        // lambda before returning.
        t.BuildRound(rowBin, Distance, fLensDistance, fPixelSize, BlackSize, BlackFactor,
                     WhiteFactor);
    });
}

int16_t TZRUsb::SetArcheryTemplate(double TargetSize, double Distance) {
    return SendBuiltTemplates(Distance, [&](TOrvanZrTemplate& t, uint8_t rowBin) {
        t.BuildArchery(rowBin, TargetSize, fLensDistance, Distance, fPixelSize);
    });
}

// --- diagnostics

int16_t TZRUsb::GetBottomOfStack(uint16_t& w) {
    uint8_t b[2];
    int16_t res = VendorRequestRead(b, sizeof b, R::BottomOfStack, 0, 0);
    if (res == 0) w = WordOf(b);
    return res;
}

int16_t TZRUsb::GetSysInfo(TZRSysInfo& SysInfo) {
    uint8_t b[TZRSysInfo::Size];
    int16_t res = VendorRequestRead(b, sizeof b, R::SysInfo, 0, 0);
    if (res == 0) SysInfo = TZRSysInfo::FromBytes(b, sizeof b);
    return res;
}

int16_t TZRUsb::GetSysRstIv(uint16_t& w) {
    uint8_t b[2];
    int16_t res = VendorRequestRead(b, sizeof b, R::SysRstIv, 0, 0);
    if (res == 0) w = WordOf(b);
    return res;
}

int16_t TZRUsb::GetFlashSysInfo(TZRSysInfoArray& SysInfo) {
    // Every slot starts with all fields 0xFF, so slots the reply does not reach stay that way.
    SysInfo.fill(TZRSysInfo{0xFF, 0xFF, 0xFFFF, 0xFFFF, 0xFFFF});
    uint8_t b[FlashSysInfoMax];
    uint32_t got = 0;
    int16_t res = VendorRequestRead(b, sizeof b, R::FlashSysInfo, 0, 0, got);
    if (res != 0) return res;
    const uint32_t end = std::min(got, FlashSysInfoMax);
    size_t record = 0;
    // Walks records by their type byte: 130 advances 8 bytes and 131 advances 6. Any other byte,
    // the end of the reply, or 32 filled records ends the walk. For example, an 8-byte record then
    // a 6-byte one fill slots 0 and 1 from offsets 0 and 8.
    for (uint32_t at = 0; at < end && record < SysInfo.size(); ++record) {
        uint32_t length;
        if (b[at] == SysInfoLongRecord)
            length = 8;
        else if (b[at] == SysInfoShortRecord)
            length = 6;
        else
            break;
        // Each record is read as 8 bytes, a 6-byte one together with the start
        // of the next; bytes past the reply stay 0xFF.
        uint8_t rec[TZRSysInfo::Size] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
        std::copy(b + at, b + std::min<uint32_t>(at + TZRSysInfo::Size, end), rec);
        // The type byte itself lands in bNMIhappened, since FromBytes reads byte 0 into it.
        SysInfo[record] = TZRSysInfo::FromBytes(rec, sizeof rec);
        at += length;
    }
    // Returns 0 even when the walk stopped at an unknown type byte.
    return 0;
}

int16_t TZRUsb::EraseFlashSysInfo() {
    return VendorRequest(R::EraseFlashSysInfo, 0, 0);
}
