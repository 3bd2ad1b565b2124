#pragma once
// The program's check box, drawn by itself: a sunken 13 x 13 box whose inner square is yellow while the
// check box has the focus, grey when disabled, with a three-pixel check mark; the text beside it, or
// before it with SetLeftText. A click anywhere on the control toggles it.

#include <QCheckBox>

class CVEYCheckBox : public QCheckBox {
    Q_OBJECT
public:
    explicit CVEYCheckBox(QWidget* parent = nullptr);
    explicit CVEYCheckBox(const QString& text, QWidget* parent = nullptr);
    ~CVEYCheckBox() override;

    // 1 and 2 (checked, indeterminate) check the box, anything else clears it.
    void SetCheck(int state, bool redraw = true);
    // 1 checked, 0 not.
    int GetCheck() const { return isChecked() ? 1 : 0; }
    // The standard tooltip; a null text changes nothing.
    void SetToolTipText(const QString& text);
    // The text stands before the box, right-aligned, and the box at the right edge.
    void SetLeftText(bool left);
    bool LeftText() const { return m_leftText; }
    bool IsHover() const { return m_hover; }

    // What the drawing uses.
    QRect BoxRect() const;
    QColor InnerColor() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    bool m_leftText = false;
    bool m_hover = false;
};
