#include "VeyMessageBoxUi.h"

#include <QApplication>
#include <QGridLayout>
#include <QSpacerItem>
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

int ShowWidgetMessageBox(const Vey::MessageBoxRequest& r, bool stayOnTop)
{
    // Boxes belong to the GUI thread; a worker gets the default answer and its text goes to the log stream.
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app || QThread::currentThread() != app->thread()) {
        qWarning("%s", qPrintable(r.text));
        return Vey::DefaultAnswer(r.flags);
    }
    QMessageBox box(IconOf(r.flags), r.caption.isEmpty() ? QStringLiteral("VEY Lumetra") : r.caption, r.text,
                    QMessageBox::NoButton, stayOnTop ? nullptr : QApplication::activeWindow(),
                    stayOnTop ? Qt::Dialog | Qt::WindowStaysOnTopHint : Qt::Dialog);
    // The text often carries data (a title, a heading, a server's message): never read as markup.
    box.setTextFormat(Qt::PlainText);
    // The box is at least as wide as its title, which a title bar would otherwise cut short.
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
        const int title = QFontMetrics(QApplication::font("QMdiSubWindowTitleBar")).horizontalAdvance(box.windowTitle());
        grid->addItem(new QSpacerItem(title + 120, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
                      grid->columnCount());
    }
    struct B {
        QMessageBox::StandardButton b;
        int id;
    };
    QList<B> buttons;
    switch (r.flags & 0x0F) {
    case Vey::MB_OKCANCEL: buttons = {{QMessageBox::Ok, Vey::IDOK}, {QMessageBox::Cancel, Vey::IDCANCEL}}; break;
    case Vey::MB_ABORTRETRYIGNORE:
        buttons = {{QMessageBox::Abort, Vey::IDABORT}, {QMessageBox::Retry, Vey::IDRETRY}, {QMessageBox::Ignore, Vey::IDIGNORE}};
        break;
    case Vey::MB_YESNOCANCEL:
        buttons = {{QMessageBox::Yes, Vey::IDYES}, {QMessageBox::No, Vey::IDNO}, {QMessageBox::Cancel, Vey::IDCANCEL}};
        break;
    case Vey::MB_YESNO: buttons = {{QMessageBox::Yes, Vey::IDYES}, {QMessageBox::No, Vey::IDNO}}; break;
    case Vey::MB_RETRYCANCEL: buttons = {{QMessageBox::Retry, Vey::IDRETRY}, {QMessageBox::Cancel, Vey::IDCANCEL}}; break;
    default: buttons = {{QMessageBox::Ok, Vey::IDOK}}; break;
    }
    QMessageBox::StandardButtons set;
    for (const B& b : buttons)
        set |= b.b;
    box.setStandardButtons(set);
    const int def = int((r.flags & 0xF00) >> 8);
    if (def < buttons.size())
        box.setDefaultButton(buttons[def].b);
    const int pressed = box.exec();
    for (const B& b : buttons)
        if (pressed == b.b)
            return b.id;
    // Closed with Escape or the window's close button: Cancel where there is one, else No or OK.
    for (const B& b : buttons)
        if (b.id == Vey::IDCANCEL)
            return Vey::IDCANCEL;
    return buttons.size() == 2 && buttons[1].id == Vey::IDNO ? Vey::IDNO : Vey::IDOK;
}

void InstallWidgetMessageBoxes()
{
    Vey::SetMessageBoxHandler([](const Vey::MessageBoxRequest& r) { return ShowWidgetMessageBox(r); });
}
