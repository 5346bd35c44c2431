#pragma once
#include "targets/TBaseTarget.h"

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// One prototype of each registered target class, in registration order,
// looked up by tag. Prototypes are shared: callers use them and never free them.
class TargetRegistry {
public:
    // The process-wide registry, filled on first use.
    static TargetRegistry& Instance();

    void Add(std::unique_ptr<TBaseTarget> target);
    // The first prototype whose tag equals Tag ignoring case; null when none.
    TBaseTarget* Find(std::string_view Tag) const;
    size_t Count() const { return fItems.size(); }
    TBaseTarget* Item(size_t i) const { return fItems.at(i).second.get(); }

private:
    std::vector<std::pair<std::string, std::unique_ptr<TBaseTarget>>> fItems;
};

TBaseTarget* FindTargetByTag(std::string_view Tag);
