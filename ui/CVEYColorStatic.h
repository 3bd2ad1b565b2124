#pragma once
// The preview pane of the card-print dialog: white, with the owner drawing the preview card into it.

#include <QWidget>
#include <functional>

class QPainter;

class CVEYColorStatic : public QWidget {
    Q_OBJECT
public:
    explicit CVEYColorStatic(QWidget* parent = nullptr);

    // The owner's preview drawing; called on every paint after the pane is filled white.
    std::function<void(QPainter&, const QRect&)> m_drawPreview;

protected:
    void paintEvent(QPaintEvent*) override;
};
