/*
 * Connects the rules of CVEYEditMask to a live line edit. A key press is put to the mask before
 * QLineEdit sees it; a key that passes changes the text, and OnTextChanged then reformats dates
 * and capitalises type 3. When the focus leaves an invalid text, a queued OnRevalidate brings it
 * back. Two flags keep this stable: m_formatting stops the edit from reacting to its own rewrites,
 * and m_suppress stops the edit that received the focus from starting a recheck of its own.
 */
#include "CVEYEdit.h"

#include "CVEYToolTip.h"
#include "db/VeyMessageBox.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QProxyStyle>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QUrl>

namespace {

// The dynamic property through which MarkAsCancel and IsCancelButton communicate.
const char* const kCancelProperty = "veyCancelButton";

// Hides typed characters behind "*" in the password mask.
class StarPasswordStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override
    {
        if (hint == QStyle::SH_LineEdit_PasswordCharacter)
            return '*';
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

// One style serves all password edits, since setStyle does not take ownership. The application
// object owns it, and the QPointer turns null when it is destroyed, so a later call builds a new
// style instead of returning a dangling pointer.
QStyle* StarStyle()
{
    static QPointer<QStyle> style;
    if (!style) {
        style = new StarPasswordStyle;
        style->setParent(qApp);
    }
    return style;
}

} // namespace

CVEYEdit::CVEYEdit(QWidget* parent)
    : QLineEdit(parent)
    , m_basePalette(palette())
{
    m_toolTip = new CVEYToolTip(this);
    setMouseTracking(true);
    connect(this, &QLineEdit::textChanged, this, &CVEYEdit::OnTextChanged);
}

CVEYEdit::~CVEYEdit() = default;

void CVEYEdit::SetType(int type, bool emptyAllowed)
{
    if (!CVEYEditMask::IsKnownType(type)) {
        VeyMessageBox(QStringLiteral("Nieznany typ maski."), Vey::MB_ICONERROR);
        return;
    }
    const CVEYEditMask::TypeEffects fx = m_mask.SetType(type, emptyAllowed);
    // Cleared after the mask has switched, so the resulting textChanged is handled under the new
    // type.
    clear();
    if (fx.maxLength >= 0)
        setMaxLength(fx.maxLength);
    if (fx.password) {
        setStyle(StarStyle());
        setEchoMode(QLineEdit::Password);
    }
    if (fx.selectAllOnFocus)
        m_selectAllOnFocus = true;
    if (type != CVEYEditMask::EmailType)
        SetOverLink(false);
}

void CVEYEdit::SetFocusBkColor(const QColor& color)
{
    m_focusBk = color;
    ApplyColors();
}

void CVEYEdit::SetBkColor(const QColor& color)
{
    m_normalBk = color;
    ApplyColors();
}

void CVEYEdit::SetFocusTextColor(const QColor& color)
{
    m_focusText = color;
    ApplyColors();
}

void CVEYEdit::SetTextColor(const QColor& color)
{
    m_normalText = color;
    ApplyColors();
}

// Rebuilds the palette from the one saved at construction, so nothing remains of the previous
// focus state. A read-only edit keeps that saved palette whether focused or not.
void CVEYEdit::ApplyColors()
{
    QPalette p = m_basePalette;
    if (!isReadOnly()) {
        const bool focused = hasFocus();
        const QColor& bk = focused ? m_focusBk : m_normalBk;
        const QColor& fg = focused ? m_focusText : m_normalText;
        if (bk.isValid())
            p.setColor(QPalette::Base, bk);
        if (fg.isValid())
            p.setColor(QPalette::Text, fg);
    }
    setPalette(p);
}

void CVEYEdit::SetToolTipText(const QString& text)
{
    m_toolTip->SetText(text);
}

bool CVEYEdit::IsValid(bool restoreFocus)
{
    const bool valid = m_mask.IsValid(text());
    if (!valid && restoreFocus)
        setFocus(Qt::OtherFocusReason);
    return valid;
}

void CVEYEdit::MarkAsCancel(QAbstractButton* button)
{
    if (button)
        button->setProperty(kCancelProperty, true);
}

// A null or non-button widget gives false, because qobject_cast returns null for both. The mark is
// tested first, then the role in a button box that is the button's direct parent.
bool CVEYEdit::IsCancelButton(const QWidget* widget)
{
    const auto* button = qobject_cast<const QAbstractButton*>(widget);
    if (!button)
        return false;
    if (button->property(kCancelProperty).toBool())
        return true;
    // The cast is needed only because buttonRole takes a non-const pointer.
    if (auto* box = qobject_cast<const QDialogButtonBox*>(button->parentWidget()))
        return box->buttonRole(const_cast<QAbstractButton*>(button)) == QDialogButtonBox::RejectRole;
    return false;
}

void CVEYEdit::SelectionRange(int& start, int& end) const
{
    // selectionStart and selectionEnd return -1 without a selection, so the caret position stands
    // in for both.
    if (hasSelectedText()) {
        start = selectionStart();
        end = selectionEnd();
    } else {
        start = end = cursorPosition();
    }
}

// setText moves the caret to the end, so the selection is put back afterwards. The old flag value
// is restored rather than cleared, which keeps a nested call from ending the protection early.
void CVEYEdit::SetTextKeepSelection(const QString& t, int selStart, int selEnd)
{
    const bool was = m_formatting;
    m_formatting = true;
    setText(t);
    if (selStart == selEnd)
        setCursorPosition(selStart);
    else
        setSelection(selStart, selEnd - selStart);
    m_formatting = was;
}

// A refused key is marked accepted and not passed on, so neither the edit nor a parent widget acts
// on it. m_lastChar has to be set before the base call, because that call changes the text and
// OnTextChanged reads the value while it runs.
void CVEYEdit::keyPressEvent(QKeyEvent* event)
{
    const Qt::KeyboardModifiers mods = event->modifiers();
    const bool ctrl = mods.testFlag(Qt::ControlModifier);
    const bool alt = mods.testFlag(Qt::AltModifier);
    const int key = event->key();
    int selStart = 0, selEnd = 0;
    SelectionRange(selStart, selEnd);

    if (key == Qt::Key_Delete) {
        if (!m_mask.AcceptDelete(text(), selStart)) {
            event->accept();
            return;
        }
        QLineEdit::keyPressEvent(event);
        return;
    }
    if (key == Qt::Key_Backspace) {
        // The code 0x08 tells date formatting that a character was just removed. Without it,
        // deleting the dash of "2024-" would put the dash straight back.
        m_lastChar = ctrl && !alt ? 0x7F : 0x08;
        if (!m_mask.AcceptBackspace(text(), selStart, ctrl, alt)) {
            event->accept();
            return;
        }
        QLineEdit::keyPressEvent(event);
        return;
    }
    // Keys that type a character: printable text, and Ctrl with a letter (a control character, which
    // only the free mask lets through to the clipboard and undo shortcuts).
    const QString typed = event->text();
    // Ctrl+V becomes code 22, its position in the alphabet. Alt must be up because Windows reports
    // AltGr as Ctrl+Alt, and AltGr letters such as "ą" have to come through as ordinary text.
    const bool ctrlLetter = ctrl && !alt && key >= Qt::Key_A && key <= Qt::Key_Z;
    if (ctrlLetter || (!typed.isEmpty() && typed.at(0).isPrint())) {
        const QChar ch = ctrlLetter ? QChar(char16_t(key - Qt::Key_A + 1)) : typed.at(0);
        m_lastChar = ch.unicode();
        switch (m_mask.CheckChar(text(), selStart, selEnd, ch, ctrl, alt)) {
        case CVEYEditMask::CharVerdict::Accept: break;
        case CVEYEditMask::CharVerdict::OutOfRange:
            VeyMessageBox(QStringLiteral("Wartość spoza dopuszczalnego zakresu."), Vey::MB_ICONERROR);
            event->accept();
            return;
        case CVEYEditMask::CharVerdict::Refuse: event->accept(); return;
        }
    }
    QLineEdit::keyPressEvent(event);
}

// Runs for typing, pasting and setText alike, so a date set by the program gets its dashes too.
// The formatting works on copies, and the edit is rewritten only when something changed.
void CVEYEdit::OnTextChanged()
{
    if (m_formatting)
        return;
    const int type = m_mask.GetType();
    if (type == CVEYEditMask::DateType) {
        QString t = text();
        int s = 0, e = 0;
        SelectionRange(s, e);
        if (CVEYEditMask::FormatDate(t, s, e, m_lastChar == 0x08))
            SetTextKeepSelection(t, s, e);
    } else if (type == 3) {
        QString t = text();
        int s = 0, e = 0;
        SelectionRange(s, e);
        if (CVEYEditMask::CapitaliseFirst(t))
            SetTextKeepSelection(t, s, e);
    }
}

void CVEYEdit::focusInEvent(QFocusEvent* event)
{
    // The base class goes first because it selects the text itself on Tab, Backtab and shortcut
    // focus. That selection is kept, while for other reasons it is dropped unless
    // m_selectAllOnFocus is set.
    QLineEdit::focusInEvent(event);
    const Qt::FocusReason r = event->reason();
    if (m_selectAllOnFocus)
        selectAll();
    else if (r != Qt::TabFocusReason && r != Qt::BacktabFocusReason && r != Qt::ShortcutFocusReason)
        deselect();
    ApplyColors();
}

void CVEYEdit::focusOutEvent(QFocusEvent* event)
{
    // Done before the base call, which can emit editingFinished, so listeners and the validity
    // check below both see the adjusted text, for example "Jan" for " jan ".
    const QString adjusted = m_mask.TextOnFocusLoss(text());
    if (adjusted != text())
        setText(adjusted);
    QLineEdit::focusOutEvent(event);
    ApplyColors();
    m_toolTip->SetEnabled(true);

    // Switching to another window or opening a menu keeps the edit as its window's focus: nothing to do.
    const Qt::FocusReason reason = event->reason();
    if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason)
        return;
    QWidget* receiver = QApplication::focusWidget();
    // m_suppress means the edit that lost the focus to this one is still waiting for its recheck.
    // Without this test two invalid edits would keep pulling the focus from each other.
    if (m_mask.IsValid(text()) || m_suppress || IsCancelButton(receiver))
        return;
    if (auto* other = qobject_cast<CVEYEdit*>(receiver)) {
        m_focusReceiver = other;
        other->m_suppress = true;
    } else {
        m_focusReceiver = nullptr;
    }
    // Queued so that the focus moves back only after the current focus change has finished.
    QMetaObject::invokeMethod(this, &CVEYEdit::OnRevalidate, Qt::QueuedConnection);
}

