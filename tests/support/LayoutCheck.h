#pragma once
// What a window shows badly, as the librarian would see it: a text cut short (a label, a button, a
// field's hint, a combo box's entry, a cell of a list), two controls lying over each other, a control
// reaching past the window, an empty strip along the window's bottom. Each fault is one line of text
// naming the window, the control and the text, so that a test can print what it found.

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStringList>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QStyleOptionFrame>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QToolBar>
#include <QTreeView>
#include <QWidget>

#include "ui/CVEYRichLabel.h"
#include "ui/ProgramUi.h"

namespace LayoutCheck {

enum Check : unsigned {
    CutTexts = 1,
    Overlaps = 2,
    Outside = 4,
    BottomStrip = 8,
    // The window's title whole in its title bar.
    Titles = 64,
    All = 15 | Titles,
    // The captions of a list's columns, each whole in its column (asked for apart from All).
    Captions = 16,
    // A label's "&" shown as it stands: a mnemonic mark on a label with no control to go to (apart from All).
    RawMnemonics = 32,
};

// The widgets a librarian sees as one control; what lies inside them is theirs.
inline bool IsControl(const QWidget* w)
{
    return qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QLabel*>(w) || qobject_cast<const QLineEdit*>(w) ||
           qobject_cast<const QComboBox*>(w) || qobject_cast<const QAbstractSpinBox*>(w) ||
           qobject_cast<const QAbstractScrollArea*>(w) || qobject_cast<const QGroupBox*>(w) ||
           qobject_cast<const QTabWidget*>(w) || qobject_cast<const QTabBar*>(w) || qobject_cast<const QProgressBar*>(w) ||
           qobject_cast<const QToolBar*>(w) || qobject_cast<const CVEYRichLabel*>(w);
}

// The controls of a window that show: not hidden (on a tab page, only those of the page shown), not inside
// another control (a combo box's field, a list's scroll bars), not inside a window of their own.
inline QList<QWidget*> Controls(QWidget* root)
{
    QList<QWidget*> out;
    for (QWidget* w : root->findChildren<QWidget*>()) {
        if (w->isWindow() || !w->isVisibleTo(root) || !IsControl(w))
            continue;
        bool inside = false;
        for (QWidget* p = w->parentWidget(); p && p != root; p = p->parentWidget())
            if (p->isWindow() || (IsControl(p) && !qobject_cast<QGroupBox*>(p) && !qobject_cast<QTabWidget*>(p))) {
                inside = true;
                break;
            }
        if (!inside)
            out << w;
    }
    return out;
}

inline QString Name(const QWidget* w)
{
    QString text;
    if (auto* b = qobject_cast<const QAbstractButton*>(w))
        text = b->text();
    else if (auto* l = qobject_cast<const QLabel*>(w))
        text = l->text();
    else if (auto* e = qobject_cast<const QLineEdit*>(w))
        text = e->text().isEmpty() ? e->placeholderText() : e->text();
    else if (auto* c = qobject_cast<const QComboBox*>(w))
        text = c->currentText();
    else if (auto* g = qobject_cast<const QGroupBox*>(w))
        text = g->title();
    QString name = QString::fromLatin1(w->metaObject()->className());
    if (!w->objectName().isEmpty())
        name += QLatin1Char('#') + w->objectName();
    if (!text.isEmpty())
        name += QStringLiteral(" \"%1\"").arg(text.left(60));
    return name;
}

// A button's text as drawn: the mnemonic's marks taken out.
inline QString Drawn(QString text)
{
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    return text;
}

// The widest of the lines of a text.
inline int Advance(const QFontMetrics& fm, const QString& text)
{
    int widest = 0;
    for (const QString& line : text.split(QLatin1Char('\n')))
        widest = qMax(widest, fm.horizontalAdvance(line));
    return widest;
}

// A control that the layouts of its window widen as the window widens: each widget from it up to the
// window lies in its parent's layout.
inline bool InLayout(QLayout* layout, QWidget* w)
{
    for (int i = 0; layout && i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        if (item->widget() == w || InLayout(item->layout(), w))
            return true;
    }
    return false;
}
inline bool GrowsWithItsWindow(QWidget* w)
{
    for (; w && !w->isWindow(); w = w->parentWidget()) {
        QWidget* parent = w->parentWidget();
        if (!parent || !InLayout(parent->layout(), w))
            return false;
    }
    return w != nullptr;
}

// The texts of one control that do not fit in the room it gives them.
inline QStringList CutTextsOf(QWidget* w)
{
    QStringList out;
    const QFontMetrics fm = w->fontMetrics();
    const auto cut = [&](const QString& text, int need, int room) {
        if (need > room)
            out << QStringLiteral("%1: \"%2\" cut (%3 > %4 pixels)")
                       .arg(Name(w), text.left(60), QString::number(need), QString::number(room));
    };
    if (auto* l = qobject_cast<QLabel*>(w)) {
        if (l->text().isEmpty() || !l->pixmap().isNull())
            return out;
        if (l->wordWrap()) {
            const int need = l->heightForWidth(l->width());
            if (need > l->height())
                out << QStringLiteral("%1: \"%2\" cut (%3 > %4 pixels high)")
                           .arg(Name(w), l->text().left(60), QString::number(need), QString::number(l->height()));
        } else {
            cut(l->text(), l->minimumSizeHint().width(), l->width());
            if (l->minimumSizeHint().height() > l->height())
                out << QStringLiteral("%1: \"%2\" cut (%3 > %4 pixels high)")
                           .arg(Name(w), l->text().left(60), QString::number(l->minimumSizeHint().height()),
                                QString::number(l->height()));
        }
    } else if (auto* b = qobject_cast<QCheckBox*>(w)) {
        if (!b->text().isEmpty())
            cut(b->text(), b->sizeHint().width(), b->width());
    } else if (auto* b = qobject_cast<QRadioButton*>(w)) {
        if (!b->text().isEmpty())
            cut(b->text(), b->sizeHint().width(), b->width());
    } else if (auto* b = qobject_cast<QPushButton*>(w)) {
        if (!b->text().isEmpty()) {
            const int icon = b->icon().isNull() ? 0 : b->iconSize().width() + 4;
            const int frame = 2 * b->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, b);
            cut(Drawn(b->text()), Advance(fm, Drawn(b->text())) + icon + frame, b->width());
        }
    } else if (auto* e = qobject_cast<QLineEdit*>(w)) {
        QStyleOptionFrame opt;
        opt.initFrom(e);
        opt.lineWidth = e->hasFrame() ? e->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, e) : 0;
        const QMargins m = e->textMargins();
        const int room = e->style()->subElementRect(QStyle::SE_LineEditContents, &opt, e).width() - m.left() - m.right() - 4;
        // A field's hint, or what the window put in it: the librarian sees it whole before typing.
        if (e->text().isEmpty() && !e->placeholderText().isEmpty())
            cut(e->placeholderText(), fm.horizontalAdvance(e->placeholderText()), room);
        else if (!e->text().isEmpty() && !e->isModified())
            cut(e->text(), fm.horizontalAdvance(e->text()), room);
    } else if (auto* c = qobject_cast<QComboBox*>(w)) {
        if (c->isEditable())
            return out;
        QStyleOptionComboBox opt;
        opt.initFrom(c);
        opt.editable = false;
        const int room = c->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, c).width();
        // Every entry the librarian can choose shows whole once chosen.
        for (int i = 0; i < c->count(); ++i) {
            const int icon = c->itemIcon(i).isNull() ? 0 : c->iconSize().width() + 4;
            cut(c->itemText(i), fm.horizontalAdvance(c->itemText(i)) + icon, room);
        }
    } else if (auto* r = qobject_cast<CVEYRichLabel*>(w)) {
        // Each run's letters, their descenders too, within the line's height.
        for (int i = 0; i < r->GetCount(); ++i) {
            const CVEYRichLabelItem run = r->GetItem(i);
            const int need = QFontMetrics(r->RunFont(run.style)).height();
            if (need > r->height())
                out << QStringLiteral("%1: \"%2\" cut (%3 > %4 pixels high)")
                           .arg(Name(w), run.text.left(60), QString::number(need), QString::number(r->height()));
        }
    } else if (auto* t = qobject_cast<QTabBar*>(w)) {
        // Every tab's caption whole: a bar too narrow for its tabs scrolls them rather than cut them.
        const int frame = t->style()->pixelMetric(QStyle::PM_TabBarTabHSpace, nullptr, t);
        for (int i = 0; i < t->count(); ++i)
            cut(Drawn(t->tabText(i)), fm.horizontalAdvance(Drawn(t->tabText(i))) + frame, t->tabRect(i).width());
        // Scrolled only where the window has no room for the whole bar: a tab reaching past a bar that
        // could be wider is cut at the bar's edge. A bar that grows with its window could be wider when the
        // window could, within its screen.
        bool room = t->parentWidget() && t->sizeHint().width() <= t->parentWidget()->width() - t->x();
        QWidget* window = t->window();
        if (!room && window != t && window->screen() && GrowsWithItsWindow(t))
            room = t->sizeHint().width() + window->width() - t->width() <= window->screen()->availableGeometry().width();
        for (int i = 0; room && i < t->count(); ++i)
            if (t->isTabVisible(i) && !t->rect().contains(t->tabRect(i)))
                out << QStringLiteral("%1: tab \"%2\" cut at the edge of its bar (%3 wide)")
                           .arg(Name(w), Drawn(t->tabText(i)), QString::number(t->width()));
    } else if (auto* v = qobject_cast<QAbstractItemView*>(w)) {
        QAbstractItemModel* model = v->model();
        if (!model)
            return out;
        const int rows = qMin(model->rowCount(v->rootIndex()), 200);
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < model->columnCount(v->rootIndex()); ++c) {
                const QModelIndex index = model->index(r, c, v->rootIndex());
                const QRect rect = v->visualRect(index);
                const QString text = index.data().toString();
                if (rect.isEmpty() || text.isEmpty())
                    continue;
                const int need = v->sizeHintForIndex(index).width();
                if (need > rect.width())
                    out << QStringLiteral("%1: cell \"%2\" cut (%3 > %4 pixels)")
                               .arg(Name(w), text.left(60), QString::number(need), QString::number(rect.width()));
            }
    }
    return out;
}

