/*
 * Keeps one owned prototype per target class in a vector of (tag, prototype) pairs. The vector is
 * filled once, in a fixed order, inside a function-local static, and FindTargetByTag reaches it
 * through Instance(). Find scans the pairs in order and returns the first tag equal to the one
 * asked for. Letters A–Z compare without case; every other byte must match exactly.
 */
#include "targets/TargetRegistry.h"

#include "targets/TBeltTarget.h"
#include "targets/TBodyTarget.h"
#include "targets/TChestTarget.h"
#include "targets/TFITACustomTarget.h"
#include "targets/TIPSCClassicTarget.h"
#include "targets/TPMTarget.h"
#include "targets/TRingTarget.h"
#include "targets/TTraining8Target.h"

#include <algorithm>

namespace {
char Lower(char c) {
    // Only A–Z are folded, so bytes above 127 compare unchanged.
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

// Tags are ASCII; letters compare without case, other bytes exactly.
bool SameTag(std::string_view a, std::string_view b) {
    // Tags of different lengths never match: ranges::equal compares the sizes too.
    return std::ranges::equal(a, b, [](char x, char y) { return Lower(x) == Lower(y); });
}
} // namespace

TargetRegistry& TargetRegistry::Instance() {
    // Registration order decides which class wins on equal tags. The SVG
    // target, last in the order, is added by the program (svg/ uses Qt SVG).
    static TargetRegistry registry = [] {
        // The lambda runs once, on the first call, and C++ guarantees the static is initialised
        // safely even if several threads call at once.
        TargetRegistry r;
        r.Add(std::make_unique<TAPTarget>());
        r.Add(std::make_unique<TARTarget>());
        r.Add(std::make_unique<TSBRTarget>());
        r.Add(std::make_unique<TSBPTarget>());
        r.Add(std::make_unique<TSPTarget>());
        r.Add(std::make_unique<TPMTarget>());
        r.Add(std::make_unique<TRFPTarget>());
        r.Add(std::make_unique<TTraining8Target>());
        r.Add(std::make_unique<TChestTarget>());
        r.Add(std::make_unique<TBeltTarget>());
        r.Add(std::make_unique<TBodyTarget>());
        r.Add(std::make_unique<TIPSCClassicTarget>());
        r.Add(std::make_unique<TFITA122Target>());
        r.Add(std::make_unique<TFITA80Target>());
        r.Add(std::make_unique<TFITA80CTarget>());
        r.Add(std::make_unique<TFITA40Target>());
        r.Add(std::make_unique<TChestCTarget>());
        r.Add(std::make_unique<TChestSTarget>());
        return r;
    }();
    return registry;
}

void TargetRegistry::Add(std::unique_ptr<TBaseTarget> target) {
    // The tag is read before the pointer is moved into the pair.
    std::string tag = target->Tag();
    fItems.emplace_back(std::move(tag), std::move(target));
}

TBaseTarget* TargetRegistry::Find(std::string_view Tag) const {
    // An empty tag finds nothing, even if some prototype's tag is empty.
    if (Tag.empty()) return nullptr;
    for (const auto& [tag, target] : fItems)
        if (SameTag(tag, Tag)) return target.get();
    return nullptr;
}

TBaseTarget* FindTargetByTag(std::string_view Tag) {
    return TargetRegistry::Instance().Find(Tag);
}
