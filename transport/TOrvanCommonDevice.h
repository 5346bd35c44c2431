#pragma once
#include "transport/TOrvanCustomDevice.h"
#include "transport/TProtocolVersion.h"
#include "transport/TSerialNum.h"

#include <string>

// A device of the maker: on every connect it resets and then reads its
// identity (serial number, hardware and firmware versions, protocol version).
class TOrvanCommonDevice : public TOrvanCustomDevice {
public:
    bool IsStub() const { return fIsStub; }
    const TSerialNum& SerialNum() const { return fSerialNum; }
    bool SerialNumValid() const { return fSerialNumValid; }
    uint16_t VersionHW() const { return fVersionHW; }
    uint16_t VersionFW() const { return fVersionFW; }
    const TProtocolVersion& ProtocolVersion() const { return fProtocolVersion; }
    bool GetInfoAfterOpen() const { return fGetInfoAfterOpen; }
    void SetGetInfoAfterOpen(bool v) { fGetInfoAfterOpen = v; }

    // Reads the serial number into SerialNum (and *pSerial when given).
    virtual int16_t GetSerialNum(TSerialNum* pSerial) = 0;
    virtual int16_t GetVersion(uint16_t& HW, uint16_t& FW) = 0;
    virtual int16_t GetProtocolVersion(TProtocolVersion* pVersion) = 0;
    // Base: not a stub.
    virtual int16_t CheckIfStub();
    virtual std::string ModelDescription() = 0;
    // The barcode text of the device.
    virtual std::string Code128() = 0;
    virtual std::string DeveloperName() = 0;
    virtual std::string ModelType() = 0;
    virtual TOrvanUsbTransceiver UsbTransceiver() = 0;
    virtual bool NeedToRecoverOptionsAfterUpdate() = 0;

    uint16_t idVendor = 0;  // USB vendor id the driver reports
    uint16_t idProduct = 0; // USB product id the driver reports

protected:
    // Resets the identity, then the inherited connect (which runs AfterConnect).
    void DoConnect() override;
    // Reads the identity when GetInfoAfterOpen is set.
    void AfterConnect() override;
    void InitDefaults() override;
    // A driver calls it whenever it has learned the protocol version.
    virtual void ProtocolVersionChanged() {}

    TSerialNum fSerialNum;
    bool fSerialNumValid = false;
    uint16_t fVersionHW = 0;
    uint16_t fVersionFW = 0;
    bool fGetInfoAfterOpen = false;
    bool fIsStub = false;
    TProtocolVersion fProtocolVersion;
};