// The column captions of the window's lists that their columns cut short.
inline QStringList CutCaptionsOf(QWidget* w)
{
    QStringList out;
    QHeaderView* header = nullptr;
    if (auto* tree = qobject_cast<QTreeView*>(w))
        header = tree->header();
    else if (auto* table = qobject_cast<QTableView*>(w))
        header = table->horizontalHeader();
    if (!header || header->isHidden() || !header->model())
        return out;
    for (int i = 0; i < header->count(); ++i) {
        const QString text = header->model()->headerData(i, Qt::Horizontal).toString();
        if (header->isSectionHidden(i) || text.isEmpty())
            continue;
        const int need = header->sectionSizeHint(i);
        if (need > header->sectionSize(i))
            out << QStringLiteral("%1: caption \"%2\" cut (%3 > %4 pixels)")
                       .arg(Name(w), text.left(60), QString::number(need), QString::number(header->sectionSize(i)));
    }
    return out;
}

// A plain label's text with a mnemonic mark ("&" not doubled) and no control to give the focus to: the
// label shows the mark itself.
inline QStringList RawMnemonicsOf(QWidget* w)
{
    auto* l = qobject_cast<QLabel*>(w);
    if (!l || l->buddy() || l->textFormat() == Qt::RichText ||
        (l->textFormat() == Qt::AutoText && Qt::mightBeRichText(l->text())))
        return {};
    if (Drawn(l->text()) == QString(l->text()).replace(QStringLiteral("&&"), QStringLiteral("&")))
        return {};
    return {QStringLiteral("%1: \"%2\" shows its \"&\"").arg(Name(w), l->text().left(60))};
}

