// The sensor's replies to the requests whose answers have a variable length:
// the bulk parameter read, the flash system-info walk, the targets list and
// the current template. Each read takes its reply from the input (2-byte
// length, then the bytes); a reply may be longer than asked for and the
// device may even claim all of it was read. Nothing may be read past a reply
// or written past a record, and the targets-list walk must end.
#include "sensor/TZRUsb.h"
#include "tests/support/TFakeZrPhy.h"

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace {

struct TInput {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    uint8_t Byte() { return at < size ? data[at++] : 0; }
    std::vector<uint8_t> Reply() {
        size_t n = Byte() | (Byte() << 8);
        n = std::min(n, size - at);
        std::vector<uint8_t> r(data + at, data + at + n);
        at += n;
        return r;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TInput in{data, size};
    TZRUsb zr;
    auto p = std::make_unique<TFakeZrPhy>(2, 31, 19);
    TFakeZrPhy* phy = p.get();
    zr.ConnectTo(std::move(p));
    zr.Open(); // the connect sequence gets no replies beyond the identity
    phy->overstateReadLength = in.Byte() & 1;
    phy->script = [&in](const TZrRequestRecord&) { return TFakeZrPhy::TReply(in.Reply()); };

    zr.GetWorkingParameters();
    TZRSysInfoArray info;
    zr.GetFlashSysInfo(info);
    TOrvanZrTemplate t;
    zr.ReadCurrentTemplate(in.Byte(), t);
    if (t.bPoints > TemplateMaxPoints) std::abort();
    // Once the input runs out every reply is empty, which ends the list.
    zr.GetTargetsList();
    if (zr.Targets().Count() > 65536 + 51) std::abort();
    return 0;
}
