#pragma once
#include "transport/CThread.h"
#include "transport/TDeviceSource.h"

#include <chrono>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

// Driver devices in watched folders: a socket file that appears is an arrival
// once its server accepts a watch connection; the file going away, or the watch
// connection hanging up (a killed server leaves its file), is a removal.
class TSocketFolderSource : public TDeviceSource {
public:
    TSocketFolderSource(TMainThreadDispatcher& Dispatcher, std::vector<std::string> Folders);
    ~TSocketFolderSource() override;

    int Start(TSink Sink) override;
    void Enumerate(const TGUID& Class, std::vector<std::string>& Paths,
                   std::vector<TProblem>& Problems) override;
    const std::vector<std::string>& Folders() const { return fFolders; }

private:
    class TWatcher;
    TMainThreadDispatcher& fDispatcher;
    std::vector<std::string> fFolders;
    std::unique_ptr<TWatcher> fWatcher;
};