// The frame that carries the title of the window whose contents are root: a sub-window of the main
// window, or the window itself.
inline QWidget* TitledFrame(QWidget* root)
{
    if (auto* sub = qobject_cast<QMdiSubWindow*>(root->parentWidget()))
        return sub;
    return root->isWindow() ? root : nullptr;
}

// The width the title bar of a common window manager needs for a whole title: openbox with its default
// theme (Clearlooks, title in 8 point bold sans, the window's picture and three buttons beside it), as
// measured on a desktop at 96 dpi; the program's own measure is at least this.
inline int OpenboxTitleBarWidth(const QString& title)
{
    return QFontMetrics(QFont(QStringLiteral("Sans"), 8, QFont::Bold)).horizontalAdvance(title) + 122;
}

// The window's title against the room its title bar gives it beside the bar's buttons, at the title
// bar's font: a sub-window's bar as the style draws it, a window's own as a window manager draws it.
inline QStringList CutTitleOf(QWidget* root)
{
    QWidget* frame = TitledFrame(root);
    // A maximized window's title is the main window's, or fills the screen; a window as wide as its screen
    // cannot grow for its title.
    if (!frame || frame->windowTitle().isEmpty() || frame->isMaximized() ||
        (frame->isWindow() && frame->screen() && frame->width() >= frame->screen()->availableGeometry().width()))
        return {};
    int need = ProgramUi::TitleBarWidth(frame);
    if (frame->isWindow())
        need = qMax(need, OpenboxTitleBarWidth(frame->windowTitle()));
    if (frame->isWindow() && frame->screen())
        need = qMin(need, frame->screen()->availableGeometry().width());
    if (need <= frame->width())
        return {};
    return {QStringLiteral("title \"%1\" cut (%2 > %3 pixels wide)")
                .arg(frame->windowTitle().left(60), QString::number(need), QString::number(frame->width()))};
}

