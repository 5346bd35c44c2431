#pragma once
#include "math/TGUID.h"

#include <cstdint>
#include <string>
#include <vector>

// One present device: its interface class, path and enumeration index.
class TUsbDeviceInfo {
public:
    TUsbDeviceInfo(const TGUID& Guid, std::string Path, uint16_t Index)
        : fGuid(Guid), fPath(std::move(Path)), fIndex(Index) {}
    const TGUID& GUID() const { return fGuid; }
    const std::string& Path() const { return fPath; }
    uint16_t Index() const { return fIndex; }

private:
    TGUID fGuid;
    std::string fPath;
    uint16_t fIndex;
};

// Lists the present devices of an interface class. An interface that cannot be
// used (a stale socket, a file of another user) is left out and noted in
// Problems; the interfaces after it are still listed.
class TUsbDeviceEnumerator {
public:
    struct TProblem {
        std::string path;
        int error;
    };
    // Folders: the device folders to look in; by default the shared one.
    explicit TUsbDeviceEnumerator(const TGUID& AGUID);
    TUsbDeviceEnumerator(const TGUID& AGUID, std::vector<std::string> Folders);

    void EnumDevices();
    size_t Count() const { return fDevices.size(); }
    const TUsbDeviceInfo& Devices(size_t Index) const { return fDevices[Index]; }
    const std::vector<TProblem>& Problems() const { return fProblems; }

private:
    TGUID fGuid;
    std::vector<std::string> fFolders;
    std::vector<TUsbDeviceInfo> fDevices;
    std::vector<TProblem> fProblems;
};
