/*
 * Keyboard, focus and mouse events drive three things here: the completion flag, the palette and
 * the tooltip. An editable box gets its line edit swapped for a CVEYEdit, and the box filters that
 * edit's events, so key presses and focus changes are noticed whether they arrive at the box or at
 * the edit. Both routes end in TrackKey and ApplyColors, which can run twice for one event without
 * a different result.
 */
#include "CVEYComboBox.h"

#include "CVEYEdit.h"
#include "CVEYToolTip.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QKeyEvent>
#include <QStyle>

CVEYComboBox::CVEYComboBox(QWidget* parent)
    : QComboBox(parent)
    , m_basePalette(palette())
{
    m_toolTip = new CVEYToolTip(this);
    m_font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans")});
    m_font.setPixelSize(12);
    m_font.setWeight(QFont::Normal);
    setMouseTracking(true);
}

CVEYComboBox::~CVEYComboBox() = default;

void CVEYComboBox::SetEditable(bool editable)
{
    setEditable(editable);
    if (editable)
        AttachEdit();
}

CVEYEdit* CVEYComboBox::GetEdit() const
{
    return qobject_cast<CVEYEdit*>(lineEdit());
}

// Returns at once when there is no edit or it is already a CVEYEdit, so SetEditable and the polish
// event can both call it.
void CVEYComboBox::AttachEdit()
{
    QLineEdit* current = lineEdit();
    if (!current || qobject_cast<CVEYEdit*>(current))
        return;
    // Read before the swap, because the text goes away with the old edit.
    const QString text = current->text();
    auto* edit = new CVEYEdit(this);
    setLineEdit(edit); // deletes the plain edit
    edit->setText(text);
    edit->installEventFilter(this);
}

bool CVEYComboBox::event(QEvent* e)
{
    // Catches a box made editable through QComboBox::setEditable directly, which bypasses
    // SetEditable.
    if (e->type() == QEvent::Polish && isEditable())
        AttachEdit();
    return QComboBox::event(e);
}

void CVEYComboBox::TrackKey(int key)
{
    if (m_nKeyTracking == 1)
        m_nAllowCompletion = (key == Qt::Key_Delete || key == Qt::Key_Backspace) ? 0 : 1;
}

bool CVEYComboBox::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == lineEdit()) {
        switch (e->type()) {
        case QEvent::KeyPress: TrackKey(static_cast<QKeyEvent*>(e)->key()); break;
        case QEvent::FocusIn:
        case QEvent::FocusOut: ApplyColors(); break;
        default: break;
        }
    }
    // The filter only watches: the base result is returned, so the edit still gets its keys.
    return QComboBox::eventFilter(watched, e);
}

void CVEYComboBox::keyPressEvent(QKeyEvent* e)
{
    TrackKey(e->key());
    QComboBox::keyPressEvent(e);
}

void CVEYComboBox::ApplyColors()
{
    QWidget* focus = QApplication::focusWidget();
    // The ancestor test covers the case where the edit inside the box has the focus.
    const bool focused = hasFocus() || (focus && isAncestorOf(focus));
    // Starting from the palette saved at construction removes the focus colours without having to
    // remember what they replaced.
    QPalette p = m_basePalette;
    if (focused) {
        for (QPalette::ColorRole role : {QPalette::Base, QPalette::Button, QPalette::Window})
            p.setColor(role, m_focusBk);
        for (QPalette::ColorRole role : {QPalette::Text, QPalette::ButtonText, QPalette::WindowText})
            p.setColor(role, m_focusText);
    }
    setPalette(p);
    if (view())
        view()->setPalette(p);
    update();
}

void CVEYComboBox::focusInEvent(QFocusEvent* e)
{
    QComboBox::focusInEvent(e);
    ApplyColors();
}

void CVEYComboBox::focusOutEvent(QFocusEvent* e)
{
    QComboBox::focusOutEvent(e);
    ApplyColors();
}

void CVEYComboBox::mouseMoveEvent(QMouseEvent* e)
{
    m_toolTip->Arm();
    QComboBox::mouseMoveEvent(e);
}

void CVEYComboBox::leaveEvent(QEvent* e)
{
    m_toolTip->SetEnabled(true);
    QComboBox::leaveEvent(e);
}

// With a longest item of 80 pixels, a scroll bar of 16 and a "0" of 7, the width is 103. If the
// parent is 120 wide and "123" takes 21, the limit is 99 and the result is 99. An empty list
// starts from the width of "0" alone.
int CVEYComboBox::AdjustDroppedWidth()
{
    const QFontMetrics fm(font());
    const int scrollBar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    int width = 0;
    for (int i = 0; i < count(); ++i)
        width = qMax(width, fm.horizontalAdvance(itemText(i)) + scrollBar);
    width += fm.horizontalAdvance(QStringLiteral("0"));
    if (QWidget* parent = parentWidget()) {
        const int limit = parent->contentsRect().width() - fm.horizontalAdvance(QStringLiteral("123"));
        if (width > limit)
            width = limit;
    }
    m_droppedWidth = width;
    // A very narrow parent can make the limit negative, and a minimum width must not be.
    view()->setMinimumWidth(qMax(0, width));
    return width;
}

QString GetComboText(const QComboBox* combo)
{
    return combo ? combo->currentText() : QString();
}
