/*
 * Puts a check box in place of a group box's caption and lets it enable or disable other controls.
 * Init must run once the dialog's controls exist and have their places, because it stores the
 * frame and walks the focus chain a single time. Clicks and SetCheck both end in Apply, which
 * works out the controls to change at that moment. Controls are held in guarded pointers, so
 * deleted ones drop out.
 */
#include "CVEYCheckGroupBox.h"

#include <QCheckBox>

CVEYCheckGroupBox::CVEYCheckGroupBox(QWidget* parent)
    : QGroupBox(parent)
{
}

CVEYCheckGroupBox::CVEYCheckGroupBox(const QString& title, QWidget* parent)
    : QGroupBox(title, parent)
{
}

CVEYCheckGroupBox::~CVEYCheckGroupBox() = default;

void CVEYCheckGroupBox::Init()
{
    m_frame = rect();
    // Read before the title is cleared; a second call would find an empty caption.
    const QString caption = title();
    setTitle(QString());
    const QFontMetrics fm(font());
    const int w = fm.horizontalAdvance(caption);
    const int h = fm.height();
    delete m_check;
    m_check = new QCheckBox(caption, this);
    m_check->setFont(font());
    m_check->setFocusPolicy(Qt::StrongFocus);
    m_check->setGeometry(m_frame.left() + 10, m_frame.top(), w + 70, qMax(h, 20));
    // The following controls are not touched here; they keep their state until the first click or
    // SetCheck.
    m_check->setChecked(true);
    m_check->show();
    connect(m_check, &QCheckBox::clicked, this, &CVEYCheckGroupBox::OnClicked);

    // The dialog's tab stops, going backwards from the group box round to where the walk began.
    m_collected.clear();
    QWidget* win = window();
    for (QWidget* w = previousInFocusChain(); w && w != this; w = w->previousInFocusChain()) {
        if (w == m_check || w->isWindow() || w->window() != win)
            continue;
        // A control disabled at this moment is left out, so checking the box later does not enable
        // it.
        if (!(w->focusPolicy() & Qt::TabFocus) || !w->isVisibleTo(win) || !w->isEnabledTo(win))
            continue;
        bool known = false;
        for (const auto& c : std::as_const(m_collected))
            known = known || c == w;
        // A repeated control means the chain has come round without meeting this group box;
        // without the break the walk would not end.
        if (known)
            break;
        m_collected.append(w);
    }
}

int CVEYCheckGroupBox::AddControl(QWidget* control)
{
    m_listed.append(control);
    return int(m_listed.size());
}

int CVEYCheckGroupBox::GetCheck() const
{
    return m_check && m_check->isChecked() ? 1 : 0;
}

void CVEYCheckGroupBox::SetCheck(int state)
{
    // setChecked does not emit clicked, so OnClicked stays out of it and Apply is called directly.
    // Before Init there is no check box, yet listed controls still follow.
    if (m_check)
        m_check->setChecked(state != 0);
    Apply(state != 0);
}

void CVEYCheckGroupBox::OnClicked()
{
    emit CheckClicked();
    // Read after the signal, so a SetCheck made by a connected slot decides what is applied.
    Apply(m_check->isChecked());
}

bool CVEYCheckGroupBox::InsideFrame(const QWidget* control) const
{
    QWidget* win = window();
    const QPoint topLeft = mapFrom(win, control->mapTo(win, QPoint(0, 0)));
    // This point lies one past the last pixel: in a frame 100 wide, a control at 60 counts as
    // inside up to a width of 39.
    const QPoint bottomRight = topLeft + QPoint(control->width(), control->height());
    return m_frame.contains(topLeft) && m_frame.contains(bottomRight);
}

QList<QWidget*> CVEYCheckGroupBox::FollowingControls() const
{
    QList<QWidget*> result;
    // Even if all listed controls have been deleted, the list is not empty and the collected ones
    // stay unused.
    if (!m_listed.isEmpty()) {
        for (const auto& c : m_listed) {
            if (c)
                result.append(c);
        }
        return result;
    }
    for (const auto& c : m_collected) {
        if (c && InsideFrame(c))
            result.append(c);
    }
    return result;
}

void CVEYCheckGroupBox::Apply(bool enable)
{
    for (QWidget* w : FollowingControls())
        w->setEnabled(enable);
}