// The window's faults of the checks asked for; what names the window in the lines.
inline QStringList Faults(QWidget* root, const QString& what, unsigned checks = All)
{
    QStringList out;
    const QList<QWidget*> controls = Controls(root);
    if (checks & Titles)
        for (const QString& f : CutTitleOf(root))
            out << what + QStringLiteral(": ") + f;
    if (checks & CutTexts)
        for (QWidget* w : controls)
            for (const QString& f : CutTextsOf(w))
                out << what + QStringLiteral(": ") + f;
    if (checks & Captions)
        for (QWidget* w : controls)
            for (const QString& f : CutCaptionsOf(w))
                out << what + QStringLiteral(": ") + f;
    if (checks & RawMnemonics)
        for (QWidget* w : root->findChildren<QLabel*>())
            for (const QString& f : RawMnemonicsOf(w))
                out << what + QStringLiteral(": ") + f;
    if (checks & Overlaps)
        for (int i = 0; i < controls.size(); ++i)
            for (int j = i + 1; j < controls.size(); ++j) {
                QWidget* a = controls.at(i);
                QWidget* b = controls.at(j);
                if (a->parentWidget() != b->parentWidget() || !a->geometry().intersects(b->geometry()))
                    continue;
                // A group's frame drawn around the controls it holds.
                if ((qobject_cast<QGroupBox*>(a) && a->geometry().contains(b->geometry())) ||
                    (qobject_cast<QGroupBox*>(b) && b->geometry().contains(a->geometry())))
                    continue;
                out << what + QStringLiteral(": %1 and %2 lie over each other").arg(Name(a), Name(b));
            }
    if (checks & Outside)
        for (QWidget* w : controls) {
            QWidget* parent = w->parentWidget();
            if (!parent->rect().contains(w->geometry()))
                out << what + QStringLiteral(": %1 reaches past %2 (%3,%4 %5x%6 in %7x%8)")
                                  .arg(Name(w), parent == root ? QStringLiteral("the window") : Name(parent),
                                       QString::number(w->x()), QString::number(w->y()), QString::number(w->width()),
                                       QString::number(w->height()), QString::number(parent->width()),
                                       QString::number(parent->height()));
        }
    if (checks & BottomStrip) {
        int bottom = -1;
        for (QWidget* w : controls)
            bottom = qMax(bottom, w->mapTo(root, QPoint(0, w->height())).y());
        const int margin = root->layout() ? root->layout()->contentsMargins().bottom() : 8;
        const int strip = root->height() - bottom;
        // The window's own margin under its last control, with a few pixels for controls that are
        // centred on a row (a check box beside a button).
        if (bottom >= 0 && strip > margin + 6)
            out << what + QStringLiteral(": an empty strip of %1 pixels along the bottom (margin %2)")
                              .arg(QString::number(strip), QString::number(margin));
    }
    return out;
}

} // namespace LayoutCheck
