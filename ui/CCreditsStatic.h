#pragma once
// A marquee: the runs of a rich label move sideways one pixel a step and come back in from the other edge.

#include "CVEYRichLabel.h"

class QTimer;

class CCreditsStatic : public CVEYRichLabel {
    Q_OBJECT
public:
    explicit CCreditsStatic(QWidget* parent = nullptr);
    ~CCreditsStatic() override;

    // Called once the runs are added: white background, speed 500, a step every 20 ms.
    void StartCredits();

    // One step of the marquee (the timer's work).
    void Step();

    int X() const { return m_x; }
    int Speed() const { return m_speed; }
    int Period() const { return m_period; }
    int TotalWidth() const { return m_totalWidth; }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;

private:
    void Schedule();
    int MeasureTotal() const;

    int m_speed = 500;
    int m_period = 100;
    int m_x = 0;
    int m_totalWidth = 0;
    QTimer* m_timer = nullptr;
};
