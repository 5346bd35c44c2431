/*
 * Combines device sources into per-class callbacks. The first registration calls StartSources,
 * which puts a folder source built from fFolders at the front and starts every source with a sink.
 * The sink routes into Changed, Problem and Forget. Changed hands the event to the first record
 * matching the class, and Deliver runs that record's handler chain behind busy flags. Problem
 * reports each path once, and the report is rearmed by Forget or by an arrival of that path.
 */
#include "transport/TDeviceNotifier.h"

#include "transport/TDeviceFolder.h"
#include "transport/TSocketFolderSource.h"

#include <cerrno>
#include <cstring>
#include <iostream>

TDeviceNotifier::TDeviceNotifier(TMainThreadDispatcher& Dispatcher)
    : fDispatcher(Dispatcher), fFolders{SharedDeviceFolder()} {
    OnProblem = [](const std::string& path, int error) {
        std::cerr << "zr8: device " << path << " cannot be used: " << std::strerror(error)
                  << "\n";
    };
}

TDeviceNotifier::~TDeviceNotifier() {
    // Sources stop first: no report of theirs runs after this.
    fSources.clear();
}

bool TDeviceNotifier::AddFolder(const std::string& Folder) {
    // The folder source receives fFolders only in StartSources, so folders added later would not
    // be watched.
    if (fStarted) return false;
    std::string error;
    if (!PrepareDeviceFolder(Folder, error)) return false;
    fFolders.push_back(Folder);
    return true;
}

bool TDeviceNotifier::AddSource(std::unique_ptr<TDeviceSource> Source) {
    if (fStarted || !Source) return false;
    fSources.push_back(std::move(Source));
    return true;
}

bool TDeviceNotifier::StartSources() {
    if (fStarted) return true;
    // Placed first, so the folder source's devices come ahead of those from added sources in
    // FindDevices.
    fSources.insert(fSources.begin(), std::make_unique<TSocketFolderSource>(fDispatcher, fFolders));
    TDeviceSource::TSink sink;
    sink.Changed = [this](bool arrival, const TGUID& c, const std::string& p) {
        Changed(arrival, c, p);
    };
    sink.Problem = [this](const std::string& p, int e) { Problem(p, e); };
    sink.Forget = [this](const std::string& p) { fReported.erase(p); };
    for (auto& source : fSources) {
        fLastError = source->Start(sink);
        if (fLastError != 0) {
            // One failed start drops every source, the folder source included. fStarted stays
            // false, so the next Register retries with a fresh folder source, and LastError keeps
            // the errno.
            fSources.clear();
            return false;
        }
    }
    fStarted = true;
    return true;
}

bool TDeviceNotifier::Register(TNotifierRecord Record) {
    if (!StartSources()) return false;
    fNotifiers.push_back(std::move(Record));
    return true;
}

bool TDeviceNotifier::AddInterface(const TGUID& GUID) {
    TNotifierRecord r;
    r.GUID = GUID;
    // Copies the default handlers now, so if they are empty at this point, Deliver falls back to
    // whatever defaults are set at delivery time.
    r.fOnInsertObj = OnInsertDefault;
    r.fOnRemoveObj = OnRemoveDefault;
    return Register(std::move(r));
}

bool TDeviceNotifier::AddInterface(const TGUID& GUID, TDeviceNotifyObj OnInsertObj,
                                   TDeviceNotifyObj OnRemoveObj) {
    TNotifierRecord r;
    r.GUID = GUID;
    r.fOnInsertObj = std::move(OnInsertObj);
    r.fOnRemoveObj = std::move(OnRemoveObj);
    return Register(std::move(r));
}

bool TDeviceNotifier::AddInterface(const TGUID& GUID, TDeviceNotify OnInsert,
                                   TDeviceNotify OnRemove) {
    TNotifierRecord r;
    r.GUID = GUID;
    r.fOnInsert = OnInsert;
    r.fOnRemove = OnRemove;
    return Register(std::move(r));
}

void TDeviceNotifier::Changed(bool Arrival, const TGUID& Class, const std::string& Path) {
    // After an arrival, a new problem with the same path is reported again.
    if (Arrival) fReported.erase(Path);
    for (size_t i = 0; i < fNotifiers.size(); ++i) {
        if (fNotifiers[i].GUID == Class) {
            // A handler that throws is swallowed here, as the dispatcher would.
            try {
                Deliver(i, Arrival, Path);
            } catch (...) {
            }
            // Only the first record of a class is notified, so a second AddInterface for the same
            // GUID never receives live changes.
            return;
        }
    }
}

void TDeviceNotifier::Deliver(size_t Index, bool Arrival, const std::string& Path) {
    {
        TNotifierRecord& r = fNotifiers[Index];
        // A flag in either direction blocks both: a removal that comes in while an insert handler
        // runs is dropped.
        if (r.Inserting || r.Removing) return;
        (Arrival ? r.Inserting : r.Removing) = true;
    }
    // Cleared in every case, also when a handler throws; the list may have
    // grown (and moved) during the call, so the record is found again by index.
    struct TClear {
        TDeviceNotifier& n;
        size_t i;
        bool arrival;
        ~TClear() { (arrival ? n.fNotifiers[i].Inserting : n.fNotifiers[i].Removing) = false; }
    } clear{*this, Index, Arrival};
    // A copy, so the handlers stay valid even if a handler registers another class and the vector
    // reallocates.
    const TNotifierRecord r = fNotifiers[Index];
    const TDeviceNotifyObj& obj = Arrival ? r.fOnInsertObj : r.fOnRemoveObj;
    const TDeviceNotify plain = Arrival ? r.fOnInsert : r.fOnRemove;
    const TDeviceNotifyObj& fallback = Arrival ? OnInsertDefault : OnRemoveDefault;
    // Priority order: object handler, then the plain function, then the current default.
    if (obj)
        obj(this, r.GUID, Path);
    else if (plain)
        plain(this, r.GUID, Path);
    else if (fallback)
        fallback(this, r.GUID, Path);
}

// Calls Deliver directly, not through Changed. So every record of a GUID gets the arrivals,
// fReported is not cleared, and a handler exception propagates to the caller. Each class's
// problems are reported before its arrivals.
void TDeviceNotifier::FindDevices() {
    for (size_t i = 0; i < fNotifiers.size(); ++i) {
        const TGUID guid = fNotifiers[i].GUID;
        std::vector<std::string> paths;
        std::vector<TDeviceSource::TProblem> problems;
        for (auto& source : fSources)
            source->Enumerate(guid, paths, problems);
        for (auto& p : problems)
            Problem(p.path, p.error);
        for (const std::string& path : paths)
            Deliver(i, true, path);
    }
}

void TDeviceNotifier::Problem(const std::string& Path, int Error) {
    if (!fReported.insert(Path).second) return;
    if (OnProblem) OnProblem(Path, Error);
}
