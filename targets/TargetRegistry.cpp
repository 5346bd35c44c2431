#include "targets/TargetRegistry.h"

#include "targets/TAPTarget.h"
#include "targets/TTraining8Target.h"

#include <algorithm>

namespace {
char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

// Tags are ASCII; letters compare without case, other bytes exactly.
bool SameTag(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, [](char x, char y) { return Lower(x) == Lower(y); });
}
} // namespace

TargetRegistry& TargetRegistry::Instance() {
    // Registration order decides which class wins on equal tags.
    static TargetRegistry registry = [] {
        TargetRegistry r;
        r.Add(std::make_unique<TAPTarget>());
        r.Add(std::make_unique<TTraining8Target>());
        return r;
    }();
    return registry;
}

void TargetRegistry::Add(std::unique_ptr<TBaseTarget> target) {
    std::string tag = target->Tag();
    fItems.emplace_back(std::move(tag), std::move(target));
}

TBaseTarget* TargetRegistry::Find(std::string_view Tag) const {
    if (Tag.empty()) return nullptr;
    for (const auto& [tag, target] : fItems)
        if (SameTag(tag, Tag)) return target.get();
    return nullptr;
}

TBaseTarget* FindTargetByTag(std::string_view Tag) {
    return TargetRegistry::Instance().Find(Tag);
}
