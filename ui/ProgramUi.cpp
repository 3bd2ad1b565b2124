#include "ProgramUi.h"

#include "VeyResources.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace ProgramUi {

namespace {

// Turns every label whose text format is left to Qt's guess into a plain-text label before it is shown.
// Qt's own labels (message boxes, tooltips) are labels too. A label set to rich text on purpose is left.
class PlainTextLabels : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if ((type == QEvent::Polish || type == QEvent::Show) && watched->isWidgetType())
            if (auto* label = qobject_cast<QLabel*>(watched); label && label->textFormat() == Qt::AutoText)
                label->setTextFormat(Qt::PlainText);
        return false;
    }
};

} // namespace

bool LoadToolkitTranslations()
{
    static QTranslator* loaded = nullptr;
    if (loaded)
        return true;
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (!translator->load(QLocale(QLocale::Polish, QLocale::Poland), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    loaded = translator;
    return true;
}

QIcon ProgramIcon()
{
    return VeyResources::ProgramIcon();
}

void Prepare()
{
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app)
        return;
    LoadToolkitTranslations();
    QApplication::setWindowIcon(ProgramIcon());
    static PlainTextLabels* labels = nullptr;
    if (!labels) {
        labels = new PlainTextLabels(app);
        app->installEventFilter(labels);
    }
}

} // namespace ProgramUi
