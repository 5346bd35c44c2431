/*
 * Builds a umockdev testbed in which each TFakeUsbSensor appears as a sysfs device and a
 * /dev/bus/usb node, described by the record that Record produces. TUsbTestbed::Add loads that
 * record and attaches an ioctl handler whose signal reaches TFakeUsbSensor::Ioctl, so each usbfs
 * ioctl a USB library issues on the node is answered by the sensor. Submitted transfers are held
 * unanswered; each reap hands back a discarded transfer first, otherwise runs Finish over the held
 * ones in order and returns the first that can complete from scripted replies, pushed packets,
 * failures or the gone flag. The test thread fills these tables while the umockdev thread reads
 * them, both under fLock.
 */
#pragma once
// USB sensors for tests, without hardware: a umockdev testbed (sysfs, /dev and
// uevents faked by libumockdev's preload library) and, per device, an ioctl
// handler that plays the device's side of usbfs: control transfers on the
// default pipe, bulk and interrupt IN packets the test pushes or streams, bulk OUT
// data it records, cancelled and stalled transfers, and a device that vanishes.
//
// The handler runs on umockdev's own thread; everything it shares with the test
// is behind one lock.
#include <umockdev.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <linux/usbdevice_fs.h>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <vector>

struct TFakeEndpoint {
    uint8_t address; // bit 7: IN
    uint8_t type;    // 2 bulk, 3 interrupt
    // Maximum packet size, written little-endian into the endpoint descriptor.
    uint16_t size;
};

class TFakeUsbSensor {
public:
    // One control transfer as Finish decoded it from the 8-byte setup packet at the start of the
    // transfer buffer; data is filled only for host-to-device transfers that did not stall.
    struct TSetup {
        uint8_t type, request;
        uint16_t value, index, length;
        std::vector<uint8_t> data; // host-to-device data
    };

    // Bus and Address choose the device node and Bus and Port the sysfs name; the defaults give
    // "/dev/bus/usb/001/002" and "1-1".
    uint8_t Bus = 1;
    uint8_t Address = 2;
    uint8_t Port = 1;
    uint16_t Vendor = 0x2F1E;
    uint16_t Product = 0x0019;
    // Bulk IN (data), interrupt IN (events), bulk OUT.
    std::vector<TFakeEndpoint> Endpoints = {{0x81, 2, 64}, {0x82, 3, 16}, {0x03, 2, 64}};

    std::string SysPath() const {
        // With the defaults this gives "/sys/devices/pci0000:00/usb1/1-1".
        return "/sys/devices/pci0000:00/usb" + std::to_string(Bus) + "/" + SysName();
    }
    std::string SysName() const { return std::to_string(Bus) + "-" + std::to_string(Port); }
    std::string DevNode() const {
        char node[32];
        // Each uint8_t prints as at most three digits, so the whole path fits in 32 bytes.
        std::snprintf(node, sizeof node, "/dev/bus/usb/%03u/%03u", Bus, Address);
        return node;
    }
    std::string Path() const { return "usb:" + SysName(); }

