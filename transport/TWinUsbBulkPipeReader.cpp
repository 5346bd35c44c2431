/*
 * Keeps NumberOfRequests libusb reads outstanding on one IN pipe from a worker thread and passes
 * each packet to the main thread. Completed runs on libusb's event thread: it moves each result
 * into fQueue under fLock and clears the request's Active flag. Execute takes one completion at a
 * time and answers errors through HandleError or hands the data over. It then clears Queued, and
 * SubmitIdle submits that request again. Active and Queued together say whether a request is
 * outstanding, waiting in the queue or idle. On the way out, CancelAndDrain cancels outstanding
 * reads and waits for each one to come back before the transfers are freed.
 */
#include "transport/TWinUsbBulkPipeReader.h"

#include <chrono>
#include <cstdio>
#include <cstring>

TWinUsbBulkPipeReader::TWinUsbBulkPipeReader(std::shared_ptr<TLibUsbHandle> InterfaceHandle,
                                             const TWinUsbPipeInformation& PipeInfo,
                                             TWinUsbPipeReadDataEvent OnRead,
                                             bool SynchronizeThread,
                                             TMainThreadDispatcher& Dispatcher)
    : CThread(Dispatcher), hWinUsb(std::move(InterfaceHandle)), bPipeID(PipeInfo.PipeId),
      fPipeType(PipeInfo.PipeType), fMaxPacketSize(PipeInfo.MaximumPacketSize),
      fOnRead(std::move(OnRead)), fSynchronizeThread(SynchronizeThread) {}

TWinUsbBulkPipeReader::~TWinUsbBulkPipeReader() {
    // Wait must follow Stop: the worker's CancelAndDrain has to finish before the members that the
    // transfers point at are destroyed.
    Stop();
    Wait();
}

void TWinUsbBulkPipeReader::Stop() {
    CThread::Stop();
    {
        std::lock_guard lock(fLock);
        // The flag is set under the lock so that a worker waiting on fSignal sees it in its
        // predicate and cannot miss the wake-up.
        fWake = true;
    }
    fSignal.notify_all();
}

void TWinUsbBulkPipeReader::Debug(const std::string& Line) {
    // The debugger output of the original: a line on standard error.
    std::fprintf(stderr, "zr8: pipe 0x%02X: %s\n", unsigned(bPipeID), Line.c_str());
}

void LIBUSB_CALL TWinUsbBulkPipeReader::Completed(libusb_transfer* Transfer) {
    // On libusb's event thread: copy and queue, never wait for anyone.
    auto* request = static_cast<TPipeReadRequest*>(Transfer->user_data);
    TWinUsbBulkPipeReader* reader = request->Reader;
    // The packet is copied only for a completed transfer with bytes. An empty completion carries
    // no data, and HandOver ignores it.
    TCompletion c{request->Index, Transfer->status, {}};
    if (Transfer->status == LIBUSB_TRANSFER_COMPLETED && Transfer->actual_length > 0)
        c.Data.assign(Transfer->buffer, Transfer->buffer + Transfer->actual_length);
    // Notified under the lock: once the reader sees its last read back it may be
    // freed, so nothing here may touch it after the lock is released.
    std::lock_guard lock(reader->fLock);
    // Active false with Queued true keeps SubmitIdle from resubmitting the request until the
    // worker has dealt with its result.
    request->Active = false;
    request->Queued = true;
    reader->fQueue.push_back(std::move(c));
    reader->fSignal.notify_all();
}

bool TWinUsbBulkPipeReader::Submit(TPipeReadRequest& r) {
    {
        std::lock_guard lock(fLock);
        // Active is set before the submit because the completion can run on the event thread
        // before libusb_submit_transfer returns; setting the flag afterwards could undo
        // Completed's reset.
        r.Active = true;
    }
    int error = libusb_submit_transfer(r.Transfer);
    if (error == LIBUSB_SUCCESS) return true;
    {
        std::lock_guard lock(fLock);
        r.Active = false;
    }
    fLastError = error;
    bool gone = error == LIBUSB_ERROR_NO_DEVICE;
    // A refused submit that is neither a stall nor a vanished device would be
    // refused again: the reader ends rather than spin.
    if (error != LIBUSB_ERROR_PIPE && !gone) {
        Debug("Error " + std::to_string(error));
        fEnd = true;
        return false;
    }
    // A refused submit is mapped to the matching transfer status, so a stall clears the halt and a
    // lost device ends the reader. Either way false stops this round of submits.
    HandleError(error == LIBUSB_ERROR_PIPE ? LIBUSB_TRANSFER_STALL : LIBUSB_TRANSFER_NO_DEVICE,
                gone);
    return false;
}

// Submits every request that is neither outstanding nor waiting in the queue. It stops at the
// first refused submit or when reading has ended. Execute does not use the result; it checks fEnd
// and Stopped itself.
bool TWinUsbBulkPipeReader::SubmitIdle() {
    for (auto& r : fRequests) {
        if (fEnd || Stopped()) return false;
        bool idle;
        {
            std::lock_guard lock(fLock);
            idle = !r.Active && !r.Queued;
        }
        if (idle && !Submit(r)) return false;
    }
    return true;
}

TWinUsbBulkPipeReader::TAnswer TWinUsbBulkPipeReader::HandleError(int Error, bool DeviceGone) {
    // Error is a transfer status. fGone, once set, stays set, and fEnd set here makes the worker
    // loop leave.
    fLastError = Error;
    switch (Error) {
    case LIBUSB_TRANSFER_STALL: {
        int r = libusb_clear_halt(hWinUsb->Handle(), bPipeID);
        if (r == LIBUSB_SUCCESS) return Continue;
        fLastError = r;
        fGone = r == LIBUSB_ERROR_NO_DEVICE;
        fEnd = true;
        return StopReading;
    }
    case LIBUSB_TRANSFER_NO_DEVICE:
    case LIBUSB_TRANSFER_CANCELLED:
        fGone = fGone || DeviceGone || Error == LIBUSB_TRANSFER_NO_DEVICE;
        fEnd = true;
        return StopReading;
    default:
        Debug("Error " + std::to_string(Error));
        return Continue;
    }
}