void CVEYEdit::OnRevalidate()
{
    // Never pull the focus back into a window that is closing, hidden or no longer active, nor into an
    // edit that has been hidden (a tab page left) or disabled meanwhile.
    QWidget* win = window();
    const bool canTakeFocus = isVisible() && isEnabled() && win && win->isVisible() && win->isActiveWindow();
    // Checked again because the text may have changed since the call was posted.
    if (!m_mask.IsValid(text()) && canTakeFocus)
        setFocus(Qt::OtherFocusReason);
    // Released only after setFocus, since that call makes the receiver lose the focus and its
    // focusOutEvent must still find the flag set. The QPointer covers a receiver deleted in the
    // meantime.
    if (m_focusReceiver)
        m_focusReceiver->m_suppress = false;
    m_focusReceiver = nullptr;
}

// Works out where the text is drawn from the alignment. With contents from x 4 to 103 and text 30
// wide, right alignment starts at 104 - 30 = 74 and centring at 4 + 35 = 39. The right end is
// exclusive, so an empty text is never hit.
bool CVEYEdit::PointerOverText(const QPoint& pos) const
{
    QStyleOptionFrame opt;
    initStyleOption(&opt);
    QRect r = style()->subElementRect(QStyle::SE_LineEditContents, &opt, this);
    r = r.marginsRemoved(textMargins());
    // Matches the small horizontal margin QLineEdit keeps around its text.
    r.adjust(2, 0, -2, 0);
    if (pos.y() < 0 || pos.y() >= height())
        return false;
    const int w = fontMetrics().horizontalAdvance(text());
    int left = r.left();
    const Qt::Alignment h = alignment() & Qt::AlignHorizontal_Mask;
    if (h & Qt::AlignRight)
        left = r.right() + 1 - w;
    else if (h & Qt::AlignHCenter)
        left = r.left() + (r.width() - w) / 2;
    return pos.x() >= left && pos.x() < left + w;
}

