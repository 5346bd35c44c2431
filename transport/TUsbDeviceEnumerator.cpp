/*
 * Builds the device list of one interface class by asking TDeviceInterfaceClass for interfaces by
 * index until it reports no more. Each failing interface becomes a problem with its candidate
 * path.
 */
#include "transport/TUsbDeviceEnumerator.h"

#include "transport/TDeviceFolder.h"
#include "transport/TDeviceInterfaceClass.h"

TUsbDeviceEnumerator::TUsbDeviceEnumerator(const TGUID& AGUID)
    : TUsbDeviceEnumerator(AGUID, {SharedDeviceFolder()}) {}

TUsbDeviceEnumerator::TUsbDeviceEnumerator(const TGUID& AGUID, std::vector<std::string> Folders)
    : fGuid(AGUID), fFolders(std::move(Folders)) {
    EnumDevices();
}

void TUsbDeviceEnumerator::EnumDevices() {
    fDevices.clear();
    fProblems.clear();
    int status = 0;
    TDeviceInterfaceClass set(fGuid, fFolders, status);
    // The index is stored as a uint16_t, so the scan stops after 65536 entries. A failing index
    // still uses its number, so device indices can have gaps.
    for (size_t index = 0; index <= 0xFFFF; ++index) {
        int error = 0;
        TDeviceInterface item(set, index, error);
        if (error == TDeviceInterface::NoMoreItems) break;
        if (error != 0) {
            fProblems.push_back({item.CandidatePath(), error});
            continue;
        }
        fDevices.emplace_back(fGuid, item.DevicePath(), uint16_t(index));
    }
}
