#pragma once
// The program's single-line edit. It filters what may be typed by an input mask type (0 to 16, see
// CVEYEditMask), formats dates while they are typed, checks its text when it loses the focus and, while
// the text is invalid, takes the focus back (except when the focus goes to a Cancel button, see
// IsCancelButton). It is yellow while focused, shows a hover tooltip, and in the e-mail mask type acts
// as a mailto: link.

#include "CVEYEditMask.h"

#include <QColor>
#include <QLineEdit>
#include <QPalette>
#include <QPointer>

class CVEYToolTip;
class QAbstractButton;

class CVEYEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit CVEYEdit(QWidget* parent = nullptr);
    ~CVEYEdit() override;

    // Selects the mask type and whether an empty text is valid; empties the text. A type outside 0..16
    // shows "Nieznany typ maski." and changes nothing.
    void SetType(int type, bool emptyAllowed = false);
    int GetType() const { return m_mask.GetType(); }
    void SetAllowedChars(const QString& chars) { m_mask.SetAllowedChars(chars); }
    QString GetAllowedChars() const { return m_mask.AllowedChars(); }
    void SetRange(int min, int max) { m_mask.SetRange(min, max); }
    void SetMinDate(const QString& date) { m_mask.SetMinDate(date); }
    void SetMaxDate(const QString& date) { m_mask.SetMaxDate(date); }
    QString GetMinDate() const { return m_mask.MinDate(); }
    QString GetMaxDate() const { return m_mask.MaxDate(); }
    const CVEYEditMask& Mask() const { return m_mask; }

    // Background while focused / not focused; an invalid QColor leaves the colour to the parent.
    void SetFocusBkColor(const QColor& color);
    void SetBkColor(const QColor& color);
    // Text colour while focused / not focused; an invalid QColor leaves it unchanged.
    void SetFocusTextColor(const QColor& color);
    void SetTextColor(const QColor& color);
    QColor GetFocusBkColor() const { return m_focusBk; }
    QColor GetBkColor() const { return m_normalBk; }

    void SetToolTipText(const QString& text);
    CVEYToolTip* ToolTip() const { return m_toolTip; }

    // Checks the text against the mask; when invalid and restoreFocus is set, the edit takes the focus.
    bool IsValid(bool restoreFocus = false);
    // The date mask's valid text as YYYY-MM-DD, else "".
    QString GetDate() const { return m_mask.GetDate(text()); }

    // Marks a button as the Cancel of its window: the focus going to it never brings the focus back into
    // an edit with invalid text. Buttons of a QDialogButtonBox with the reject role count as Cancel too.
    static void MarkAsCancel(QAbstractButton* button);
    static bool IsCancelButton(const QWidget* widget);

    // True while the pointer is over the text of an e-mail edit.
    bool IsOverLink() const { return m_overLink; }

public slots:
    // The revalidation posted to itself when the edit loses the focus with an invalid text (the edit's
    // private message 0x7FC): takes the focus back while the text is still invalid.
    void OnRevalidate();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void OnTextChanged();
    void ApplyColors();
    void SetTextKeepSelection(const QString& text, int selStart, int selEnd);
    void SelectionRange(int& start, int& end) const;
    bool PointerOverText(const QPoint& pos) const;
    void SetOverLink(bool over);

    CVEYEditMask m_mask;
    QColor m_focusBk = QColor(255, 255, 0);
    QColor m_normalBk;
    QColor m_focusText;
    QColor m_normalText;
    QPalette m_basePalette;
    bool m_selectAllOnFocus = false;
    bool m_emailLink = false;
    bool m_overLink = false;
    bool m_suppress = false;
    bool m_formatting = false;
    QPointer<CVEYEdit> m_focusReceiver;
    int m_lastChar = 0;
    CVEYToolTip* m_toolTip = nullptr;
};