    // Answers to device-to-host requests by bRequest; a request without an
    // answer, or one marked stalled, stalls.
    void SetReply(uint8_t bRequest, std::vector<uint8_t> Data) {
        std::lock_guard lock(fLock);
        // A later call for the same bRequest replaces the reply; Finish cuts a reply to the
        // request's wLength.
        fReplies[bRequest] = std::move(Data);
    }
    void Stall(uint8_t bRequest) {
        std::lock_guard lock(fLock);
        // A stall applies to both directions, and since nothing in this class removes an entry, it
        // lasts for the sensor's lifetime.
        fStalled.insert(bRequest);
    }
    // Claiming the interface fails with Error (EACCES: the device file is not ours).
    void SetClaimError(int Error) {
        std::lock_guard lock(fLock);
        // Zero, the default, lets claim and disconnect-claim succeed.
        fClaimError = Error;
    }
    // Control transfers are taken but never answered (a device that hangs).
    void SetSilent(bool Silent) {
        std::lock_guard lock(fLock);
        // While silent, Finish leaves control transfers pending; turning it off lets the next reap
        // answer them.
        fSilent = Silent;
    }
    void Push(uint8_t Endpoint, std::vector<uint8_t> Packet) {
        std::lock_guard lock(fLock);
        // Packets queue per endpoint address and are handed out one per IN transfer in push order.
        fPackets[Endpoint].push_back(std::move(Packet));
    }
    // Count packets of Size bytes, each starting with its 32-bit number.
    void Stream(uint8_t Endpoint, uint32_t Count, uint16_t Size) {
        for (uint32_t i = 0; i < Count; ++i) {
            // Each packet is first filled with a fixed byte, then its first min(4, Size) bytes
            // take the index in host byte order; with Size 2 only the low two bytes of i are kept.
            std::vector<uint8_t> p(Size, 0x5A);
            std::memcpy(p.data(), &i, std::min<size_t>(4, Size));
            Push(Endpoint, std::move(p));
        }
    }
    // The next read of Endpoint fails once with Error as its status (EPIPE: a stall).
    void FailEndpoint(uint8_t Endpoint, int Error) {
        std::lock_guard lock(fLock);
        // A later call for the same endpoint replaces a failure not yet used; the failure is taken
        // before any queued packet.
        fFailOnce[Endpoint] = Error;
    }
    // Unplugged: pending transfers come back with "no device", new ones fail.
    void SetGone() {
        std::lock_guard lock(fLock);
        // Only sets the flag; TUsbTestbed::Remove also sends the uevent and removes the device.
        fGone = true;
    }
    std::vector<TSetup> Setups() {
        std::lock_guard lock(fLock);
        return fSetups;
    }
    std::vector<std::vector<uint8_t>> Written(uint8_t Endpoint) {
        std::lock_guard lock(fLock);
        return fWritten[Endpoint];
    }
    size_t Outstanding(uint8_t Endpoint) {
        std::lock_guard lock(fLock);
        // Counts transfers submitted and not yet reaped or discarded.
        return CountOf(Endpoint);
    }
    size_t MaxOutstanding(uint8_t Endpoint) {
        std::lock_guard lock(fLock);
        // The highest count seen at any submission, never lowered; an endpoint never used reads
        // zero from the map default.
        return fMaxOutstanding[Endpoint];
    }
    int ClearHalts() {
        std::lock_guard lock(fLock);
        // Every CLEAR_HALT ioctl counts, including those failing with ENODEV after SetGone.
        return fClearHalts;
    }

