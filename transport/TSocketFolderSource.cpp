/*
 * Watches device folders for socket files. It reports each server that accepts a watch connection
 * as an arrival, and each removed file or hung-up watch connection as a removal. Start builds a
 * TWatcher, whose Init sets up inotify and a stop eventfd on the calling thread and records the
 * sockets already present without reporting them. Its worker thread then polls the eventfd, the
 * inotify descriptor and every watch connection, retrying refused servers kept in fPending until
 * ListenGrace passes. Results reach the sink only through CallQueued, so fSink runs on the main
 * thread. Enumerate lists the present devices separately.
 */
#include "transport/TSocketFolderSource.h"

#include "transport/TDeviceFolder.h"
#include "transport/TDeviceInterfaceClass.h"
#include "transport/TDriverDeviceClient.h"
#include "transport/TDriverDeviceProtocol.h"
#include "transport/TUsbDeviceEnumerator.h"

#include <cerrno>
#include <climits>
#include <dirent.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using TClock = std::chrono::steady_clock;

// A server creates its socket file with bind and only then listens: a connection
// refused right after the file appeared is tried again for this long.
constexpr auto ListenGrace = std::chrono::milliseconds(1000);
// This is the poll timeout while any path is pending, so a refused server is retried about every
// 20 ms, roughly 50 times within ListenGrace.
constexpr auto RetryStep = std::chrono::milliseconds(20);

// Needs a non-empty stem: ".sock" alone is not a socket name, while "a.sock" is.
bool IsSocketName(const char* name) {
    std::string s(name);
    return s.size() > 5 && s.compare(s.size() - 5, 5, ".sock") == 0;
}

} // namespace

// Owns the inotify descriptor, the stop eventfd and one connected descriptor per watched path.
// Apart from Init before Resume and the destructor after Wait, fWatched and fPending are used only
// by the worker thread.
class TSocketFolderSource::TWatcher : public CThread {
public:
    TWatcher(TMainThreadDispatcher& Dispatcher, const std::vector<std::string>& Folders,
             TSink Sink)
        : CThread(Dispatcher), fFolders(Folders), fSink(std::move(Sink)) {}

    // Stop and Wait end the worker before its descriptors close, so poll never waits on a closed
    // descriptor.
    ~TWatcher() override {
        Stop();
        Wait();
        for (auto& [path, fd] : fWatched)
            close(fd);
        if (fInotify >= 0) close(fInotify);
        if (fStop >= 0) close(fStop);
    }

    // On the main thread, before the worker runs.
    int Init() {
        // Either failure returns errno. A descriptor already opened is closed by the destructor
        // when Start drops this watcher.
        fInotify = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        fStop = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        if (fInotify < 0 || fStop < 0) return errno;
        for (const std::string& folder : fFolders) {
            std::string error;
            // The preparation error is ignored here. A folder that still cannot be watched makes
            // inotify_add_watch fail and ends Init with its errno.
            PrepareDeviceFolder(folder, error);
            int wd = inotify_add_watch(fInotify, folder.c_str(),
                                       IN_CREATE | IN_MOVED_TO | IN_DELETE | IN_MOVED_FROM |
                                           IN_ONLYDIR);
            if (wd < 0) return errno;
            // Events name their folder only by watch descriptor, so ReadEvents maps it back
            // through fFolderOf.
            fFolderOf[wd] = folder;
        }
        // Runs before the worker starts, so nothing else touches fWatched yet.
        Rescan(false);
        return 0;
    }

    // Sets the stop flag, then wakes a blocked poll through the eventfd. Any non-zero count wakes
    // it, so the write result is not needed.
    void Stop() override {
        CThread::Stop();
        if (fStop >= 0) {
            uint64_t one = 1;
            [[maybe_unused]] ssize_t n = write(fStop, &one, sizeof one);
        }
    }

protected:
    int Execute() override {
        while (!Stopped()) {
            // The poll set is rebuilt each turn because fWatched changes; fds[i] pairs with
            // paths[i - 2].
            std::vector<pollfd> fds = {{fStop, POLLIN, 0}, {fInotify, POLLIN, 0}};
            std::vector<std::string> paths;
            for (auto& [path, fd] : fWatched) {
                fds.push_back({fd, POLLIN, 0});
                paths.push_back(path);
            }
            int n = poll(fds.data(), fds.size(), PollTimeout());
            // EINTR simply goes round again; any other poll error ends the worker.
            if (n < 0 && errno != EINTR) break;
            // The stop eventfd is checked before any event is handled, so nothing is processed
            // after Stop.
            if (Stopped() || fds[0].revents) break;
            if (fds[1].revents) ReadEvents();
            for (size_t i = 2; i < fds.size(); ++i)
                if (fds[i].revents) CheckWatch(paths[i - 2]);
            // Runs every turn, including after a timeout, so pending paths are retried at least
            // every RetryStep.
            RetryPending();
        }
        return 0;
    }

private:
    int PollTimeout() const {
        // Blocks without limit when nothing is pending, since only a file event, a watch
        // connection or Stop can change anything.
        return fPending.empty() ? -1 : int(RetryStep.count());
    }

