/*
 * Lists the candidate sockets of an interface class and probes one candidate. The class
 * constructor scans each folder for "*.sock" entries. TDeviceInterface then takes one candidate by
 * index, checks that it is a socket of this user, and connects once to see whether a server is
 * listening.
 */
#include "transport/TDeviceInterfaceClass.h"

#include "transport/TDeviceFolder.h"
#include "transport/TDriverDeviceClient.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <unistd.h>

const TGUID ZrSensorInterfaceClass = GuidFromString("{3F5A9C21-7D4E-4B86-9A13-52C07E8D1F64}");

namespace {

bool IsSocketName(const std::string& name) {
    // Requires at least one character before ".sock", so a file named only ".sock" is skipped.
    return name.size() > 5 && name.compare(name.size() - 5, 5, ".sock") == 0;
}

} // namespace

TDeviceInterfaceClass::TDeviceInterfaceClass(const TGUID& Guid,
                                             const std::vector<std::string>& Folders, int& Status)
    : m_Guid(Guid) {
    Status = 0;
    // Driver devices expose only the sensor's class.
    if (!(Guid == ZrSensorInterfaceClass)) return;
    for (const std::string& folder : Folders) {
        DIR* dir = opendir(folder.c_str());
        if (!dir) {
            // A missing folder is skipped silently; only the first other errno is kept in Status.
            if (errno != ENOENT && Status == 0) Status = errno;
            continue;
        }
        std::vector<std::string> names;
        while (dirent* e = readdir(dir))
            if (IsSocketName(e->d_name)) names.emplace_back(e->d_name);
        closedir(dir);
        // Names are sorted within each folder, while the folders keep the order given.
        std::sort(names.begin(), names.end());
        for (const std::string& name : names)
            m_Paths.push_back(folder + "/" + name);
    }
}

TDeviceInterface::TDeviceInterface(const TDeviceInterfaceClass& ClassObject, size_t Index,
                                   int& Error)
    : m_Class(ClassObject) {
    if (Index >= m_Class.Count()) {
        Error = NoMoreItems;
        return;
    }
    m_Path = m_Class.Candidate(Index);
    if (!IsOwnSocket(m_Path, Error)) return;
    // Connecting does not wait for the server: a silent one is listed, and its
    // open fails after the reply time-out instead of blocking the enumeration.
    int fd = ConnectDeviceSocket(m_Path, Error);
    if (fd < 0) return;
    // The connection is only a probe and is closed at once; fOk is set only after it succeeds.
    close(fd);
    fOk = true;
}
