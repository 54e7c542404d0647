/*
 * Turns the end of an image task into a desktop message when the application is in the background
 * and the desktop can show one. The task's kind is remembered with the message, so a later click
 * can ask for the matching tab until withdraw() forgets it.
 */
#include "task_end_notification.h"

#include "brand_notifier.h"
#include "desktop_notifier.h"
#include "providers.h"

using namespace Qt::Literals::StringLiterals;

namespace kavrel {

TaskEndNotification::TaskEndNotification(SessionStore &store, const BrandNotifier &brands,
                                         std::unique_ptr<DesktopNotifier> notifier, QObject *parent)
    : QObject(parent), m_brands(brands)
{
    setNotifier(std::move(notifier));
    connect(&store, &SessionStore::imageTaskEnded, this, &TaskEndNotification::taskEnded);
}

TaskEndNotification::~TaskEndNotification() = default;

void TaskEndNotification::setNotifier(std::unique_ptr<DesktopNotifier> notifier)
{
    // The assignment destroys the former notifier and its connection with it; the new one must not
    // be null, as it is connected at once.
    m_notifier = std::move(notifier);
    connect(m_notifier.get(), &DesktopNotifier::messageClicked, this, [this] {
        if (m_shownKind)
            Q_EMIT openRequested(*m_shownKind);
    });
}

QString TaskEndNotification::textFor(const ImageTaskEnd &end) const
{
    const AppBrand &brand = m_brands.brand();
    const bool edit = end.kind == ImageTaskKind::Edit;
    const QString verb = edit ? brand.recallVerb : brand.materializeVerb;
    // With 4 asked, 0 received reads as failed, 4 as complete, and 3 as 3 returned and 1
    // unfinished.
    if (end.received <= 0)
        return (edit ? brand.recallFailedTitle : brand.materializeFailedTitle) + u"：没有返回图片，请回到应用查看原因。"_s;
    if (end.received >= end.asked)
        return u"%1完成：已返回 %2 张图片。"_s.arg(verb, QString::number(end.received));
    return u"%1结束：已返回 %2 张，另有 %3 张未完成。"_s.arg(verb, QString::number(end.received),
                                                       QString::number(end.asked - end.received));
}

void TaskEndNotification::taskEnded(const ImageTaskEnd &end)
{
    if (m_notifier->applicationActive() || !m_notifier->canNotify())
        return;
    // Set before the message goes out, so that a click finds it.
    m_shownKind = end.kind;
    m_notifier->notify(m_brands.brand().appName, textFor(end));
}

void TaskEndNotification::withdraw()
{
    m_shownKind.reset();
    m_notifier->withdraw();
}

} // namespace kavrel
