#pragma once
// The toolkit's push button with a picture: behaves as a plain push button and, once given pictures,
// draws the normal, pressed or disabled one centred on its face (a missing pressed or disabled picture
// falls back to the normal one).

#include <QPixmap>
#include <QPushButton>

class CVEYBitmapButton : public QPushButton {
    Q_OBJECT
public:
    explicit CVEYBitmapButton(QWidget* parent = nullptr);
    explicit CVEYBitmapButton(const QString& text, QWidget* parent = nullptr);
    ~CVEYBitmapButton() override;

    // Pictures by the program's resource numbers (VeyResources); 0 for none.
    void LoadBitmaps(int normal, int pressed = 0, int disabled = 0);
    void SetBitmaps(const QPixmap& normal, const QPixmap& pressed = QPixmap(), const QPixmap& disabled = QPixmap());
    bool HasBitmaps() const { return !m_normal.isNull(); }
    // The picture for the button's present state.
    QPixmap CurrentBitmap() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap m_normal;
    QPixmap m_pressed;
    QPixmap m_disabled;
};