    // The device in umockdev's record format.
    std::string Record() const {
        // The standard 18-byte device descriptor: type 1, bcdUSB 2.00, vendor-specific class,
        // 64-byte endpoint 0, the vendor and product little-endian, no string indexes and one
        // configuration.
        std::vector<uint8_t> d = {18,
                                  1,
                                  0x00,
                                  0x02,
                                  0xFF,
                                  0,
                                  0,
                                  64,
                                  uint8_t(Vendor),
                                  uint8_t(Vendor >> 8),
                                  uint8_t(Product),
                                  uint8_t(Product >> 8),
                                  0x00,
                                  0x01,
                                  0,
                                  0,
                                  0,
                                  1};
        // wTotalLength is the 9-byte configuration, the 9-byte interface and 7 bytes per endpoint;
        // the three default endpoints give 39.
        uint16_t total = uint16_t(9 + 9 + 7 * Endpoints.size());
        // The configuration descriptor (value 1, one interface, 50 units of maxpower) followed by
        // interface 0 with a vendor-specific class and one entry per endpoint.
        std::vector<uint8_t> c = {9,
                                  2,
                                  uint8_t(total),
                                  uint8_t(total >> 8),
                                  1,
                                  1,
                                  0,
                                  0x80,
                                  50,
                                  9,
                                  4,
                                  0,
                                  0,
                                  uint8_t(Endpoints.size()),
                                  0xFF,
                                  0,
                                  0,
                                  0};
        for (auto& e : Endpoints) {
            std::vector<uint8_t> ep = {7,
                                       5,
                                       e.address,
                                       e.type,
                                       uint8_t(e.size),
                                       uint8_t(e.size >> 8),
                                       uint8_t(e.type == 3 ? 1 : 0)};
            c.insert(c.end(), ep.begin(), ep.end());
        }
        d.insert(d.end(), c.begin(), c.end());
        // The descriptors attribute takes all bytes as uppercase hex, two digits each.
        std::string hex;
        for (uint8_t b : d) {
            char h[3];
            std::snprintf(h, sizeof h, "%02X", b);
            hex += h;
        }
        char vp[64];
        std::snprintf(vp, sizeof vp, "A: idVendor=%04x\nA: idProduct=%04x\n", Vendor, Product);
        // Dropping "/dev/" leaves "bus/usb/001/002", so substr(8, 3) and substr(12, 3) pick the
        // zero-padded bus and device numbers.
        std::string node = DevNode().substr(5);
        // SysPath().substr(4) drops "/sys", so the P: line starts at "/devices/".
        return "P: " + SysPath().substr(4) + "\nN: " + node +
               "\nE: SUBSYSTEM=usb\nE: DEVTYPE=usb_device\nE: DEVNAME=" + DevNode() +
               "\nE: BUSNUM=" + node.substr(8, 3) + "\nE: DEVNUM=" + node.substr(12, 3) +
               "\nA: busnum=" + std::to_string(Bus) + "\nA: devnum=" + std::to_string(Address) +
               "\nA: speed=480\nA: bConfigurationValue=1\nA: dev=189:" +
               std::to_string((Bus - 1) * 128 + Address - 1) + "\n" + vp + "H: descriptors=" + hex +
               "\n";
    }

    static gboolean HandleIoctl(UMockdevIoctlBase*, UMockdevIoctlClient* Client, gpointer Self) {
        // Self is the sensor pointer given in Add; Ioctl returns TRUE on every path, marking each
        // ioctl on the node as handled here.
        return static_cast<TFakeUsbSensor*>(Self)->Ioctl(Client);
    }

    ~TFakeUsbSensor() {
        // Releases references still held for transfers that were never reaped.
        for (auto* u : fUrbs)
            g_object_unref(u);
        for (auto* u : fDiscarded)
            g_object_unref(u);
    }

private:
    static usbdevfs_urb* Urb(UMockdevIoctlData* d) {
        // For submit and reap the resolved argument is the caller's usbdevfs_urb, readable and
        // writable here.
        return reinterpret_cast<usbdevfs_urb*>(d->data);
    }

    size_t CountOf(uint8_t Endpoint) const {
        size_t n = 0;
        for (auto* u : fUrbs)
            n += Urb(u)->endpoint == Endpoint;
        return n;
    }

