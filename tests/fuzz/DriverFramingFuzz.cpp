// What a hostile driver-device server can send the client: hello answers and
// replies of any size and content, checked against any output size. A decoded
// reply never carries more data than asked, nor data with a status other than
// done; a hello answer decodes only from its exact size. The request and hello
// decoders (a server's side) round-trip what they accept.
#include "transport/TDriverDeviceProtocol.h"

#include <cstdlib>

using namespace DriverDevice;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    const uint32_t outputSize = GetU32(data) & 0x1FFFF;
    const uint8_t* message = data + 4;
    const size_t n = size - 4;

    if (auto reply = DecodeReply(message, n, outputSize)) {
        if (reply->output.size() > outputSize) std::abort();
        if (reply->status > StatusNotSupported) std::abort();
        if (!reply->output.empty() && reply->status != StatusDone) std::abort();
        if (EncodeReply(reply->status, reply->output.data(), reply->output.size()) !=
            std::vector<uint8_t>(message, message + n))
            std::abort();
    }
    if (auto answer = DecodeHelloAnswer(message, n)) {
        if (n != HelloAnswerSize) std::abort();
        if (EncodeHelloAnswer(*answer) != std::vector<uint8_t>(message, message + n)) std::abort();
    }
    if (auto hello = DecodeHello(message, n)) {
        if (hello->role < RoleControl || hello->role > RoleWatch) std::abort();
        auto again = DecodeHello(EncodeHello(*hello).data(), HelloSize);
        if (!again || again->role != hello->role || again->session != hello->session)
            std::abort();
    }
    if (auto request = DecodeRequest(message, n)) {
        auto bytes = EncodeRequest(request->code, request->outputSize, request->input.data(),
                                   request->input.size());
        if (bytes != std::vector<uint8_t>(message, message + n)) std::abort();
    }
    return 0;
}
