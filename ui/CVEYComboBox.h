#pragma once
// The program's combo box: yellow while it (or its edit field) has the focus, a hover tooltip, the edit
// field of an editable combo box is a CVEYEdit, it remembers whether the last key was a deleting one,
// and it can widen its drop-down list to its longest item.

#include <QColor>
#include <QComboBox>
#include <QFont>
#include <QPalette>

class CVEYEdit;
class CVEYToolTip;

class CVEYComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit CVEYComboBox(QWidget* parent = nullptr);
    ~CVEYComboBox() override;

    // Makes the combo box editable with a CVEYEdit as its edit field (an editable combo box gets one
    // anyway before it is first shown).
    void SetEditable(bool editable);
    // The edit field; null for a drop-down list.
    CVEYEdit* GetEdit() const;

    // Widens the drop-down list to the longest item plus a scroll bar and a "0", at most to the parent's
    // width less that of "123". Returns the width set.
    int AdjustDroppedWidth();
    int GetDroppedWidth() const { return m_droppedWidth; }

    CVEYToolTip* ToolTip() const { return m_toolTip; }

    // 1 after any key other than Delete and Backspace, 0 after those two: owners read it before they
    // complete typed text. Kept up to date while m_nKeyTracking is 1.
    int m_nAllowCompletion = 1;
    int m_nKeyTracking = 1;
    // "MS Sans Serif", 12-pixel characters, for the owners' use.
    QFont m_font;

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void AttachEdit();
    void TrackKey(int key);
    void ApplyColors();

    QColor m_focusText = QColor(0, 0, 0);
    QColor m_focusBk = QColor(255, 255, 0);
    QPalette m_basePalette;
    CVEYToolTip* m_toolTip = nullptr;
    int m_droppedWidth = 0;
};

// The text of a combo box's edit field (its current text).
QString GetComboText(const QComboBox* combo);
