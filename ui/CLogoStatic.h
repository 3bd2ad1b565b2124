#pragma once
// The About box's picture: the program's picture, or the virtual-library one in that mode.

#include <QPixmap>
#include <QWidget>

class CLogoStatic : public QWidget {
    Q_OBJECT
public:
    explicit CLogoStatic(QWidget* parent = nullptr);
    const QPixmap& Picture() const { return m_picture; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QPixmap m_picture;
};
