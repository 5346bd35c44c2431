#pragma once
#include <QImage>
#include <memory>
#include <vector>

class TSimpleTarget;
class TTargetIcons;

// One icon of the row in the view's top-left corner. The image is not owned.
class TTargetIcon {
public:
    explicit TTargetIcon(TTargetIcons* owner) : fOwner(owner) {}

    const QImage* Bitmap() const { return fBitmap; }
    void SetBitmap(const QImage* v);
    bool Enabled() const { return fEnabled; }
    void SetEnabled(bool v);

private:
    TTargetIcons* fOwner;
    const QImage* fBitmap = nullptr;
    bool fEnabled = true;
};

// The view's icons in drawing order; every change repaints the view.
class TTargetIcons {
public:
    explicit TTargetIcons(TSimpleTarget* ATarget) : fTarget(ATarget) {}

    TTargetIcon* Add(const QImage* AGraphic, bool AEnabled = true);
    int32_t Count() const { return int32_t(fItems.size()); }
    TTargetIcon* Items(int32_t index) const { return fItems.at(size_t(index)).get(); }
    void Clear();
    // Change notification from an item.
    void Update();

private:
    TSimpleTarget* fTarget;
    std::vector<std::unique_ptr<TTargetIcon>> fItems;
};