    // Every socket file of the folders: watched when its server answers.
    // Reported arrivals only when told (after lost events), never at start:
    // the devices present at start are what FindDevices reports.
    void Rescan(bool report) {
        // A folder that cannot be opened counts as empty, so its watched paths are dropped as
        // removals.
        std::set<std::string> present;
        for (const std::string& folder : fFolders) {
            DIR* dir = opendir(folder.c_str());
            if (!dir) continue;
            while (dirent* e = readdir(dir))
                if (IsSocketName(e->d_name)) present.insert(folder + "/" + e->d_name);
            closedir(dir);
        }
        for (auto it = fWatched.begin(); it != fWatched.end();) {
            if (present.count(it->first)) {
                ++it;
                continue;
            }
            // A path no longer present is closed and, when reporting, posted as a removal.
            close(it->second);
            if (report) Post(false, it->first);
            it = fWatched.erase(it);
        }
        // New paths are tried with the same report flag; a refused one enters fPending.
        for (const std::string& path : present)
            if (!fWatched.count(path)) TryWatch(path, report);
    }

    void ReadEvents() {
        // The buffer has room for 16 events with the longest names and is aligned so events can be
        // read in place.
        alignas(inotify_event) char buffer[16 * (sizeof(inotify_event) + NAME_MAX + 1)];
        for (;;) {
            ssize_t n = read(fInotify, buffer, sizeof buffer);
            // The descriptor is non-blocking, so a read with nothing left ends the drain.
            if (n <= 0) return;
            for (ssize_t off = 0; off < n;) {
                auto* e = reinterpret_cast<inotify_event*>(buffer + off);
                // Each record is the header plus e->len name bytes, and the name is padded with
                // NULs.
                off += ssize_t(sizeof(inotify_event) + e->len);
                // A queue overflow means events were lost, so the folders are read again and the
                // differences reported.
                if (e->mask & IN_Q_OVERFLOW) {
                    Rescan(true);
                    continue;
                }
                auto folder = fFolderOf.find(e->wd);
                // Skips events on unknown watches, events without a name, and files without the
                // .sock suffix.
                if (folder == fFolderOf.end() || e->len == 0 || !IsSocketName(e->name)) continue;
                const std::string path = folder->second + "/" + e->name;
                if (e->mask & (IN_CREATE | IN_MOVED_TO))
                    FileAppeared(path);
                else if (e->mask & (IN_DELETE | IN_MOVED_FROM))
                    FileWent(path);
            }
        }
    }

    void FileAppeared(const std::string& path) {
        // A file replaced under the same name is a new device.
        if (fWatched.count(path)) Unwatch(path, true);
        // A fresh file restarts its grace period instead of keeping an older deadline.
        fPending.erase(path);
        TryWatch(path, true);
    }

    void FileWent(const std::string& path) {
        fPending.erase(path);
        if (fWatched.count(path)) Unwatch(path, true);
        // Forget is queued even for a path that was never watched, for example a pending server
        // whose file went away.
        CallQueued([this, path] {
            if (fSink.Forget) fSink.Forget(path);
        });
    }

