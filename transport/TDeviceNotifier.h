#pragma once
#include "math/TGUID.h"
#include "transport/TDeviceSource.h"
#include "transport/TMainThreadDispatcher.h"

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

// Reports arrivals and removals of devices of registered interface classes to
// handlers on the main thread. The callbacks of one class are not reentrant: an
// arrival or removal of that class while one of its handlers runs is dropped.
// Devices come from sources: the watched driver-device folders (the shared one
// and any private ones added before the first AddInterface), and any source
// added with AddSource (USB through libusb).
class TDeviceNotifier {
public:
    using TDeviceNotifyObj =
        std::function<void(TDeviceNotifier* Sender, const TGUID& GUID, const std::string& Name)>;
    using TDeviceNotify = void (*)(TDeviceNotifier* Sender, const TGUID& GUID,
                                   const std::string& Name);
    using TProblemNotify = std::function<void(const std::string& Path, int Error)>;

    explicit TDeviceNotifier(TMainThreadDispatcher& Dispatcher);
    ~TDeviceNotifier();
    TDeviceNotifier(const TDeviceNotifier&) = delete;
    TDeviceNotifier& operator=(const TDeviceNotifier&) = delete;

    // A further, private device folder to watch (created with mode 0700 when
    // missing). Only before the first AddInterface; false afterwards.
    bool AddFolder(const std::string& Folder);
    const std::vector<std::string>& Folders() const { return fFolders; }
    // Another device source (libusb hot-plug); only before the first AddInterface.
    bool AddSource(std::unique_ptr<TDeviceSource> Source);

    // Registers GUID with the default handlers as they are now.
    bool AddInterface(const TGUID& GUID);
    bool AddInterface(const TGUID& GUID, TDeviceNotifyObj OnInsertObj,
                      TDeviceNotifyObj OnRemoveObj);
    bool AddInterface(const TGUID& GUID, TDeviceNotify OnInsert, TDeviceNotify OnRemove);
    // Reports every present device of every registered class as an arrival.
    void FindDevices();

    TDeviceNotifyObj OnInsertDefault;
    TDeviceNotifyObj OnRemoveDefault;
    // A device file that cannot be used, once per file (by default a line on
    // standard error).
    TProblemNotify OnProblem;
    // The errno of the last registration (0 when the sources started).
    int LastError() const { return fLastError; }

private:
    struct TNotifierRecord {
        TGUID GUID;
        TDeviceNotifyObj fOnInsertObj;
        TDeviceNotifyObj fOnRemoveObj;
        TDeviceNotify fOnInsert = nullptr;
        TDeviceNotify fOnRemove = nullptr;
        bool Removing = false;
        bool Inserting = false;
    };
    bool Register(TNotifierRecord Record);
    bool StartSources();
    void Changed(bool Arrival, const TGUID& Class, const std::string& Path);
    // Runs the handler chain of record Index for one device; false when the
    // class is busy with another callback (dropped).
    void Deliver(size_t Index, bool Arrival, const std::string& Path);
    void Problem(const std::string& Path, int Error);

    TMainThreadDispatcher& fDispatcher;
    std::vector<std::string> fFolders;
    std::vector<std::unique_ptr<TDeviceSource>> fSources;
    bool fStarted = false;
    std::vector<TNotifierRecord> fNotifiers;
    std::set<std::string> fReported;
    int fLastError = 0;
};
