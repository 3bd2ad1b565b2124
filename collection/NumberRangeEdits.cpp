/*
 * Keeps two numbers, from and to, in step between two text edits and two spin boxes. The accepted
 * values live in m_from and m_to, and the widgets only show them. A change comes from a spin's
 * valueChanged or from the focus leaving an edit; either way the value is stored, SyncSpins
 * narrows the limits and a signal goes out. SetRange must come first, with lowest not above
 * highest, since the limits start at 0.
 */
#include "NumberRangeEdits.h"

#include "ui/CVEYEdit.h"

#include <QEvent>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTimer>

namespace {

constexpr int kCharsType = 15; // the characters the owner gives

QSpinBox* SpinButtons(QWidget* parent, int id)
{
    auto* spin = new QSpinBox(parent);
    spin->setObjectName(QString::number(id));
    spin->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    spin->setMaximumWidth(18);
    // With the default minimum of 0 the spin cannot move until SetRange gives it limits.
    spin->setMaximum(0);
    return spin;
}

} // namespace

NumberRangeEdits::NumberRangeEdits(QWidget* parent, int fromId, int fromSpinId, int toId, int toSpinId)
    : QObject(parent)
{
    m_fromEdit = new CVEYEdit(parent);
    m_fromEdit->setObjectName(QString::number(fromId));
    m_toEdit = new CVEYEdit(parent);
    m_toEdit->setObjectName(QString::number(toId));
    for (CVEYEdit* e : {m_fromEdit, m_toEdit}) {
        e->SetType(kCharsType, true);
        e->SetAllowedChars(QStringLiteral("0123456789"));
        e->installEventFilter(this);
    }
    m_fromSpin = SpinButtons(parent, fromSpinId);
    m_toSpin = SpinButtons(parent, toSpinId);
    // The spin's own limits already keep v between m_lowest and m_to, so no check is needed here.
    connect(m_fromSpin, &QSpinBox::valueChanged, this, [this](int v) {
        if (m_syncing)
            return;
        m_from = v;
        m_fromEdit->setText(QString::number(v));
        SyncSpins();
        emit FromChanged(v);
    });
    connect(m_toSpin, &QSpinBox::valueChanged, this, [this](int v) {
        if (m_syncing)
            return;
        m_to = v;
        m_toEdit->setText(QString::number(v));
        SyncSpins();
        m_toEdit->setFocus();
        m_toEdit->selectAll();
        emit ToChanged(v);
    });
}

void NumberRangeEdits::SyncSpins()
{
    // setRange and setValue can both emit valueChanged; the flag makes the handlers ignore that,
    // or they would store half-updated values and emit signals.
    m_syncing = true;
    // Each limit is the other value, so the pair cannot cross: book range 1 to 500 with from 20
    // and to 80 gives spins of 1 to 80 and 20 to 500. The range is set before the value because
    // setValue clamps to it.
    m_fromSpin->setRange(m_lowest, m_to);
    m_fromSpin->setValue(m_from);
    m_toSpin->setRange(m_from, m_highest);
    m_toSpin->setValue(m_to);
    m_syncing = false;
}

void NumberRangeEdits::SetRange(int lowest, int highest)
{
    m_lowest = lowest;
    m_highest = highest;
    m_from = lowest;
    m_to = highest;
    m_fromEdit->setText(QString::number(m_from));
    m_toEdit->setText(QString::number(m_to));
    // Neither FromChanged nor ToChanged is emitted for a new range; a caller that depends on the
    // values reads them itself.
    SyncSpins();
}

void NumberRangeEdits::SetEnabled(bool on)
{
    for (QWidget* w : {static_cast<QWidget*>(m_fromEdit), static_cast<QWidget*>(m_toEdit),
                       static_cast<QWidget*>(m_fromSpin), static_cast<QWidget*>(m_toSpin)})
        w->setEnabled(on);
}

bool NumberRangeEdits::CommitFrom()
{
    bool ok = false;
    const int v = m_fromEdit->text().toInt(&ok);
    // An unchanged number ends here without a signal, so merely passing through the edit has no
    // effect.
    if (ok && v == m_from)
        return true;
    // Empty text or a number too large for int leaves ok false and is refused like one out of
    // range. With to at 80, typing 90 brings the old number back.
    if (!ok || v < m_lowest || v > m_to) {
        m_fromEdit->setText(QString::number(m_from));
        // This runs while the edit is losing the focus, so taking it back waits until that change
        // is over. The edit as context drops the call if it is destroyed first.
        QTimer::singleShot(0, m_fromEdit, [e = m_fromEdit] {
            e->setFocus();
            e->selectAll();
        });
        return false;
    }
    m_from = v;
    SyncSpins();
    emit FromChanged(v);
    return true;
}

bool NumberRangeEdits::CommitTo()
{
    bool ok = false;
    const int v = m_toEdit->text().toInt(&ok);
    if (ok && v == m_to)
        return true;
    // The mirror of CommitFrom: the lower bound is the accepted from value, the upper one the end
    // of the book's range.
    if (!ok || v < m_from || v > m_highest) {
        m_toEdit->setText(QString::number(m_to));
        QTimer::singleShot(0, m_toEdit, [e = m_toEdit] {
            e->setFocus();
            e->selectAll();
        });
        return false;
    }
    m_to = v;
    SyncSpins();
    emit ToChanged(v);
    return true;
}

bool NumberRangeEdits::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusOut) {
        if (watched == m_fromEdit)
            CommitFrom();
        else if (watched == m_toEdit)
            CommitTo();
    } else if (event->type() == QEvent::FocusIn && (watched == m_fromEdit || watched == m_toEdit)) {
        auto* e = static_cast<CVEYEdit*>(watched);
        QTimer::singleShot(0, e, [e] { e->selectAll(); });
    }
    // The event is passed on, so the edit still does its own focus handling.
    return QObject::eventFilter(watched, event);
}