    void TryWatch(const std::string& path, bool report) {
        int error = 0;
        // A socket that IsOwnSocket rejects gets fd -1 and whatever error that check leaves, and
        // then goes to the problem branch below.
        int fd = IsOwnSocket(path, error) ? ConnectDeviceSocket(path, error) : -1;
        if (fd >= 0) {
            DriverDevice::THello hello;
            hello.role = DriverDevice::RoleWatch;
            auto bytes = DriverDevice::EncodeHello(hello);
            // A failed hello counts as EPIPE, which is reported to Problem and not retried.
            if (!SendMessage(fd, bytes.data(), bytes.size(), 100)) {
                close(fd);
                fd = -1;
                error = EPIPE;
            }
        }
        if (fd >= 0) {
            fPending.erase(path);
            fWatched[path] = fd;
            if (report) Post(true, path);
            return;
        }
        auto pending = fPending.find(path);
        // The first refusal starts the grace period.
        if (error == ECONNREFUSED && pending == fPending.end()) {
            // Once it answers it is new to FindDevices too: reported as an arrival.
            fPending[path] = {TClock::now() + ListenGrace, true};
            return;
        }
        // A later refusal before the deadline keeps the entry, and the next RetryPending tries
        // again.
        if (error == ECONNREFUSED && TClock::now() < pending->second.deadline) return;
        // Past the deadline, or for any other error, the path leaves fPending; ENOENT is then
        // dropped silently and every other error goes to Problem.
        fPending.erase(path);
        if (error == ENOENT) return; // gone again before it could be reached
        CallQueued([this, path, error] {
            if (fSink.Problem) fSink.Problem(path, error);
        });
    }

    void RetryPending() {
        // Copied first because TryWatch erases entries from fPending while it runs.
        std::vector<std::pair<std::string, bool>> due;
        for (auto& [path, p] : fPending)
            due.emplace_back(path, p.report);
        for (auto& [path, report] : due)
            TryWatch(path, report);
    }

    // The watch connection says something: its hello answer (read and
    // dropped) or the end of the server.
    void CheckWatch(const std::string& path) {
        auto it = fWatched.find(path);
        if (it == fWatched.end()) return;
        uint8_t answer[64];
        for (;;) {
            // Drains without blocking and consumes accepted hello answers. A refused or
            // undecodable answer, end of file or an error all end in Unwatch with a reported
            // removal.
            ssize_t n = recv(it->second, answer, sizeof answer, MSG_DONTWAIT);
            if (n > 0) {
                auto a = DriverDevice::DecodeHelloAnswer(answer, size_t(n));
                if (!a || a->status != DriverDevice::HelloAccepted) break;
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            // No more data while the connection stays open means the watch simply continues.
            if (n < 0 && errno == EAGAIN) return;
            break; // end of file or an error: the server is gone
        }
        Unwatch(path, true);
    }

    // Needs path to be in fWatched, which every caller checks first.
    void Unwatch(const std::string& path, bool report) {
        auto it = fWatched.find(path);
        close(it->second);
        fWatched.erase(it);
        if (report) Post(false, path);
    }

    void Post(bool arrival, const std::string& path) {
        // Takes a copy of path, so the queued call does not depend on fWatched or the caller's
        // string.
        CallQueued([this, arrival, path] {
            if (fSink.Changed) fSink.Changed(arrival, ZrSensorInterfaceClass, path);
        });
    }

    // deadline ends the ListenGrace retries, and report is the flag TryWatch is called with on
    // each retry.
    struct TPending {
        TClock::time_point deadline;
        bool report;
    };
    std::vector<std::string> fFolders;
    TSink fSink; // used on the main thread only
    int fInotify = -1;
    int fStop = -1;
    std::map<int, std::string> fFolderOf;
    std::map<std::string, int> fWatched; // path → watch connection
    std::map<std::string, TPending> fPending;
};

TSocketFolderSource::TSocketFolderSource(TMainThreadDispatcher& Dispatcher,
                                         std::vector<std::string> Folders)
    : fDispatcher(Dispatcher), fFolders(std::move(Folders)) {}

TSocketFolderSource::~TSocketFolderSource() = default;

// A second call keeps the first watcher and its sink and returns 0. On an Init error the new
// watcher is freed, so Start can be tried again.
int TSocketFolderSource::Start(TSink Sink) {
    if (fWatcher) return 0;
    auto watcher = std::make_unique<TWatcher>(fDispatcher, fFolders, std::move(Sink));
    if (int error = watcher->Init()) return error;
    fWatcher = std::move(watcher);
    fWatcher->Resume();
    return 0;
}

void TSocketFolderSource::Enumerate(const TGUID& Class, std::vector<std::string>& Paths,
                                    std::vector<TProblem>& Problems) {
    // Lists through TUsbDeviceEnumerator over the same folders, independent of what the watcher
    // currently holds.
    TUsbDeviceEnumerator list(Class, fFolders);
    for (size_t i = 0; i < list.Count(); ++i)
        Paths.push_back(list.Devices(i).Path());
    for (auto& p : list.Problems())
        Problems.push_back({p.path, p.error});
}
