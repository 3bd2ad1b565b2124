/*
 * Loads the smart-card library at run time and reads the inserted card through its exports. Load
 * binds the function pointers and sets m_handle last, and the reading methods test that handle
 * first, so before a successful Load they return an empty result. The setting for the reader type
 * decides whether the card gives a UID or a PESEL.
 */
#include "CCardLibrary.h"

#include "db/AppContext.h"
#include "db/CProgramSettings.h"

#include <QCoreApplication>
#include <QMutex>

#include <dlfcn.h>

QString CCardLibrary::s_path;
std::function<CardRead()> CCardLibrary::s_readCard;

namespace {
// The field of a pupil's ID card that carries the PESEL.
constexpr int kPeselField = 7;
QMutex g_loadMutex;
} // namespace

CCardLibrary& CardLibrary()
{
    static CCardLibrary library;
    return library;
}

bool CCardLibrary::Load()
{
    QMutexLocker lock(&g_loadMutex);
    if (m_handle)
        return true;
    const QString path = !s_path.isEmpty() ? s_path : QCoreApplication::applicationDirPath() + QStringLiteral("/libveysc.so");
    void* h = dlopen(path.toLocal8Bit().constData(), RTLD_NOW | RTLD_LOCAL);
    if (!h) {
        m_error = QString::fromLocal8Bit(dlerror());
        return false;
    }
    bool ok = true;
    auto bind = [&](auto& fn, const char* name) {
        fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(h, name));
        // One missing export makes ok false for good, while the binding goes on to the end.
        ok = ok && fn;
    };
    bind(setCardMsgId, "setCardMsgId");
    bind(setDestinationTid, "setDestinationTid");
    bind(enableMsgPosting, "enableMsgPosting");
    bind(startSmartCardWorker, "startSmartCardWorker");
    bind(setCardType, "setCardType");
    bind(getUidLen, "getUidLen");
    bind(getUid, "getUid");
    bind(getDataLen, "getDataLen");
    bind(getData, "getData");
    bind(getErrorInfo, "getErrorInfo");
    bind(setThreadMessageSink, "setThreadMessageSink");
    if (!ok) {
        m_error = QStringLiteral("%1: an export is missing").arg(path);
        dlclose(h);
        return false;
    }
    // Set only when all exports were found. Pointers bound before a failed load keep their values,
    // so IsLoaded() tells whether they may be called, not a test of the pointer.
    m_handle = h;
    return true;
}

CardRead CCardLibrary::ReadInsertedCard()
{
    if (s_readCard)
        return s_readCard();
    CardRead card;
    if (!m_handle)
        return card;
    const CProgramSettings* s = VeyApp().m_settings;
    if (s && s->m_nCardReader == 2) {
        // Marked before the reading, so a card that cannot be read is still looked up by PESEL,
        // with an empty one, and finds nobody.
        card.idCard = true;
        unsigned long len = getDataLen(kPeselField);
        QByteArray buffer(int(len), '\0');
        // The length goes in as the buffer's size and is used afterwards as the number of bytes to
        // keep; 0 is the success code.
        if (len > 0 && getData(buffer.data(), &len, kPeselField) == 0)
            card.pesel = QString::fromLatin1(buffer.left(int(len))).trimmed();
        return card;
    }
    unsigned long len = getUidLen();
    QByteArray buffer(int(len), '\0');
    if (len > 0 && getUid(reinterpret_cast<unsigned char*>(buffer.data()), &len) == 0)
        card.uid = buffer.left(int(len));
    return card;
}

QString CCardLibrary::ErrorInfo(long code, int bufferSize)
{
    if (!m_handle)
        return QString();
    QByteArray buffer(bufferSize, '\0');
    unsigned long len = static_cast<unsigned long>(bufferSize);
    if (getErrorInfo(buffer.data(), &len, code) != 0)
        return QString();
    // The conversion stops at the first zero byte, so the unused rest of the buffer does not get
    // into the text.
    return QString::fromLatin1(buffer.constData());
}
