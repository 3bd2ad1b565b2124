// The members of CProgramSettings (db/CProgramSettings.h) that need widgets: the application font.

#include "db/CProgramSettings.h"

#include "db/AppContext.h"

#include <QFont>
#include <QGuiApplication>
#include <QLayout>
#include <QScreen>
#include <QWidget>

namespace {

// Vertical pixels per logical inch of the screen of the main window (or of the primary screen).
int ScreenDpiY()
{
    if (auto* w = qobject_cast<QWidget*>(VeyApp().m_mainWindow))
        return w->logicalDpiY();
    if (const QScreen* s = QGuiApplication::primaryScreen())
        return qRound(s->logicalDotsPerInchY());
    return 96;
}

} // namespace

void CProgramSettings::CreateAppFont()
{
    // The numbers the program shows are formatted with the Polish conventions by the helpers of Convert.h;
    // the process locale stays as it is.
    auto font = std::make_shared<QFont>(QStringLiteral("Arial"));
    font->setFamilies({QStringLiteral("Arial"), QStringLiteral("Liberation Sans")});
    font->setStyleHint(QFont::SansSerif);
    font->setWeight(m_nFontSize == 8 ? QFont::Normal : QFont::Bold);
    // Points to pixels as the character height of the font: size * dpi / 72, rounded.
    font->setPixelSize(qMax(1, (m_nFontSize * ScreenDpiY() + 36) / 72));
    m_appFont = std::move(font);
}

void CProgramSettings::SetDlgFont(QWidget* window) const
{
    if (!window || !m_appFont)
        return;
    // A window already as tall as its content (sized by its own code or by being shown) stays so in the
    // new font; otherwise a font smaller than the desktop's leaves an empty strip along its bottom.
    // A window sized already, in a font smaller than the new one, is widened to what its content needs.
    const bool sized = window->isWindow() && window->layout() &&
                       (window->testAttribute(Qt::WA_Resized) || window->testAttribute(Qt::WA_WState_Visible));
    const bool fitted = sized && window->height() == window->sizeHint().height();
    window->setFont(*m_appFont);
    for (QObject* child : window->children()) {
        auto* w = qobject_cast<QWidget*>(child);
        if (w && !w->isWindow())
            w->setFont(*m_appFont);
    }
    if (sized) {
        window->layout()->activate();
        const int width = qMin(qMax(window->width(), window->sizeHint().width()), window->maximumWidth());
        window->resize(width, fitted ? window->sizeHint().height() : window->height());
    }
}