    gboolean Ioctl(UMockdevIoctlClient* client) {
        unsigned long request = umockdev_ioctl_client_get_request(client);
        UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(client);
        // _IOC_SIZE reads the argument size encoded in the request; a request without one leaves
        // data null.
        size_t size = _IOC_SIZE(request);
        GError* error = nullptr;
        UMockdevIoctlData* data =
            size ? umockdev_ioctl_data_resolve(arg, 0, size, &error) : nullptr;
        if (error) g_clear_error(&error);
        // From here on the code reads or changes state the test thread also uses.
        std::lock_guard lock(fLock);
        long result = 0;
        int err = 0;
        if (request == USBDEVFS_GET_CAPABILITIES) {
            *reinterpret_cast<uint32_t*>(data->data) =
                USBDEVFS_CAP_BULK_CONTINUATION | USBDEVFS_CAP_NO_PACKET_SIZE_LIM |
                USBDEVFS_CAP_REAP_AFTER_DISCONNECT | USBDEVFS_CAP_ZERO_PACKET;
        } else if ((request == USBDEVFS_CLAIMINTERFACE || request == USBDEVFS_DISCONNECT_CLAIM) &&
                   fClaimError != 0) {
            // This branch precedes the general success branch, so a claim error is reported even
            // after the device is gone.
            result = -1, err = fClaimError;
        } else if (request == USBDEVFS_CLAIMINTERFACE || request == USBDEVFS_RELEASEINTERFACE ||
                   request == USBDEVFS_RESET || request == USBDEVFS_SETINTERFACE ||
                   request == USBDEVFS_DISCONNECT_CLAIM) {
            if (fGone) result = -1, err = ENODEV;
        } else if (request == USBDEVFS_CLEAR_HALT) {
            ++fClearHalts;
            if (fGone) result = -1, err = ENODEV;
        } else if (request == USBDEVFS_GETDRIVER || request == USBDEVFS_IOCTL) {
            result = -1, err = ENODATA; // no kernel driver bound
        } else if (request == USBDEVFS_SUBMITURB) {
            // Submit completes the client itself and keeps data, so this path skips the release
            // and completion below.
            return Submit(client, data);
        } else if (request == USBDEVFS_REAPURB || request == USBDEVFS_REAPURBNDELAY) {
            if (UMockdevIoctlData* urb = Reapable()) {
                // Writes the finished transfer into the reap argument as usbfs returns a urb
                // pointer, then releases the reference Reapable handed over.
                umockdev_ioctl_data_set_ptr(data, 0, urb);
                g_object_unref(urb);
            } else {
                // With nothing finished, a reap fails with ENODEV after unplugging and EAGAIN
                // before.
                result = -1, err = fGone ? ENODEV : EAGAIN;
                // usbfs wakes its poller when a transfer is ready; a faked node
                // always polls ready, so an empty reap waits a little instead of
                // letting libusb's event thread spin.
                fLock.unlock();
                // Unlocking during the wait lets the test thread push packets; relocking keeps the
                // lock_guard's final unlock balanced.
                g_usleep(1000);
                fLock.lock();
            }
        } else if (request == USBDEVFS_DISCARDURB) {
            result = -1, err = EINVAL;
            // The argument is the urb's address in the client, matched against the client_addr of
            // each held transfer; an unknown address leaves EINVAL.
            unsigned long address = *reinterpret_cast<unsigned long*>(arg->data);
            for (auto it = fUrbs.begin(); it != fUrbs.end(); ++it)
                if ((*it)->client_addr == address) {
                    // The discarded transfer moves to fDiscarded with status -ENOENT, and the next
                    // reap returns it before any other transfer.
                    Urb(*it)->status = -ENOENT;
                    Urb(*it)->actual_length = 0;
                    fDiscarded.push_back(*it);
                    fUrbs.erase(it);
                    result = 0, err = 0;
                    break;
                }
        } else {
            // Any usbfs request not handled above fails with ENOTTY.
            result = -1, err = ENOTTY;
        }
        if (data) g_object_unref(data);
        umockdev_ioctl_client_complete(client, result, err);
        return TRUE;
    }

    gboolean Submit(UMockdevIoctlClient* client, UMockdevIoctlData* data) {
        usbdevfs_urb* u = Urb(data);
        GError* error = nullptr;
        if (u->buffer_length > 0) {
            // Resolving the buffer field makes u->buffer point at memory Finish can read setup
            // packets from and write replies into.
            umockdev_ioctl_data_resolve(data, offsetof(usbdevfs_urb, buffer), u->buffer_length,
                                        &error);
            if (error) g_clear_error(&error);
        }
        // After unplugging, a new submission fails at once and the transfer is not kept.
        if (fGone) {
            g_object_unref(data);
            umockdev_ioctl_client_complete(client, -1, ENODEV);
            return TRUE;
        }
        // fUrbs takes over the reference to data, released on reap or in the destructor;
        // completing with 0 only acknowledges the submission, and the result comes through a reap.
        fUrbs.push_back(data);
        size_t& max = fMaxOutstanding[u->endpoint];
        // The count is taken after adding, so it includes this transfer.
        max = std::max(max, CountOf(u->endpoint));
        umockdev_ioctl_client_complete(client, 0, 0);
        return TRUE;
    }

