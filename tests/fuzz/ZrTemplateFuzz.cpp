// The template's JSON and stream readers on arbitrary bytes: no exception, no
// read past the input, never more than 64 points, and what was accepted
// writes back and reads again to the same template. Byte 0 picks the form.
#include "sensor/TOrvanZrTemplate.h"

#include <cstdlib>
#include <sstream>
#include <string>

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

void FuzzJSON(const std::string& text) {
    const nlohmann::json json = nlohmann::json::parse(text, nullptr, false);
    if (json.is_discarded()) return;
    TOrvanZrTemplate t;
    t.AddPoint(1, 2, 1); // something to keep when the input is refused
    const TOrvanZrTemplate before = t;
    const bool valid = t.FromJSON(json);
    Check(t.bPoints <= TemplateMaxPoints);
    Check(valid == (t.bValid == 1));
    if (t == before) return; // refused (or identical)
    TOrvanZrTemplate back;
    back.FromJSON(t.ToJSON(0));
    Check(back == t);
}

void FuzzStream(const std::string& bytes) {
    std::istringstream in(bytes);
    TOrvanZrTemplate t;
    t.AddPoint(1, 2, 1);
    const TOrvanZrTemplate before = t;
    if (!t.LoadFromStream(in)) {
        Check(t == before);
        return;
    }
    Check(t.bPoints <= TemplateMaxPoints);
    if (t.bValid == 0) return;
    std::stringstream out;
    t.SaveToStream(out);
    TOrvanZrTemplate back;
    Check(back.LoadFromStream(out));
    Check(back.bPoints == t.bPoints && back.bRotating == t.bRotating && back.bValid == 1);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
    if (data[0] & 1)
        FuzzJSON(rest);
    else
        FuzzStream(rest);
    return 0;
}
