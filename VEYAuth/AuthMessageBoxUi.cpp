/*
 * Turns a request's flag word into a QMessageBox and the pressed button back into a Vey::ID code.
 * The word is read in groups of bits: buttons in 0x0F, icon in 0xF0, default button in 0xF00.
 */
#include "AuthMessageBoxUi.h"

#include <QApplication>
#include <QMessageBox>
#include <QThread>

namespace {

QMessageBox::Icon IconOf(unsigned flags)
{
    switch (flags & 0xF0) {
    case Vey::MB_ICONERROR: return QMessageBox::Critical;
    case Vey::MB_ICONQUESTION: return QMessageBox::Question;
    case Vey::MB_ICONWARNING: return QMessageBox::Warning;
    case Vey::MB_ICONINFORMATION: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
    }
}

} // namespace

int ShowAuthMessageBox(const Vey::MessageBoxRequest& r)
{
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    // Widgets work only on the application's own thread, so elsewhere the text is logged and
    // DefaultAnswer replies without waiting.
    if (!app || QThread::currentThread() != app->thread()) {
        qWarning("%s", qPrintable(r.text));
        return Vey::DefaultAnswer(r.flags);
    }
    const bool yesNo = (r.flags & 0x0F) == Vey::MB_YESNO;
    QMessageBox box(IconOf(r.flags), r.caption.isEmpty() ? QStringLiteral("VEY Lumetra") : r.caption, r.text,
                    yesNo ? (QMessageBox::Yes | QMessageBox::No) : QMessageBox::Ok, nullptr,
                    Qt::Dialog | Qt::WindowStaysOnTopHint);
    if (yesNo)
        box.setDefaultButton((r.flags & 0xF00) == Vey::MB_DEFBUTTON2 ? QMessageBox::No : QMessageBox::Yes);
    const int pressed = box.exec();
    if (!yesNo)
        return Vey::IDOK;
    // Whatever is not an explicit Yes counts as No.
    return pressed == QMessageBox::Yes ? Vey::IDYES : Vey::IDNO;
}