    // The next transfer that has its answer, finished; null when none has. The
    // caller takes the reference.
    UMockdevIoctlData* Reapable() {
        if (!fDiscarded.empty()) {
            UMockdevIoctlData* d = fDiscarded.front();
            fDiscarded.pop_front();
            return d;
        }
        for (auto it = fUrbs.begin(); it != fUrbs.end(); ++it) {
            usbdevfs_urb* u = Urb(*it);
            // Transfers that cannot finish stay held, so a bulk IN with no packet does not block
            // an OUT submitted after it.
            if (!Finish(u)) continue;
            UMockdevIoctlData* d = *it;
            fUrbs.erase(it);
            return d;
        }
        return nullptr;
    }

    bool Finish(usbdevfs_urb* u) {
        // After unplugging every held transfer finishes with -ENODEV whatever its type, so reaps
        // drain fUrbs.
        if (fGone) {
            u->status = -ENODEV;
            u->actual_length = 0;
            return true;
        }
        auto* buffer = static_cast<uint8_t*>(u->buffer);
        if (u->type == USBDEVFS_URB_TYPE_CONTROL) {
            if (fSilent) return false;
            // The setup packet's value, index and length are little-endian fields in bytes 2 to 7.
            TSetup s{buffer[0],
                     buffer[1],
                     uint16_t(buffer[2] | buffer[3] << 8),
                     uint16_t(buffer[4] | buffer[5] << 8),
                     uint16_t(buffer[6] | buffer[7] << 8),
                     {}};
            u->status = 0;
            u->actual_length = 0;
            // Bit 7 of bmRequestType marks a device-to-host request.
            if (s.type & 0x80) {
                auto reply = fReplies.find(s.request);
                if (reply == fReplies.end() || fStalled.count(s.request)) {
                    u->status = -EPIPE;
                } else {
                    // The reply goes after the 8-byte setup packet and is cut to wLength; a
                    // 10-byte reply to a request with wLength 4 returns 4 bytes.
                    size_t n = std::min<size_t>(reply->second.size(), s.length);
                    if (n > 0) std::memcpy(buffer + 8, reply->second.data(), n);
                    u->actual_length = int(n);
                }
            } else if (fStalled.count(s.request)) {
                u->status = -EPIPE;
            } else {
                // The wLength bytes after the setup packet are recorded as the data sent, and all
                // of them count as transferred.
                s.data.assign(buffer + 8, buffer + 8 + s.length);
                u->actual_length = s.length;
            }
            // Stalled transfers are recorded too; a transfer held while silent is recorded only
            // when finally answered.
            fSetups.push_back(std::move(s));
            return true;
        }
        // On an OUT endpoint the whole buffer is recorded as one write and reported as fully sent.
        if (!(u->endpoint & 0x80)) {
            fWritten[u->endpoint].emplace_back(buffer, buffer + u->buffer_length);
            u->status = 0;
            u->actual_length = u->buffer_length;
            return true;
        }
        if (auto fail = fFailOnce.find(u->endpoint); fail != fFailOnce.end()) {
            u->status = -fail->second;
            u->actual_length = 0;
            fFailOnce.erase(fail);
            return true;
        }
        auto& queue = fPackets[u->endpoint];
        // An IN transfer with nothing queued stays pending until a packet is pushed.
        if (queue.empty()) return false;
        std::vector<uint8_t> p = std::move(queue.front());
        queue.pop_front();
        // A packet longer than the buffer is truncated and the rest lost: 64 bytes into a 16-byte
        // buffer gives actual_length 16.
        size_t n = std::min<size_t>(p.size(), size_t(u->buffer_length));
        if (n > 0) std::memcpy(buffer, p.data(), n);
        u->status = 0;
        u->actual_length = int(n);
        return true;
    }

    std::mutex fLock;
    std::map<uint8_t, std::vector<uint8_t>> fReplies;
    std::set<uint8_t> fStalled;
    std::map<uint8_t, int> fFailOnce;
    bool fSilent = false;
    bool fGone = false;
    int fClaimError = 0;
    std::map<uint8_t, std::deque<std::vector<uint8_t>>> fPackets;
    std::map<uint8_t, std::vector<std::vector<uint8_t>>> fWritten;
    std::map<uint8_t, size_t> fMaxOutstanding;
    std::vector<TSetup> fSetups;
    // Submitted transfers not yet reaped or discarded, each with a reference this class owns.
    std::vector<UMockdevIoctlData*> fUrbs;
    std::deque<UMockdevIoctlData*> fDiscarded;
    int fClearHalts = 0;
};

