/*
 * Makes a bare two-arrow spinner. Its buttons split the widget's height and send each click,
 * repeated while held, to Click. Click computes the clamped next position and stores it only if
 * OnChangingEx leaves AllowChange set.
 */
#include "app/TUpDown.h"

#include <QToolButton>
#include <algorithm>

namespace {
QToolButton* MakeArrow(QWidget* parent, Qt::ArrowType arrow) {
    auto* b = new QToolButton(parent);
    b->setArrowType(arrow);
    b->setAutoRepeat(true);
    b->setFocusPolicy(Qt::NoFocus); // typing stays in the edit beside it
    return b;
}
} // namespace

TUpDown::TUpDown(QWidget* parent)
    : QWidget(parent), fUp(MakeArrow(this, Qt::UpArrow)), fDown(MakeArrow(this, Qt::DownArrow)) {
    resize(17, 21);
    connect(fUp, &QToolButton::clicked, this, [this] { Click(updUp); });
    connect(fDown, &QToolButton::clicked, this, [this] { Click(updDown); });
}

void TUpDown::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const int half = height() / 2;
    fUp->setGeometry(0, 0, width(), half);
    // The lower button takes the odd pixel: a height of 21 gives 10 and 11.
    fDown->setGeometry(0, half, width(), height() - half);
}

void TUpDown::Click(TUpDownDirection direction) {
    // Clamped to -10000..10000, so at either end the handler still runs with the unchanged value
    // and the pressed direction.
    const int newValue = std::clamp(fPosition + (direction == updUp ? 1 : -1), fMin, fMax);
    bool allow = true;
    if (OnChangingEx) OnChangingEx(this, allow, newValue, direction);
    if (allow) fPosition = newValue;
}