void CVEYEdit::SetOverLink(bool over)
{
    // Mouse moves call this constantly; leaving early avoids setting the font and cursor each
    // time.
    if (over == m_overLink)
        return;
    m_overLink = over;
    QFont f = font();
    f.setUnderline(over);
    setFont(f);
    if (over)
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
}

void CVEYEdit::mouseMoveEvent(QMouseEvent* event)
{
    if (m_mask.GetType() == CVEYEditMask::EmailType)
        SetOverLink(PointerOverText(event->position().toPoint()));
    m_toolTip->Arm();
    QLineEdit::mouseMoveEvent(event);
}

void CVEYEdit::mousePressEvent(QMouseEvent* event)
{
    if (m_mask.GetType() == CVEYEditMask::EmailType && event->button() == Qt::LeftButton) {
        // Tested again here because the state from the last mouse move may be out of date. Texts
        // of four characters or fewer open nothing, and the press still reaches QLineEdit below.
        SetOverLink(PointerOverText(event->position().toPoint()));
        if (m_overLink && text().size() > 4) {
            // The address goes in as the path only, so a typed "?" cannot add headers or attachments.
            QUrl url;
            url.setScheme(QStringLiteral("mailto"));
            url.setPath(text());
            QDesktopServices::openUrl(url);
        }
    }
    QLineEdit::mousePressEvent(event);
}

void CVEYEdit::leaveEvent(QEvent* event)
{
    SetOverLink(false);
    m_toolTip->SetEnabled(true);
    QLineEdit::leaveEvent(event);
}