// A umockdev testbed for one test. The test program must run with the preload
// library (see RunUnderUmockdev).
class TUsbTestbed {
public:
    TUsbTestbed() {
        fBed = umockdev_testbed_new();
        // The root path is copied into fRoot before its allocated string is freed.
        gchar* root = umockdev_testbed_get_root_dir(fBed);
        fRoot = root;
        g_free(root);
        // libusb looks for the usbfs folder when it starts, even with no device.
        mkdir((fRoot + "/dev").c_str(), 0755);
        mkdir((fRoot + "/dev/bus").c_str(), 0755);
        mkdir((fRoot + "/dev/bus/usb").c_str(), 0755);
    }
    ~TUsbTestbed() {
        // Each handler was connected with a raw pointer to its sensor, so a sensor must outlive
        // the testbed.
        for (auto& [sensor, handler] : fHandlers)
            g_object_unref(handler);
        g_object_unref(fBed);
    }
    // The object owns the testbed and handler references, so a copy would release them twice.
    TUsbTestbed(const TUsbTestbed&) = delete;
    TUsbTestbed& operator=(const TUsbTestbed&) = delete;

    // True when the preload library redirects this process into the testbed.
    bool Works() const {
        struct stat st;
        // True when /sys/bus/usb can be stat'ed or LD_PRELOAD names the preload library.
        return stat("/sys/bus/usb", &st) == 0 || Preloaded();
    }
    static bool Preloaded() {
        const char* preload = std::getenv("LD_PRELOAD");
        // A substring match, so any path or list entry containing the library name counts.
        return preload && std::strstr(preload, "libumockdev-preload");
    }

    // Adds the device; Announce sends its "add" uevent (hot-plug).
    bool Add(TFakeUsbSensor& Sensor, bool Announce) {
        GError* error = nullptr;
        // On failure the error message is printed and the sensor is not attached.
        if (!umockdev_testbed_add_from_string(fBed, Sensor.Record().c_str(), &error)) {
            std::fprintf(stderr, "testbed: %s\n", error->message);
            g_clear_error(&error);
            return false;
        }
        UMockdevIoctlBase* handler = umockdev_ioctl_base_new();
        g_signal_connect(handler, "handle-ioctl", G_CALLBACK(&TFakeUsbSensor::HandleIoctl),
                         &Sensor);
        if (!umockdev_testbed_attach_ioctl(fBed, Sensor.DevNode().c_str(), handler, &error)) {
            std::fprintf(stderr, "testbed: %s\n", error->message);
            g_clear_error(&error);
            g_object_unref(handler);
            return false;
        }
        // The handler reference is kept for release in the destructor.
        fHandlers[&Sensor] = handler;
        // Without Announce the device is simply present in sysfs, as if plugged in before the
        // test.
        if (Announce) umockdev_testbed_uevent(fBed, Sensor.SysPath().c_str(), "add");
        return true;
    }
    // The file that stands for the device's node in the testbed.
    std::string NodeFile(const TFakeUsbSensor& Sensor) const { return fRoot + Sensor.DevNode(); }
    // Unplugs the device: its transfers fail, its "remove" uevent is sent (the
    // testbed sends none by itself) and it leaves sysfs.
    void Remove(TFakeUsbSensor& Sensor) {
        // The flag is set first, so a library reacting to the "remove" uevent finds its pending
        // transfers already failing.
        Sensor.SetGone();
        umockdev_testbed_uevent(fBed, Sensor.SysPath().c_str(), "remove");
        umockdev_testbed_remove_device(fBed, Sensor.SysPath().c_str());
    }

private:
    UMockdevTestbed* fBed = nullptr;
    std::string fRoot;
    std::map<TFakeUsbSensor*, UMockdevIoctlBase*> fHandlers;
};