int TWinUsbBulkPipeReader::Execute() {
    // fRequests is sized once, before any address is taken; user_data and Completed rely on &r
    // staying valid. A timeout of 0 means no time-out in libusb. A failed allocation ends the
    // reader, and the remaining requests keep a null Transfer.
    fRequests.resize(NumberOfRequests);
    for (int i = 0; i < NumberOfRequests; ++i) {
        TPipeReadRequest& r = fRequests[i];
        r.Index = i;
        r.Reader = this;
        r.Buffer = std::make_unique<uint8_t[]>(fMaxPacketSize);
        r.Transfer = libusb_alloc_transfer(0);
        if (!r.Transfer) {
            fEnd = true;
            break;
        }
        r.Transfer->dev_handle = hWinUsb->Handle();
        r.Transfer->endpoint = bPipeID;
        r.Transfer->type = fPipeType;
        r.Transfer->timeout = 0;
        r.Transfer->buffer = r.Buffer.get();
        r.Transfer->length = fMaxPacketSize;
        r.Transfer->callback = &TWinUsbBulkPipeReader::Completed;
        r.Transfer->user_data = &r;
    }
    // Clears any halt left on the pipe before the first read; a failure is only logged.
    if (!fEnd && libusb_clear_halt(hWinUsb->Handle(), bPipeID) != LIBUSB_SUCCESS)
        Debug("ResetPipe returned false");

    while (!Stopped() && !fEnd) {
        WaitWhileSuspended();
        SubmitIdle();
        if (Stopped() || fEnd) break;
        TCompletion c;
        {
            std::unique_lock lock(fLock);
            bool anyActive = false;
            for (auto& r : fRequests)
                anyActive = anyActive || r.Active;
            // fWake is set by Stop, so a Stop wakes this wait even when no read completes.
            auto ready = [&] { return !fQueue.empty() || fWake; };
            // With nothing outstanding (a submit was refused) look again shortly.
            if (anyActive)
                fSignal.wait(lock, ready);
            else
                fSignal.wait_for(lock, std::chrono::milliseconds(100), ready);
            // Reached after the 100 ms timeout or a wake with an empty queue; the loop checks for
            // a stop again and retries the submits.
            if (fQueue.empty()) continue;
            c = std::move(fQueue.front());
            fQueue.pop_front();
        }
        // A stall is cleared here, before the loop submits that request again.
        bool stop = false;
        // The error is handled before Queued is cleared, so a stalled pipe is cleared before this
        // request can be submitted again.
        if (c.Status != LIBUSB_TRANSFER_COMPLETED) {
            stop = HandleError(c.Status, false) == StopReading;
        } else {
            fLastError = 0;
            HandOver(std::move(c.Data));
        }
        {
            std::lock_guard lock(fLock);
            // Queued is cleared only after the hand-over. A main thread that falls behind
            // therefore holds back resubmission, and at most NumberOfRequests packets wait.
            fRequests[c.Index].Queued = false;
        }
        if (stop) break;
    }
    CancelAndDrain();
    // OnDeviceGone is queued only after every read has come back and been freed.
    if (fGone && OnDeviceGone) CallQueued(OnDeviceGone);
    return 0;
}

void TWinUsbBulkPipeReader::CancelAndDrain() {
    // Every submitted read comes back (cancelled, or with its result) before
    // its transfer is freed; the event thread runs as long as hWinUsb is held.
    for (auto& r : fRequests) {
        bool active;
        {
            std::lock_guard lock(fLock);
            active = r.Active;
        }
        // Active is read under the lock because Completed may clear it at the same moment.
        // Cancelling an inactive transfer is skipped.
        if (active) libusb_cancel_transfer(r.Transfer);
    }
    {
        std::unique_lock lock(fLock);
        // Each cancelled or finishing read runs Completed, which clears Active and notifies; the
        // wait ends when none is outstanding.
        fSignal.wait(lock, [&] {
            for (auto& r : fRequests)
                if (r.Active) return false;
            return true;
        });
        // Packets that came back but were not handed over are dropped.
        fQueue.clear();
    }
    for (auto& r : fRequests)
        if (r.Transfer) libusb_free_transfer(r.Transfer);
    fRequests.clear();
}

void TWinUsbBulkPipeReader::HandOver(std::vector<uint8_t>&& Data) {
    if (Data.empty()) return;
    uint32_t size = uint32_t(Data.size());
    // Each handler call receives a fresh buffer that it owns. The synchronous branch captures Data
    // by reference. The queued branch moves Data into a shared vector that the queued call keeps
    // alive until it runs.
    if (fSynchronizeThread) {
        CallSynchronized([this, &Data, size] {
            auto copy = std::make_unique<uint8_t[]>(size);
            std::memcpy(copy.get(), Data.data(), size);
            if (fOnRead) fOnRead(this, bPipeID, std::move(copy), size);
            return 0;
        });
    } else {
        auto copy = std::make_shared<std::vector<uint8_t>>(std::move(Data));
        CallQueued([this, copy, size] {
            auto buffer = std::make_unique<uint8_t[]>(size);
            std::memcpy(buffer.get(), copy->data(), size);
            if (fOnRead) fOnRead(this, bPipeID, std::move(buffer), size);
        });
    }
}
