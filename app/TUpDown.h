#pragma once
#include <QWidget>
#include <functional>

class QToolButton;

enum TUpDownDirection { updNone, updUp, updDown };

// A pair of arrow buttons on their own, as beside an edit of the settings dialog.
// Each press (repeated while held) asks OnChangingEx; the handler decides what
// happens and may keep Position where it is by clearing AllowChange.
class TUpDown : public QWidget {
    Q_OBJECT
public:
    explicit TUpDown(QWidget* parent = nullptr);

    int Position() const { return fPosition; }
    int Min() const { return fMin; }
    int Max() const { return fMax; }
    QToolButton* UpButton() const { return fUp; }
    QToolButton* DownButton() const { return fDown; }

    // Sender, AllowChange, NewValue, Direction.
    std::function<void(TUpDown*, bool&, int, TUpDownDirection)> OnChangingEx;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void Click(TUpDownDirection direction);

    QToolButton* fUp;
    QToolButton* fDown;
    int fPosition = 0;
    int fMin = -10000;
    int fMax = 10000;
};
