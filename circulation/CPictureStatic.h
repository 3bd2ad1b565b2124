#pragma once
// A small static control that paints one 32 x 32 cell of a bitmap strip at its top-left corner.

#include <QLabel>
#include <QPixmap>

class CPictureStatic : public QLabel {
    Q_OBJECT
public:
    explicit CPictureStatic(QWidget* parent = nullptr);

    // Loads the strip from a resource path (or file); the strip's width, or -1 when it cannot be loaded.
    int LoadBitmapResource(const QString& resource);
    // The same for a bitmap of the program's resources by its id.
    int LoadBitmapResource(int id);
    // The cell to show; -1 shows none.
    void SetImage(int index);
    int GetImage() const { return m_index; }
    const QPixmap& Strip() const { return m_strip; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap m_strip;
    QString m_resource;
    int m_index = -1;
};
