#pragma once
#include "math/TGUID.h"

#include <string>
#include <vector>

// The interface class of the ZR sensor: the class its driver devices expose.
extern const TGUID ZrSensorInterfaceClass;

// The set of device interfaces of one class that a set of device folders offers:
// the socket files of those folders, in folder order and by name.
class TDeviceInterfaceClass {
public:
    // Status: 0, or the errno of a folder that exists but cannot be read.
    TDeviceInterfaceClass(const TGUID& Guid, const std::vector<std::string>& Folders, int& Status);
    const TGUID& Guid() const { return m_Guid; }
    size_t Count() const { return m_Paths.size(); }
    const std::string& Candidate(size_t Index) const { return m_Paths[Index]; }

private:
    TGUID m_Guid;
    std::vector<std::string> m_Paths;
};

// One interface of a class: its path once a server answers there.
class TDeviceInterface {
public:
    static constexpr int NoMoreItems = -1;
    // Error: 0 when a server accepts connections on the Index-th socket;
    // NoMoreItems past the last; otherwise the errno that makes it unusable (a
    // stale socket nobody listens on, a file of another user).
    TDeviceInterface(const TDeviceInterfaceClass& ClassObject, size_t Index, int& Error);
    // The path, or empty when it is not usable.
    std::string DevicePath() const { return fOk ? m_Path : std::string(); }
    // The candidate's path, usable or not (for reports).
    const std::string& CandidatePath() const { return m_Path; }

private:
    const TDeviceInterfaceClass& m_Class;
    std::string m_Path;
    bool fOk = false;
};
